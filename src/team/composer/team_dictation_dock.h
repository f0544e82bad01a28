// The dictation strip along the bottom of the main window. Not built yet: shows nothing.
#pragma once

#include <QWidget>

namespace kelm {

class AppModel;
class TeamDictation;
class TeamModel;

class TeamDictationDock : public QWidget {
    Q_OBJECT
public:
    TeamDictationDock(AppModel &model, TeamModel &team, TeamDictation &dictation, QWidget *parent = nullptr);
};

} // namespace kelm
