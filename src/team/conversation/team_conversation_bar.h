// The bar over the transcript: the conversation switcher and "New session", the Git badge and worktree
// capsules, the archive or restore button, the context used, the usage chip and the account.
#pragma once

#include "team/conversation/team_chat_rules.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace kelm {

class TeamUsageView;

class TeamConversationBar : public QWidget {
    Q_OBJECT
public:
    explicit TeamConversationBar(QWidget *parent = nullptr);

    void show(const TeamChatContext &context);

    QPushButton *switcher() const { return m_switcher; }
    QToolButton *newSession() const { return m_newSession; }
    QToolButton *archiveButton() const { return m_archive; }
    QString contextText() const;
    QString accountText() const;

signals:
    void conversationChosen(const QString &conversationID);
    void newSessionRequested();
    void gitDetailsRequested();
    // Archive, or restore when the worktree was removed; the state is the one the button was drawn from.
    void workspaceRequested(const TeamState &state, bool restore);

private:
    QPushButton *m_switcher;
    QToolButton *m_newSession;
    QToolButton *m_gitBadge;
    QLabel *m_archived;
    QToolButton *m_worktree;
    QToolButton *m_archive;
    QLabel *m_context;
    TeamUsageView *m_usage;
    QLabel *m_account;
    std::optional<TeamState> m_state;
};

} // namespace kelm
