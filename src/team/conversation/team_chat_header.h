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

class TeamMemberIcon;
namespace ui {
class ElidedLabel;
}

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

    // Compact, in a short window: thin margins and a smaller name, so the transcript keeps its room.
    void setCompact(bool compact);
    bool compact() const { return m_compact; }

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
    ui::ElidedLabel *m_name;
    QLabel *m_model;
    QLabel *m_folderSymbol;
    ui::ElidedLabel *m_folder;
    QWidget *m_status;
    QWidget *m_statusDot;
    QLabel *m_statusText;
    QToolButton *m_loops;
    QToolButton *m_settings;
    QToolButton *m_session;
    qreal m_nameSize = 0; // the name's point size when not compact
    bool m_compact = false;
};

} // namespace kelm
