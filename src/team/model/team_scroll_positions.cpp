/*
 * Remembers scroll places per conversation in a hash and mirrors part of it to the user defaults.
 * Until keepIn() supplies a Defaults, write() does nothing and places live in memory only.
 * Afterwards save() and remove() rewrite the whole stored object, but only when a place away from
 * the end is involved, since places that follow the end are never stored.
 */
#include "team/model/team_scroll_positions.h"

#include "platform/defaults.h"

#include <QJsonObject>

namespace kelm {

namespace {

const QString versionKey = QStringLiteral("version");
const QString yKey = QStringLiteral("y");
const QString rowKey = QStringLiteral("row");
const QString rowOffsetKey = QStringLiteral("rowOffset");

std::optional<TeamScrollPositions::Position> placeFromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(versionKey);
    const QJsonValue y = object.value(yKey);
    const QJsonValue row = object.value(rowKey);
    const QJsonValue rowOffset = object.value(rowOffsetKey);
    // A missing key reads as undefined and fails its type check, so a place lacking any of the
    // four fields is refused.
    if (!value.isObject() || !version.isString() || !y.isDouble() || !row.isString() || !rowOffset.isDouble())
        return std::nullopt;
    return TeamScrollPositions::Position{version.toString(), y.toDouble(), false, row.toString(),
                                         rowOffset.toDouble()};
}

QJsonObject placeToJson(const TeamScrollPositions::Position &place) {
    return QJsonObject{
        {versionKey, place.version}, {yKey, place.y}, {rowKey, place.row}, {rowOffsetKey, place.rowOffset}};
}

} // namespace

std::optional<TeamScrollPositions::Position> TeamScrollPositions::value(const QString &conversationID) const {
    const auto found = m_values.constFind(conversationID);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

void TeamScrollPositions::save(const QString &conversationID, const Position &position) {
    const auto found = m_values.constFind(conversationID);
    if (found != m_values.cend() && *found == position)
        return;
    // The old place counts too: when a stored place turns into one at the end, a write is needed
    // to take it out of the defaults.
    bool kept = (found != m_values.cend() && !found->follows) || !position.follows;
    if (m_values.size() >= limit && found == m_values.cend()) {
        // Clearing may drop stored places, so the defaults are rewritten even if the new place
        // follows the end.
        kept = true;
        m_values.clear();
    }
    m_values.insert(conversationID, position);
    if (kept)
        write();
}

void TeamScrollPositions::remove(const QString &conversationID) {
    const auto found = m_values.constFind(conversationID);
    if (found == m_values.cend())
        return;
    // Read before erase(), which invalidates the iterator.
    const bool kept = !found->follows;
    m_values.erase(found);
    if (kept)
        write();
}

void TeamScrollPositions::keepIn(Defaults &defaults, const QString &key) {
    m_defaults = &defaults;
    m_key = key;
    const QJsonObject saved = defaults.object(key).value_or(QJsonObject());
    // Places already in memory win over saved ones, and loading stops at the limit.
    for (auto it = saved.constBegin(); it != saved.constEnd() && m_values.size() < limit; ++it)
        if (const std::optional<Position> place = placeFromJson(it.value());
            place && !m_values.contains(it.key()))
            m_values.insert(it.key(), *place);
}

void TeamScrollPositions::write() const {
    if (!m_defaults)
        return;
    QJsonObject places;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!it->follows)
            places.insert(it.key(), placeToJson(*it));
    // With nothing to store, the key itself is removed instead of leaving an empty object.
    if (places.isEmpty())
        m_defaults->remove(m_key);
    else
        m_defaults->setValue(m_key, places);
}

} // namespace kelm
