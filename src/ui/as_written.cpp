/*
 * Doubles each ampersand in a copy: "A&&B" comes back as "A&&&&B".
 */
#include "ui/as_written.h"

namespace kelm::ui {

QString asWritten(const QString &text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace kelm::ui
