#include "team/composer/team_dictation_dock.h"

namespace kelm {

TeamDictationDock::TeamDictationDock(AppModel &model, TeamModel &team, TeamDictation &dictation,
                                     QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(team);
    Q_UNUSED(dictation);
    setVisible(false);
}

} // namespace kelm
