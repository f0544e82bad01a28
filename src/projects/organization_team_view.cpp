#include "projects/organization_team_view.h"

namespace kelm {

OrganizationTeamView::OrganizationTeamView(AppModel &model, TeamModel &team, std::optional<QString> projectID,
                                           QWidget *parent)
    : PlaceholderView(QStringLiteral("Organization"), parent)
    , m_projectID(std::move(projectID)) {
    Q_UNUSED(model);
    Q_UNUSED(team);
}

void OrganizationTeamView::setProjectID(std::optional<QString> projectID) {
    m_projectID = std::move(projectID);
}

} // namespace kelm
