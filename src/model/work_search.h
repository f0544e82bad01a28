// The one search rule of the Work views: every word of the query must occur in the searched text, letter
// case and accents aside ("cafe" finds "Café", "DESIGN" finds "Design").
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kelm {

// The pieces of `text` between runs of Unicode white space, empty ones dropped.
QList<QStringView> whitespaceWords(QStringView text);

// The form both sides are compared in: decomposed (NFD), combining marks dropped, case folded.
QString foldForSearch(QStringView text);

class WorkSearch {
public:
    // Splits at every Unicode white space and folds each word; a blank query has no words.
    explicit WorkSearch(const QString &query);

    bool isEmpty() const { return m_words.isEmpty(); }
    const QStringList &words() const { return m_words; }

    // Whether every word occurs in the parts, which are already folded. A word never holds white space,
    // so finding it in one part is finding it in the parts joined with spaces.
    bool matchesFolded(std::initializer_list<QStringView> foldedParts) const;
    // The same for unfolded text.
    bool matches(QStringView text) const;

private:
    QStringList m_words;
};

} // namespace kelm
