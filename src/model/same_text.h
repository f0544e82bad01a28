// Equality of texts that are mostly copies of one another: lists of tens of thousands of records taken
// from one snapshot share their strings, so the common case is one pointer compared, not a call into Qt.
#pragma once

#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

namespace kelm {

inline bool sameText(QStringView a, QStringView b) {
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    if (size == 0)
        return true;
    return a.data() == b.data() || std::memcmp(a.data(), b.data(), size_t(size) * sizeof(QChar)) == 0;
}

inline bool sameText(const QString &a, const QString &b) {
    return sameText(QStringView(a), QStringView(b));
}

inline bool sameText(const std::optional<QString> &a, const std::optional<QString> &b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

} // namespace kelm
