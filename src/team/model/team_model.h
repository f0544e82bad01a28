// The observable state of the Team area: members, the organization overview, the open conversation, the
// owner's drafts and answers, and the marks of operations in progress.
#pragma once

#include "core/core_no_answer.h"
#include "dictation/team_dictation.h"
#include "model/team_conversation_target.h"
#include "model/team_note_target.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"
#include "platform/load_order.h"
#include "team/model/team_card_states.h"
#include "team/model/team_composer_notice.h"
#include "team/model/team_image_import.h"
#include "team/model/team_scroll_positions.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelm {

class CoreCalling;
class TeamNotifications;

// One request to save a dictated note: the receiver of TeamModel::saveNote answers it with the task that
// saves. Only the first answer is taken.
class TeamNoteSave {
public:
    bool answered() const { return m_save.has_value(); }
    // False, and the task dropped, when the request was answered already.
    bool answer(QCoro::Task<bool> save);
    std::optional<QCoro::Task<bool>> take() { return std::exchange(m_save, std::nullopt); }

private:
    std::optional<QCoro::Task<bool>> m_save;
};

// The page of a conversation the owner last had on screen.
struct TeamHistoryPage {
    QList<TeamMessage> messages;
    std::optional<qint64> nextBefore;
};

// Puts the earlier page's older messages in front of a newly loaded one when the two overlap, so a reload
// of the newest page keeps what the owner paged back through; pages that do not touch stay apart.
void joinEarlierPage(TeamState &state, TeamHistoryPage earlier);

class TeamModel : public QObject, public TeamDictationHost {
    Q_OBJECT
public:
    // With no recorder the model builds its own.
    explicit TeamModel(std::shared_ptr<CoreCalling> client, TeamDictation *dictation = nullptr,
                       QObject *parent = nullptr);
    ~TeamModel() override;

    static constexpr qsizetype historyPageLimit = 10;
    static constexpr qsizetype memberCacheLimit = 3;

    std::shared_ptr<CoreCalling> sharedClient() const { return m_client; }
    CoreCalling &client() const { return *m_client; }
    TeamDictation &dictation() const { return *m_dictation; }
    TeamNotifications &notifications() const { return *m_notifications; }
    TeamScrollPositions &scrollPositions() { return m_scrollPositions; }
    const TeamScrollPositions &scrollPositions() const { return m_scrollPositions; }
    // Kept here so a card built again after its row was let go shows what the owner did on it.
    TeamCardStates &cardStates() { return m_cardStates; }

    // Selection (plain state: views observe the published fields that change with it).
    std::optional<QString> projectID() const { return m_projectID; }
    std::optional<QString> memberId() const { return m_memberID; }
    std::optional<QString> conversationId() const { return m_conversationID; }

    // Published state.
    const QHash<TeamConversationKey, TeamDraft> &drafts() const { return m_drafts; }
    const std::optional<TeamMember> &gitSetupMember() const { return m_gitSetupMember; }
    // The conversation whose "Workspace changes" sheet the Team area asked for.
    const std::optional<TeamConversationKey> &workspaceChanges() const { return m_workspaceChanges; }
    const QHash<TeamConversationKey, qint64> &sentMessageGeneration() const {
        return m_sentMessageGeneration;
    }
    const QHash<TeamQuestionDraftKey, QString> &questionDrafts() const { return m_questionDrafts; }
    const QSet<TeamConversationKey> &sending() const { return m_sending; }
    // What each conversation's composer sent and the core has not answered yet: gone from the draft at
    // once, put back into it if the send fails.
    const QHash<TeamConversationKey, TeamDraft> &sentAwaitingReply() const { return m_sentAwaitingReply; }
    const QSet<TeamConversationKey> &importingImages() const { return m_importingImages; }
    const std::optional<TeamComposerNotice> &composerNotice() const { return m_composerNotice; }
    const QList<TeamMember> &members() const { return m_members; }
    const QList<TeamOverviewMember> &overviewMembers() const { return m_overviewMembers; }
    bool overviewLoaded() const { return m_overviewLoaded; }
    const std::optional<QString> &overviewError() const { return m_overviewError; }
    const std::optional<TeamState> &state() const { return m_state; }
    std::optional<QString> error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool acting() const { return m_acting; }
    const QHash<TeamConversationKey, TeamWorkspaceOperation> &workspaceOperations() const {
        return m_workspaceOperations;
    }
    const QSet<TeamConversationKey> &stoppingConversations() const { return m_stoppingConversations; }

    // Plain state that tests and the link handler read.
    const QHash<QString, TeamHistoryPage> &historyPages() const { return m_historyPages; }
    const QStringList &memberCacheOrder() const { return m_memberCacheOrder; }
    bool workspaceCheckRunning() const { return m_inspectionDone != nullptr; }
    const QSet<TeamConversationKey> &loadedImageDrafts() const { return m_loadedImageDrafts; }
    qint64 imageDraftGeneration(const QString &memberID) const {
        return m_imageDraftGenerations.value(memberID);
    }

