// The sidebar content of the organization views: "Usage & delivery" under Insights, and a note that the
// other organization views are still to come.
#pragma once

#include <QWidget>

namespace kelm {

class AppModel;
class TeamModel;

class OrganizationSidebar : public QWidget {
    Q_OBJECT
public:
    OrganizationSidebar(AppModel &model, TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
