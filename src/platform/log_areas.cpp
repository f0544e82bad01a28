/*
 * Defines the logging categories declared in the header; the quoted strings are the names that
 * logging rules match.
 */
#include "platform/log_areas.h"

namespace kelm {

Q_LOGGING_CATEGORY(logSettings, "kelm.settings")
Q_LOGGING_CATEGORY(logWork, "kelm.work")
Q_LOGGING_CATEGORY(logCore, "kelm.core")
Q_LOGGING_CATEGORY(logQuit, "kelm.quit")
Q_LOGGING_CATEGORY(logOutline, "kelm.outline")
Q_LOGGING_CATEGORY(logIntegrations, "kelm.integrations")
Q_LOGGING_CATEGORY(logDictation, "kelm.dictation")

} // namespace kelm
