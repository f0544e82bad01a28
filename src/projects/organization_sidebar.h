// The sidebar content of the organization views. Not built yet: a note that says so.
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
