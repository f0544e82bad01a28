// The content of the main window's toolbar item: cards for Chief of Staff access, Team status, velocity
// (while the work summary has figures) and feedback.
#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace kelm {

class AppModel;
class ChiefAccessView;
class TeamModel;
class TeamStatusIndicator;
class ToolbarCard;
class VelocityIndicator;

class MainToolbarGroups : public QWidget {
    Q_OBJECT
public:
    MainToolbarGroups(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

    ChiefAccessView *chiefAccess() const { return m_chief; }
    TeamStatusIndicator *teamStatus() const { return m_status; }
    ToolbarCard *velocityCard() const { return m_velocityCard; }
    QToolButton *feedbackButton() const { return m_feedback; }

private:
    void showVelocity();

    QPointer<AppModel> m_model;
    ChiefAccessView *m_chief = nullptr;
    TeamStatusIndicator *m_status = nullptr;
    ToolbarCard *m_velocityCard = nullptr;
    VelocityIndicator *m_velocity = nullptr;
    QToolButton *m_feedback = nullptr;
};

} // namespace kelm
