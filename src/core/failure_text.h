// The text shown for a failed core call or decoding.
#pragma once

#include "core/core_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace kelm {

inline QString failureText(const std::exception &error) {
    if (const auto *core = dynamic_cast<const CoreError *>(&error))
        return core->message();
    return QString::fromUtf8(error.what());
}

// Awaits `task`: nothing when it went through, else the text of its failure. The task must come from a
// coroutine, so that whatever fails inside it is thrown here, where it is caught.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task);

} // namespace kelm
