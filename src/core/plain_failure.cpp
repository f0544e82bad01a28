/*
 * Strips error codes and failed calls from failure texts, and picks the one line of a stopped
 * core's error output worth showing, stripped the same way.
 */
#include "core/plain_failure.h"

#include <QRegularExpression>
#include <QStringList>

namespace kelm {

QString plainFailure(const QString &text) {
    // "EROFS: read-only file system, open '/x'" and "ENOSPC: ENOSPC: no space left on device, write".
    static const QRegularExpression code(QStringLiteral(
        "\\bE(?:NOSPC|DQUOT|ROFS|ACCES|PERM|NOENT|NOTDIR|ISDIR|EXIST|XDEV|BUSY|MFILE|NFILE|IO|AGAIN|NOTEMPTY|"
        "INVAL|"
        "LOOP|NAMETOOLONG|TXTBSY|FBIG|PIPE|CONNREFUSED|CONNRESET|TIMEDOUT|ADDRINUSE|NOMEM|NOEXEC|BADF): "));
    static const QRegularExpression call(QStringLiteral(
        "(?<=[a-z]), [a-z]+ '[^']*'(?: -> '[^']*')?|(?<=[a-z]), (?:write|read|fsync|close)(?=[).]|$)"));
    // Only a text with a known code is touched, so an ordinary sentence ending in ", write"
    // survives whole. "ENOSPC: ENOSPC: no space left on device, write" becomes "no space left on
    // device".
    if (!text.contains(code))
        return text;
    QString plain = text;
    plain.remove(code);
    plain.remove(call);
    return plain;
}

QString coreStopCause(const QString &errorText) {
    QStringList lines;
    for (const QString &line : errorText.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->startsWith(QLatin1String("Kelm")))
            return plainFailure(*line);
    }
    // Several lines with none starting "Kelm" give an empty string.
    return lines.size() == 1 ? plainFailure(lines.first()) : QString();
}

} // namespace kelm
