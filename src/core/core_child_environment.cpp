#include "core/core_child_environment.h"

namespace kelm {

QStringList coreChildVariables() {
    return {QStringLiteral("HOME"), QStringLiteral("USER"), QStringLiteral("LOGNAME"),
            QStringLiteral("TMPDIR"), QStringLiteral("LANG"), QStringLiteral("LC_ALL"),
            QStringLiteral("LC_CTYPE"), QStringLiteral("KELM_DATA_DIR"),
            // The core finds the Access profiles under the same data home as the app.
            QStringLiteral("XDG_DATA_HOME"),
            // Where the sockets of deep data folders go in place of the runtime folder's: set by tests
            // only, so that their cores keep away from the person's own.
            QStringLiteral("KELM_SOCKET_DIR")};
}

Environment coreChildEnvironment(const Environment &application,
                                 const std::optional<QString> &dataDirectory) {
    Environment child;
    for (const QString &name : coreChildVariables()) {
        const auto found = application.constFind(name);
        if (found != application.constEnd())
            child.insert(name, *found);
    }
    if (dataDirectory)
        child.insert(QStringLiteral("KELM_DATA_DIR"), *dataDirectory);
    return child;
}

QProcessEnvironment toProcessEnvironment(const Environment &environment) {
    QProcessEnvironment result; // starts empty: nothing is inherited
    for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

} // namespace kelm
