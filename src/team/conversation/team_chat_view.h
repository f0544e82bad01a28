// The screen of one member's open conversation, top to bottom: header, account banners, the task-batch
// checklist, the conversation bar, the approval, archive, error and access rows, the transcript, the unread
// bar and the composer. Everything it shows is recomputed from the Team model, the recorder and the
// application state when they announce a change (never while painting); it keeps only which sheet is open
// and the archive message.
#pragma once

#include "team/conversation/team_chat_rules.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QDialog;
class QLabel;
class QMenu;

namespace kelm {

class AppModel;
class TaskBatchChecklist;
class TeamAccountBanners;
class TeamChatHeader;
class TeamComposerView;
class TeamConversationBar;
class TeamModel;
class TeamStatusRows;
class TeamTranscriptPanel;
class TeamUnreadBar;

class TeamChatView : public QWidget {
    Q_OBJECT
public:
    TeamChatView(AppModel &model, TeamModel &team, const TeamMember &member, QWidget *parent = nullptr);

    QString memberID() const { return m_member.id; }
    // The context of the last update.
    const TeamChatContext &context() const { return m_context; }
    std::optional<QString> archiveError() const { return m_archiveError; }
    // Updates at once instead of on the next turn of the event loop.
    void refreshNow();

    TeamChatHeader *header() const { return m_header; }
    TeamAccountBanners *banners() const { return m_banners; }
    TeamConversationBar *bar() const { return m_bar; }
    TeamStatusRows *statusRows() const { return m_status; }
    TeamComposerView *composer() const { return m_composer; }
    TeamTranscriptPanel *transcript() const { return m_transcript; }
    TeamUnreadBar *unreadBar() const { return m_unreadBar; }
    // The open sheet of the screen, if any.
    QDialog *openSheet() const { return m_sheet; }
    // Fills `menu` with the session menu for the current context.
    void fillSessionMenu(QMenu &menu);

    // Archive or restore the conversation's worktree, as the conversation bar's button does.
    void changeWorkspace(const TeamState &state, bool restore);

    // Shorter than this, the screen is compact: the header keeps thin margins.
    static constexpr int compactBelow = 600;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void presentSheet(QDialog *sheet);
    void chooseSessionItem(const QString &title, bool checked);
    QCoro::Task<void> runWorkspaceChange(TeamState state, bool restore);
    // Starts a conversation and, once it shows, puts the cursor in its composer.
    QCoro::Task<void> startConversation();
    // The core's list of Codex models, for a header with no conversation state to name the member's model.
    QCoro::Task<void> loadCatalogue();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TeamMember m_member;
    TeamChatContext m_context;
    std::optional<QString> m_archiveError;
    std::optional<QString> m_shownConversationID;
    QList<TeamCodexModel> m_catalogue; // the models of the last state, or the core's list
    bool m_catalogueAsked = false;
    bool m_startingConversation = false; // "New conversation" runs
    QTimer m_refresh;
    QPointer<QDialog> m_sheet;

    TeamChatHeader *m_header;
    TeamAccountBanners *m_banners;
    TaskBatchChecklist *m_taskBatch;
    TeamConversationBar *m_bar;
    TeamStatusRows *m_status;
    TeamTranscriptPanel *m_transcript;
    QLabel *m_opening;
    TeamUnreadBar *m_unreadBar;
    TeamComposerView *m_composer;
};

} // namespace kelm