    void setLoading(bool loading);
    void setActing(bool acting);
    void setError(std::optional<QString> error);
    void setComposerNotice(std::optional<TeamComposerNotice> notice);
    void setGitSetupMember(std::optional<TeamMember> member);
    void setWorkspaceChanges(std::optional<TeamConversationKey> key);

    // Injection points: the wait before an informational notice goes away, and whether dictated notes open
    // for review (by default the "notes.reviewAfterRecording" preference, true when absent).
    std::function<QCoro::Task<void>()> waitForNoticeDismissal;
    std::function<bool()> reviewNotesAfterRecording;
    // Opens a sign-in page in the browser; tests replace it.
    std::function<void(const QUrl &)> openExternalURL;

    // Selecting and loading a conversation.
    void prepareSelection(const QString &memberID, const std::optional<QString> &conversationID);
    QCoro::Task<void> load(QString memberID, std::optional<QString> conversationID);
    QCoro::Task<void> openConversation(QString memberID, std::optional<QString> conversationID,
                                       bool agentAccess);
    QCoro::Task<void> connectLoadedConversation(QString memberID, bool agentAccess);
    // The snapshot's agent access. A restore from Storage or a sheet asks for no reconnection of its own, so
    // the open conversation seen coming back from an archive reconnects under it, as one restored from its
    // own screen does.
    void setAgentAccess(bool allowed) { m_agentAccess = allowed; }
    // The member chosen again while it is selected: its selected conversation opens again, or, when none
    // is shown because the one asked for could not be opened (a link to a deleted conversation), its
    // current one.
    QCoro::Task<void> reopenMember(QString memberID, bool agentAccess);

    // Project switch, member list, overview and the coalesced refresh.
    void selectProject(const std::optional<QString> &projectID);
    QCoro::Task<void> refreshMembers();
    QCoro::Task<void> refresh() override;
    // Coalesced reload: at once while dictation is connecting, else after the refresh delay.
    void scheduleRefresh();
    void setRefreshDelay(std::chrono::milliseconds delay) { m_refreshDelay = delay; }
    // The core ended, or never opened the workspace, and is not coming back in this run: turns it was
    // running read as interrupted, busy members and conversations as offline, an overview never read as
    // unavailable, and later failures, which only repeat that end (said once by the application), are not
    // shown.
    void coreStopped();
    bool coreGone() const { return m_coreGone; }
    int refreshCount() const { return m_refreshCount; }

    // Drafts and answers.
    TeamDraft draft(const TeamConversationKey &key) const { return m_drafts.value(key); }
    void editDraft(const TeamConversationKey &key, const QString &text);
    void attachEntry(const std::optional<std::pair<QString, QString>> &entry, const TeamConversationKey &key);
    void editQuestionDraft(const TeamQuestionDraftKey &key, const QString &text);
    void appendQuestionTranscript(const QString &text, const TeamQuestionDraftKey &key);
    void reconcileQuestionDrafts(const TeamConversationKey &key, const TeamState &state);
    QCoro::Task<void> refreshQuestionDrafts(TeamConversationKey key);
    // Whether the conversation has an unsent draft (text, images or a linked entry).
    bool hasUnsentDraft(const TeamConversationKey &key) const;

    // Sending. False when refused locally or failed (the notice says why); the draft is never lost. With
    // `clearDraft` the composer's draft gives up what is sent at once and takes it back on failure.
    QCoro::Task<bool> sendMessage(TeamDraft draft, TeamConversationTarget target, bool clearDraft);
    // Throws the core's refusal to the caller.
    QCoro::Task<void> savePrompts(QList<TeamSavedPrompt> prompts, TeamMember member);

    // Draft images: uploaded as soon as they are chosen, at most eight a message. Never throw: failures end
    // in an error notice, with the draft's images put back in line with the core's.
    static constexpr qsizetype imagesPerMessage = 8;
    QCoro::Task<void> importImages(QList<TeamImageSource> sources, TeamConversationTarget target);
    // One URL per dropped item; an empty URL is an item that delivered nothing.
    QCoro::Task<void> importImageProviders(QList<QUrl> dropped, TeamConversationTarget target);
    QCoro::Task<void> removeImage(TeamImageAttachment attachment, TeamConversationTarget target);

    // Dictation hand-off: one recording at a time; the finished transcript goes to the target's answer
    // draft, note or composer draft.
    void beginDictation(const TeamConversationTarget &target, QWindow *window = nullptr);
    QCoro::Task<void> finishDictation(bool sendImmediately) override;
    QCoro::Task<void> acceptDictation(TeamDictationResult result, TeamConversationTarget target,
                                      bool sendImmediately);
    void recoverDictation(const QString &text, const TeamConversationTarget &target,
                          const QString &message) override;

