// The conversation screen's header: the member's icon, name, model and folder, the status of the open
// conversation, the member's buttons and the session menu.
#pragma once

#include "team/conversation/team_chat_rules.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace kelm {

class TeamElidedLabel;
class TeamMemberIcon;

class TeamChatHeader : public QWidget {
    Q_OBJECT
public:
    explicit TeamChatHeader(QWidget *parent = nullptr);

    // `catalogue` names the member's model while no conversation state is loaded (a conversation that is
    // gone, a failed load): the state's own list names it otherwise.
    void show(const TeamChatContext &context, const QList<TeamCodexModel> &catalogue = {});

    QToolButton *sessionButton() const { return m_session; }
    QString statusText() const;
    QString modelLabel() const;
    QString folderLabel() const;

signals:
    void deliveriesRequested();
    void loopsRequested();
    void knowledgeRequested();
    void integrationsRequested();
    void settingsRequested();
    // The session menu is about to open: the screen fills it for the context it shows now.
    void sessionMenuRequested(QMenu *menu);

private:
    TeamMemberIcon *m_icon;
    TeamElidedLabel *m_name;
    QLabel *m_model;
    QLabel *m_folderSymbol;
    TeamElidedLabel *m_folder;
    QWidget *m_status;
    QWidget *m_statusDot;
    QLabel *m_statusText;
    QToolButton *m_loops;
    QToolButton *m_settings;
    QToolButton *m_session;
};

} // namespace kelm
