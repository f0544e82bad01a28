/*
 * Converts text to and from the doubled "&" that mnemonic-reading controls need.
 */
#include "ui/text/as_written.h"

namespace kelm::ui {

QString asWritten(const QString &text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString asShown(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    // Scans left to right, taking a pair at once: "a&&&b" gives "a&b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            shown.append(text.at(i));
        else if (i + 1 < text.size() && text.at(i + 1) == u'&')
            shown.append(text.at(++i));
    }
    return shown;
}

} // namespace kelm::ui
