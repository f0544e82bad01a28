#pragma once

#include "core/development_context.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace kelm {

// The only variables the core inherits, in this order. It gets no PATH.
QStringList coreChildVariables();

// The core's environment: each listed variable the application has, with
// KELM_DATA_DIR replaced by `dataDirectory` when one is given.
Environment coreChildEnvironment(const Environment &application, const std::optional<QString> &dataDirectory);

QProcessEnvironment toProcessEnvironment(const Environment &environment);

} // namespace kelm
