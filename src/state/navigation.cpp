/*
 * Reads and builds the colon-separated navigation values. The readers all go through pieces, so
 * they agree on how a value splits; the builders at the end put a section name before an id
 * without checking it.
 */
#include "state/navigation.h"

namespace kelm::navigation {

QStringList pieces(const Value &value) {
    if (!value)
        return {};
    // Skipping empty parts makes "team:" the single piece "team", so it has no detail, and ":" has
    // no pieces at all.
    return value->split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString section(const Value &value) {
    const QStringList parts = pieces(value);
    return parts.isEmpty() ? QStringLiteral("collections") : parts.first();
}

std::optional<QString> detail(const Value &value) {
    const QStringList parts = pieces(value);
    if (parts.size() < 2)
        return std::nullopt;
    return parts.at(1);
}

std::optional<QString> collectionID(const Value &value) {
    if (!value || *value == QLatin1String("work:all") || *value == QLatin1String("work:project"))
        return std::nullopt;
    const QStringList parts = pieces(value);
    if (parts.size() < 2)
        return std::nullopt;
    const QString &name = parts.first();
    // Other sections also carry a detail, but not a collection's: "team:m1" gives none, while
    // "roadmap:c1" gives "c1".
    if (name != QLatin1String("collections") && name != QLatin1String("roadmap") &&
        name != QLatin1String("work"))
        return std::nullopt;
    return parts.at(1);
}

QString collections(const QString &collectionID) {
    return QStringLiteral("collections:") + collectionID;
}

QString roadmap(const QString &collectionID) {
    return QStringLiteral("roadmap:") + collectionID;
}

QString work(const QString &detail) {
    return QStringLiteral("work:") + detail;
}

QString team(const QString &memberID) {
    return QStringLiteral("team:") + memberID;
}

} // namespace kelm::navigation
