#pragma once

#include <QString>

namespace kelm::core_messages {

// Texts the owner sees when the core cannot be reached or answers badly.
inline QString missingRuntime() {
    return QStringLiteral(
        "Build the application with npm run app:build, then open release/Corvanta Kelm.app.");
}
inline QString unavailable() {
    return QStringLiteral("The local core is unavailable. Quit and reopen Kelm to reconnect.");
}
inline QString noResponse() {
    return QStringLiteral("The local core did not respond. Refresh before retrying.");
}
inline QString invalidResponse() {
    return QStringLiteral("Kelm returned an invalid response.");
}

} // namespace kelm::core_messages
