/*
 * Tests a paste with one pattern anchored to the start of the text and with two lengths; it reads
 * no entry and changes nothing.
 */
#include "outline/outline_list_paste.h"

#include <QRegularExpression>

namespace kelm {

bool looksLikeMarkdownList(const QString &text) {
    static const QRegularExpression listStart(
        QStringLiteral("\\A\\s*(?:[-*+]\\s+(?:\\[[ xX]\\]\\s*)?|\\d+[.)]\\s+)"));
    return listStart.match(text).hasMatch();
}

bool listPasteApplies(qsizetype titleLength, qsizetype selectionLength) {
    return titleLength == 0 || selectionLength == titleLength;
}

} // namespace kelm
