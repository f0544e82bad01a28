#include "team/model/team_scroll_positions.h"

namespace kelm {

std::optional<TeamScrollPositions::Position> TeamScrollPositions::value(const QString &conversationID) const {
    const auto found = m_values.constFind(conversationID);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

void TeamScrollPositions::save(const QString &conversationID, const Position &position) {
    if (m_values.size() >= limit && !m_values.contains(conversationID))
        m_values.clear();
    m_values.insert(conversationID, position);
}

} // namespace kelm
