#include "team/composer/team_activity_dock.h"

namespace kelm {

TeamActivityDock::TeamActivityDock(AppModel &model, TeamModel &team, TeamTabs &tabs, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(team);
    Q_UNUSED(tabs);
    setVisible(false);
}

} // namespace kelm
