#include "dictation/dictation_text.h"

#include <QTextBoundaryFinder>

namespace kelm {

QString firstGraphemes(const QString &text, qsizetype limit) {
    // Every grapheme takes at least one UTF-16 unit, so a text no longer than the limit is whole.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++count;
    }
    return text.left(finder.position());
}

} // namespace kelm
