// The activity dock under the detail column: reminders and attention items. Not built yet: shows nothing.
#pragma once

#include <QWidget>

namespace kelm {

class AppModel;
class TeamModel;
class TeamTabs;

class TeamActivityDock : public QWidget {
    Q_OBJECT
public:
    TeamActivityDock(AppModel &model, TeamModel &team, TeamTabs &tabs, QWidget *parent = nullptr);
};

} // namespace kelm