    // Actions on the open conversation. action() merges `extra` over memberId/conversationId; false when
    // nothing is open or the core refused (the message is in error()).
    QCoro::Task<bool> action(QString method, QJsonObject extra = {});
    QCoro::Task<void> newConversation(bool agentAccess);
    QCoro::Task<void> stopWork();
    // Prepends the page before the first shown message; no refresh follows.
    QCoro::Task<void> older();

    // Read state, reported for the given record (not the selection); nothing changes locally.
    static constexpr qsizetype readReportLimit = 500;
    QCoro::Task<void> markRead(const TeamState &state, const QString &memberID);
    QCoro::Task<void> markAllRead(const TeamState &state, const QString &memberID);

    // Member management and reminders. Removal and rename throw the core's refusal to their sheet.
    bool canManage(const TeamMember &member) const;
    QCoro::Task<void> removeMember(TeamMember member);
    QCoro::Task<void> renameMember(TeamMember member, QString name);
    void forgetRemovedMembers(const QSet<QString> &ids);
    QCoro::Task<bool> setReminderVisibility(QList<TeamAttentionItem> items, bool hidden,
                                            TeamConversationKey target);

    // Worktrees: archive or restore one conversation's (restoring may reconnect it), and whether a member's
    // new conversations get one. False when refused or failed; configureWorktrees is also false when the
    // folder is not ready (Git set-up is asked for then, without an error).
    QCoro::Task<bool> changeWorkspace(TeamWorkspaceOperation operation, TeamConversationKey target,
                                      bool reconnect);
    QCoro::Task<bool> configureWorktrees(TeamMember member, bool enabled);

    // Raised by member mutations: a member list requested before one is not applied after it.
    void noteMemberMutation() { ++m_memberMutationGeneration; }

    // Saves the dictated note of `target` through whoever answers saveNote: true when nothing newer is left
    // to save. Throws CoreError, also when nobody answers.
    QCoro::Task<bool> requestNoteSave(TeamNoteTarget target);

signals:
    // A refresh that brings the records already held emits none of these. The list signals come after
    // the narrower ones, for any change: a member or conversation that came, went, moved or changed.
    void membersChanged();
    void memberChanged(const QString &memberID); // a member held before and after, with another record
    void overviewMembersChanged();
    void overviewMemberChanged(const QString &memberID);
    void overviewConversationChanged(const QString &memberID, const QString &conversationID);
    void overviewLoadedChanged();
    void overviewErrorChanged();
    void stateChanged();
    void loadingChanged();
    void errorChanged();
    void actingChanged();
    void selectionChanged();
    void draftsChanged();
    void questionDraftsChanged();
    void sendingChanged();
    void importingImagesChanged();
    void composerNoticeChanged();
    void sentMessageGenerationChanged();
    void workspaceOperationsChanged();
    void stoppingConversationsChanged();
    void gitSetupMemberChanged();
    void workspaceChangesChanged();

    // For the application state, which records conversation tabs and note drafts from them. All come on
    // the main thread.
    void conversationOpened(const QString &memberID, const TeamState &state);
    void conversationUpdated(const QString &memberID, const TeamState &state);
    void draftEdited(const TeamConversationKey &key);
    void overviewUpdated();
    void receiveNote(const QString &text, const TeamNoteTarget &target, bool review);
    // Asks for the note of `target` to be saved. A receiver answers `reply` with its save before the
    // emission returns; requestNoteSave() awaits that answer.
    void saveNote(const TeamNoteTarget &target, const std::shared_ptr<TeamNoteSave> &reply);

private:
    friend class TeamModelProbe; // measurements set an overview without a core

