#include "team/conversation/team_area.h"

namespace kelm {

TeamArea::TeamArea(AppModel &model, TeamModel &team, std::optional<QString> memberID, QWidget *parent)
    : PlaceholderView(QStringLiteral("Team"), parent)
    , m_memberID(std::move(memberID)) {
    Q_UNUSED(model);
    Q_UNUSED(team);
}

void TeamArea::setMemberID(std::optional<QString> memberID) {
    m_memberID = std::move(memberID);
}

} // namespace kelm
