// The organization Team dashboard. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

#include <QString>

#include <optional>

namespace kelm {

class AppModel;
class TeamModel;

class OrganizationTeamView : public PlaceholderView {
    Q_OBJECT
public:
    OrganizationTeamView(AppModel &model, TeamModel &team, std::optional<QString> projectID,
                         QWidget *parent = nullptr);

    std::optional<QString> projectID() const { return m_projectID; }
    void setProjectID(std::optional<QString> projectID);

private:
    std::optional<QString> m_projectID;
};

} // namespace kelm
