#include "model/work_search.h"

namespace kelm {

namespace {

bool isMark(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

QString foldForSearch(QStringView text) {
    // Most titles and names are ASCII: lower-casing is their whole folding, and it allocates once.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString folded(text.size(), Qt::Uninitialized);
        QChar *out = folded.data();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        }
        return folded;
    }
    // Decomposed first, so that a capital with a mark ("İ", "Á") folds as its plain letter.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    const qsizetype size = decomposed.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = decomposed.at(i);
        if (c.isHighSurrogate() && i + 1 < size && decomposed.at(i + 1).isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            if (!isMark(codePoint)) {
                bare.append(c);
                bare.append(decomposed.at(i + 1));
            }
            ++i;
            continue;
        }
        if (!isMark(c.unicode()))
            bare.append(c);
    }
    QString folded = bare.toCaseFolded();
    // The one full folding that simple folding leaves out and that German text needs.
    folded.replace(QChar(0x00df), QStringLiteral("ss"));
    return folded;
}

QList<QStringView> whitespaceWords(QStringView text) {
    QList<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

WorkSearch::WorkSearch(const QString &query) {
    for (const QStringView piece : whitespaceWords(query)) {
        const QString word = foldForSearch(piece);
        // A word of marks alone folds to nothing, which every text contains.
        if (!word.isEmpty())
            m_words.append(word);
    }
}

bool WorkSearch::matchesFolded(std::initializer_list<QStringView> foldedParts) const {
    for (const QString &word : m_words) {
        bool found = false;
        for (const QStringView part : foldedParts) {
            if (part.contains(word)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool WorkSearch::matches(QStringView text) const {
    if (m_words.isEmpty())
        return true;
    const QString folded = foldForSearch(text);
    return matchesFolded({folded});
}

} // namespace kelm
