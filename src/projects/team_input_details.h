// The popover of a member's "Needs input" badge: the member's conversations that wait for the owner, why
// each waits, its Work requests, and a way into each conversation. It follows the member's record as the
// overview reloads and rebuilds only when what it shows changed. It is a frameless dialog of the window
// rather than a toolkit pop-up, which assistive technologies never list among the application's windows,
// and it closes as a pop-up does: on Escape and when another window takes the keyboard.
#pragma once

#include "model/team_overview_member.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace kelm {

class AppModel;

class TeamInputDetails : public QFrame {
    Q_OBJECT
public:
    TeamInputDetails(AppModel &model, TeamOverviewMember member, QWidget *parent = nullptr);

    const TeamOverviewMember &member() const { return m_member; }
    void setMember(const TeamOverviewMember &member);

    // The conversations listed: those of the record that wait for the owner, in its order.
    static QList<TeamOverviewConversation> waiting(const TeamOverviewMember &member);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void openConversation(const QString &conversationID);

    QPointer<AppModel> m_model;
    TeamOverviewMember m_member;
    QList<TeamOverviewConversation> m_shown;
    bool m_built = false;
    QLabel *m_heading;
    QVBoxLayout *m_list;
};

// Gives the Needs input details the reading written for them; once for the application.
void installInputDetailsAccessibility();

} // namespace kelm
