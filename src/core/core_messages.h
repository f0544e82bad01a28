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
// The core ended by itself with no cause of its own (a crash, a kill): starting it again is the way on.
inline QString stoppedUnexpectedly() {
    return QStringLiteral("The local core stopped unexpectedly. Quit and reopen Kelm to start it again.");
}
// The runtime in the bundle could not run the core at all.
inline QString runtimeFailed() {
    return QStringLiteral(
        "Kelm\u2019s runtime (Helpers/node) could not start, so your workspace could not be "
        "opened. Reinstall Kelm, then open it again.");
}
inline QString noResponse() {
    return QStringLiteral("The local core did not respond. Refresh before retrying.");
}
inline QString invalidResponse() {
    return QStringLiteral("Kelm returned an invalid response.");
}

} // namespace kelm::core_messages
