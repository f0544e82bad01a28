#include "team/conversation/team_area.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

TeamArea::TeamArea(AppModel &model, TeamModel &team, std::optional<QString> memberID, QWidget *parent)
    : QWidget(parent)
    , m_memberID(std::move(memberID)) {
    Q_UNUSED(model);
    Q_UNUSED(team);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Team"), this));
}

void TeamArea::setMemberID(std::optional<QString> memberID) {
    m_memberID = std::move(memberID);
}

} // namespace kelm
