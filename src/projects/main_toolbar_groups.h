// The content of the main window's toolbar item: Chief of Staff access, Team status, velocity and
// feedback. Only the feedback control is built yet.
#pragma once

#include <QPointer>
#include <QWidget>

namespace kelm {

class AppModel;
class TeamModel;

class MainToolbarGroups : public QWidget {
    Q_OBJECT
public:
    MainToolbarGroups(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

private:
    QPointer<AppModel> m_model;
};

} // namespace kelm
