// The areas the application's diagnostics on standard error are told by, each a logging category
// ("kelm.core: the core did not start: ..."): QT_LOGGING_RULES quiets or raises one area alone.
#pragma once

#include <QLoggingCategory>

namespace kelm {

Q_DECLARE_LOGGING_CATEGORY(logSettings)     // kelm.settings: the user defaults on disk
Q_DECLARE_LOGGING_CATEGORY(logWork)         // kelm.work: work left running on its own (detached tasks)
Q_DECLARE_LOGGING_CATEGORY(logCore)         // kelm.core: the core's process and its pipe
Q_DECLARE_LOGGING_CATEGORY(logQuit)         // kelm.quit: what the quit waited for or left behind
Q_DECLARE_LOGGING_CATEGORY(logOutline)      // kelm.outline: outline changes kept for the next start
Q_DECLARE_LOGGING_CATEGORY(logIntegrations) // kelm.integrations: tokens and their clean-up
Q_DECLARE_LOGGING_CATEGORY(logDictation)    // kelm.dictation: how long each stage of a recording took

} // namespace kelm
