// The text shown for a failed core call or decoding.
#pragma once

#include "core/core_error.h"

#include <QString>

#include <exception>

namespace kelm {

inline QString failureText(const std::exception &error) {
    if (const auto *core = dynamic_cast<const CoreError *>(&error))
        return core->message();
    return QString::fromUtf8(error.what());
}

} // namespace kelm
