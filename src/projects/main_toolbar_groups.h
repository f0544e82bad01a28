// The content of the main window's toolbar item: Chief of Staff access, Team status, velocity and
// feedback. The velocity card and the feedback control are built; the others are to come.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

namespace kelm {

class AppModel;
class TeamModel;
class VelocityIndicator;

class MainToolbarGroups : public QWidget {
    Q_OBJECT
public:
    MainToolbarGroups(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

private:
    void showVelocity();

    QPointer<AppModel> m_model;
    QFrame *m_velocityCard = nullptr;
    VelocityIndicator *m_velocity = nullptr;
};

} // namespace kelm
