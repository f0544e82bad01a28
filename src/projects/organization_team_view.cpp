#include "projects/organization_team_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

OrganizationTeamView::OrganizationTeamView(AppModel &model, TeamModel &team, std::optional<QString> projectID,
                                           QWidget *parent)
    : QWidget(parent)
    , m_projectID(std::move(projectID)) {
    Q_UNUSED(model);
    Q_UNUSED(team);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Organization"), this));
}

void OrganizationTeamView::setProjectID(std::optional<QString> projectID) {
    m_projectID = std::move(projectID);
}

} // namespace kelm