    // Keeps the shown page for its conversation and, given the member it shows, the state for the member.
    void parkShownPage(const std::optional<QString> &shownMember = std::nullopt);
    // Shows the state `memberID` last showed, when it is of the conversation asked for (any, without one).
    void showParkedState(const QString &memberID, const std::optional<QString> &conversationID);
    // What a record read from a core that has since ended says once it has: nothing runs any more.
    static void markStoppedCore(TeamState &state);
    static QList<TeamMember> markStoppedCore(QList<TeamMember> members);
    static QList<TeamOverviewMember> markStoppedCore(QList<TeamOverviewMember> members);
    void seedDraftImages(const TeamConversationKey &key, const TeamState &state);
    void controlWorkspaceCheck(const TeamConversationKey &key);
    void abandonWorkspaceCheck();
    void finishWorkspaceCheck();
    QCoro::Task<void> runWorkspaceCheck(TeamConversationKey key, QUuid id);
    QCoro::Task<void> runScheduledRefresh(quint64 generation);
    QCoro::Task<void> refreshOverview();
    void applyMembers(QList<TeamMember> members);
    void applyOverview(QList<TeamOverviewMember> members);
    void scheduleNoticeDismissal();
    QCoro::Task<void> dismissNoticeLater(QUuid id, quint64 generation);
    // What a message the core took leaves behind: the transcript follows it and the draft lets it go.
    void sent(const TeamConversationKey &key, bool clearDraft);
    // A message whose answer did not come in time, taken once the core answers after all.
    QCoro::Task<void> takeLateSend(CoreNoAnswer unanswered, TeamDraft draft, TeamConversationTarget target,
                                   bool clearDraft, QUuid notice);
    QCoro::Task<void> noticeWait(std::chrono::milliseconds duration);
    void storeDraft(const TeamConversationKey &key, TeamDraft draft);
    void appendToDraft(const TeamConversationKey &key, const QString &text);
    void noticeFor(const TeamConversationTarget &target, const QString &message, bool isError);
    QCoro::Task<void> importImages(TeamConversationTarget target,
                                   std::function<QCoro::Task<QList<TeamImageSource>>()> load);
    QCoro::Task<void> recoverImageDrafts(TeamConversationKey key, qint64 generation);
    QCoro::Task<void> refreshDictation();
    QCoro::Task<void> sendRead(QJsonObject params);
    QCoro::Task<void> sendReadAll(QJsonObject params);
    // Whether the member's folder can hold worktrees; nothing when the check failed (its message shown).
    QCoro::Task<std::optional<bool>> worktreesReady(QString memberID);
    void dropMemberDrafts(const QSet<QString> &ids);
    // Member lists cached or requested before a member mutation would bring back what it changed.
    void forgetMemberLists();
    // Sends a member mutation, acting meanwhile; throws the core's refusal, with acting ended.
    QCoro::Task<void> mutateMember(QString method, QJsonObject params);

    std::shared_ptr<CoreCalling> m_client;
    TeamDictation *m_dictation = nullptr;
    TeamNotifications *m_notifications = nullptr;

    QHash<TeamConversationKey, TeamDraft> m_drafts;
    std::optional<TeamMember> m_gitSetupMember;
    std::optional<TeamConversationKey> m_workspaceChanges;
    QHash<TeamConversationKey, qint64> m_sentMessageGeneration;
    QHash<QString, TeamHistoryPage> m_historyPages;
    // The state each member last showed, by member id: shown again at once when the member is chosen
    // again, while the core is asked for the current one.
    QHash<QString, TeamState> m_parkedStates;
    QHash<TeamQuestionDraftKey, QString> m_questionDrafts;
    QSet<TeamConversationKey> m_sending;
    QHash<TeamConversationKey, TeamDraft> m_sentAwaitingReply;
    QSet<TeamConversationKey> m_importingImages;
    QSet<TeamConversationKey> m_loadedImageDrafts;
    QHash<QString, qint64> m_imageDraftGenerations; // per member; raised when the member goes away
    TeamScrollPositions m_scrollPositions;
    TeamCardStates m_cardStates;
    std::optional<TeamComposerNotice> m_composerNotice;
    QList<TeamMember> m_members;
    QList<TeamOverviewMember> m_overviewMembers;
    bool m_overviewLoaded = false;
    std::optional<QString> m_overviewError;
    // Refreshes may run at once, each reading the overview.
    LoadOrder m_overviewReads;
    std::optional<TeamState> m_state;
    bool m_coreGone = false;
    bool m_agentAccess = false;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_acting = false;
    QHash<TeamConversationKey, TeamWorkspaceOperation> m_workspaceOperations;
    QSet<TeamConversationKey> m_stoppingConversations;

    std::optional<QString> m_projectID;
    std::optional<QString> m_memberID;
    std::optional<QString> m_conversationID;

    // Reads of the open conversation: every change of the open selection drops those started before it.
    LoadOrder m_reads;
    quint64 m_memberMutationGeneration = 0; // raised by member mutations
    QHash<QString, QList<TeamMember>> m_memberCache;
    QStringList m_memberCacheOrder; // oldest first

    // The running workspace check: its conversation, its identity, and an object that goes away when it
    // ends (or with the model), so that a reconnect can wait for it.
    std::optional<TeamConversationKey> m_inspectionKey;
    QUuid m_inspectionID = QUuid::createUuid();
    QPointer<QObject> m_inspectionDone;
    QSet<TeamConversationKey> m_connectingConversations;

    // Coalesced refresh: a generation per scheduled run, so a run outlived by the model or superseded
    // never touches it.
    bool m_refreshScheduled = false;
    bool m_refreshPending = false;
    quint64 m_refreshGeneration = 0;
    int m_refreshCount = 0;
    std::chrono::milliseconds m_refreshDelay{200};

    quint64 m_noticeGeneration = 0;
};

} // namespace kelm
