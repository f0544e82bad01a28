// The application's central state on the main thread: the selected project's snapshot, the connection,
// navigation, selection, sheet flags, drafts and the queue of pending outline changes, with the refresh
// machinery that keeps the snapshot fresh.
#pragma once

#include "state/project_cache.h"
#include "state/sidebar_visibility.h"
#include "state/work_overview.h"
#include "model/entry_planning_request.h"
#include "model/team_note_target.h"
#include "model/snapshot.h"
#include "outline/outline_change.h"
#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class Defaults;
class DesktopCoreCalling;
class FeedbackModel;
class FeedbackSubmitting;
class KnowledgeModel;
class TeamModel;
class TeamTabs;

// What the application passes implicitly and tests pass explicitly.
struct AppModelSettings {
    Defaults *defaults = nullptr;     // the standard user defaults when null
    std::optional<QString> workspace; // the workspace suffix; from the development context when absent
    std::shared_ptr<FeedbackSubmitting> feedbackClient; // the maker's feedback service when null
    std::chrono::milliseconds changeDebounce{150};
    std::chrono::milliseconds workSummaryDelay{300};
    std::chrono::milliseconds periodicRefresh{30000};
    std::chrono::milliseconds teamRefreshDelay{200};
};

class AppModel final : public QObject {
    Q_OBJECT
public:
    // Replies of at most this many bytes may go into the project cache.
    static constexpr qsizetype cacheableReplyBytes = 8'000'000;

    // `conversationTabs`, when given, are used as they are (and must outlive the model).
    explicit AppModel(std::shared_ptr<DesktopCoreCalling> client, TeamTabs *conversationTabs = nullptr,
                      AppModelSettings settings = {}, QObject *parent = nullptr);
    ~AppModel() override;

    // The snapshot the model shows before the first refresh.
    static Snapshot emptySnapshot();

    // ----- Life cycle -------------------------------------------------------------------------------
    // Installs the client's callbacks, loads the first snapshot, restores the saved project and the last
    // conversation tab and starts the periodic refresh. Runs once; a second call waits for the first.
    QCoro::Task<void> start();
    bool started() const { return m_startState != StartState::NotStarted; }
    // Ends planning and dictation, stops the timers and the work loop, and stops the client.
    void stop();

    // ----- Refresh ----------------------------------------------------------------------------------
    // Returns when the first pass that began after the call has ended with an applied snapshot or a
    // failure. Never throws.
    QCoro::Task<void> refresh();
    // A refresh after the change debounce; calls within it move the moment on.
    void scheduleRefresh();
    bool refreshing() const { return m_refreshing; }
    bool workLoaded() const { return m_workLoaded; }

    // ----- Snapshot and connection ------------------------------------------------------------------
    const Snapshot &snapshot() const { return m_snapshot; }
    // Replaces the snapshot in place (the outline writer writes returned entries through this).
    void setSnapshot(Snapshot snapshot);
    bool loading() const { return m_loading; }
    bool connected() const { return m_connected; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);

    // The snapshot's own project, or none.
    std::optional<Project> project() const;
    // True while a selected project's snapshot has not arrived yet.
    bool projectLoading() const;

    // ----- Navigation and projects ------------------------------------------------------------------
    std::optional<QString> navigation() const { return m_navigation; }
    // Every write runs the navigation change handling with the previous value.
    void setNavigation(std::optional<QString> value);
    std::optional<QString> selectedProjectID() const { return m_selectedProjectID; }
    // Every write runs the project change handling with the previous value.
    void setSelectedProjectID(std::optional<QString> id);
    bool organizationMode() const { return m_organizationMode; }
    void setOrganizationMode(bool on);
    TeamOverviewFilter organizationFilter() const { return m_organizationFilter; }
    void setOrganizationFilter(TeamOverviewFilter filter);
    QString organizationTeamDestination() const { return m_organizationTeamDestination; }
    QUuid navigationRequest() const { return m_navigationRequest; }
    // A fresh token: moves that captured the old one give up.
    QUuid renewNavigationRequest();
    std::optional<QString> openingTeamMemberID() const { return m_openingTeamMemberID; }
    void setOpeningTeamMemberID(std::optional<QString> memberID);

    QString section() const;
    std::optional<QString> collectionID() const;
    std::optional<Collection> collection() const;
    QString selectedProjectName() const;

    // Moves the window to that project in project mode; refused while outline changes stay queued.
    void switchProject(const QString &id);
    // Enters the organization views; refused while outline changes stay queued.
    void showOrganization(std::optional<TeamOverviewFilter> filter = std::nullopt);
    // Caches the current snapshot, selects the project and shows its cached snapshot if there is one.
    void prepareProject(const QString &id);

    const QMap<QString, Snapshot> &projectCache() const { return m_projectCache.entries(); }
    const QStringList &projectCacheOrder() const { return m_projectCache.order(); }
    bool snapshotCacheable() const { return m_snapshotCacheable; }

    // ----- Application links and conversations ------------------------------------------------------
    // Links are taken as written: their scheme and host are compared with their letter case.
    void openKelmLink(const QString &link);
    // `completion`, when given, is called once: true when the conversation was opened and recorded.
    void openTeamSession(const QString &link, bool keepOpen = false,
                         std::function<void(bool opened)> completion = nullptr);
    void openOverviewMember(const TeamOverviewMember &member);
    // Turns the conversation the Team model loaded into a conversation tab.
    void recordConversationTab(const QString &memberID, const TeamState &state, bool activate, bool keepOpen);

    // ----- Sidebar visibility and Work shortcuts ----------------------------------------------------
    const SidebarVisibility &sidebarVisibility() const { return m_sidebarVisibility; }
    void setSidebarItemVisible(bool visible, const QString &item, const QString &project,
                               const QString &section);
    void showAllSidebarItems(const QString &project, const QString &section);
    void setCollectionVisible(bool visible, const Collection &collection, const QString &section);
    bool workOverviewVisible(WorkOverview overview) const;
    void setWorkOverviewVisible(bool visible, WorkOverview overview);
    std::optional<QString> visibleWorkDestination(const QString &projectID) const;
    void reconcileWorkNavigation();
    bool releasesVisible() const;
    void setReleasesVisible(bool visible);
    void showReleases();

    // ----- Sheets -----------------------------------------------------------------------------------
    bool showingFeedback() const { return m_showingFeedback; }
    void setShowingFeedback(bool on);
    bool showingIntegrations() const { return m_showingIntegrations; }
    void setShowingIntegrations(bool on);
    bool showingConnections() const { return m_showingConnections; }
    void setShowingConnections(bool on);
    bool showingCompanion() const { return m_showingCompanion; }
    void setShowingCompanion(bool on);
    bool showingCodexSetup() const { return m_showingCodexSetup; }
    void setShowingCodexSetup(bool on);
    bool showingStorage() const { return m_showingStorage; }
    void setShowingStorage(bool on);
    bool showingNewProject() const { return m_showingNewProject; }
    void setShowingNewProject(bool on);
    bool showingProjects() const { return m_showingProjects; }
    void setShowingProjects(bool on);
    bool showingNewCollection() const { return m_showingNewCollection; }
    void setShowingNewCollection(bool on);
    bool showingTrash() const { return m_showingTrash; }
    void setShowingTrash(bool on);
    std::optional<Collection> collectionForRemoval() const { return m_collectionForRemoval; }
    void setCollectionForRemoval(std::optional<Collection> collection);
    // Set by the main window each time it comes on screen; brings it back when called.
    std::function<void()> presentMainWindow;

    // ----- Owned models -----------------------------------------------------------------------------
    DesktopCoreCalling &client() const { return *m_client; }
    TeamModel &team() const { return *m_team; }
    FeedbackModel &feedback() const { return *m_feedback; }
    TeamTabs &conversationTabs() const { return *m_conversationTabs; }
    // Built on first use.
    KnowledgeModel &knowledge();
    Defaults &defaults() const { return *m_defaults; }
    QString workspace() const { return m_workspace; }

    // ----- Dictated notes ---------------------------------------------------------------------------
    void appendDictatedNote(const QString &text, const TeamNoteTarget &target, bool review);
    QCoro::Task<bool> saveDictatedNote(TeamNoteTarget target);

    // BEGIN outline editor and entry actions
public:
    std::optional<QString> selectedEntryID() const { return m_selectedEntryID; }
    void setSelectedEntryID(std::optional<QString> id) {
        assign(m_selectedEntryID, std::move(id), &AppModel::selectedEntryIDChanged);
    }
    std::optional<QString> detailEntryID() const { return m_detailEntryID; }
    void setDetailEntryID(std::optional<QString> id) {
        assign(m_detailEntryID, std::move(id), &AppModel::detailEntryIDChanged);
    }
    const std::optional<EntryPlanningRequest> &planningRequest() const { return m_planningRequest; }
    void setPlanningRequest(std::optional<EntryPlanningRequest> request) {
        m_planningRequest = std::move(request);
        emit planningRequestChanged();
    }
    const QList<Entry> &sessionQueue() const { return m_sessionQueue; }
    void setSessionQueue(QList<Entry> queue) {
        m_sessionQueue = std::move(queue);
        emit sessionQueueChanged();
    }
    std::optional<QString> sessionQueueProjectID() const { return m_sessionQueueProjectID; }
    void setSessionQueueProjectID(std::optional<QString> id) {
        assign(m_sessionQueueProjectID, std::move(id), &AppModel::sessionQueueProjectIDChanged);
    }
    bool showingTaskBatch() const { return m_showingTaskBatch; }
    void setShowingTaskBatch(bool on) { assign(m_showingTaskBatch, on, &AppModel::showingTaskBatchChanged); }
    const QMap<QString, EntryDraft> &entryDrafts() const { return m_entryDrafts; }
    void setEntryDrafts(QMap<QString, EntryDraft> drafts) {
        assign(m_entryDrafts, std::move(drafts), &AppModel::entryDraftsChanged);
    }
    bool showScheduledOutline() const { return m_showScheduledOutline; }
    void setShowScheduledOutline(bool on) {
        assign(m_showScheduledOutline, on, &AppModel::showScheduledOutlineChanged);
    }

    const QList<OutlineChange> &outlineChanges() const { return m_outlineChanges; }
    std::optional<QString> outlineWriteError() const { return m_outlineWriteError; }
    const std::optional<OutlineFocusRequest> &outlineFocus() const { return m_outlineFocus; }
    std::optional<QUuid> consumedOutlineFocus() const { return m_consumedOutlineFocus; }
    const QMap<QString, InlineTitleDraft> &inlineTitleDrafts() const { return m_inlineTitleDrafts; }
    const QMap<QString, QString> &quickAddPlaceholders() const { return m_quickAddPlaceholders; }
    qint64 outlineMutationGeneration() const { return m_outlineMutationGeneration; }
    bool outlineRevisionsNeedRefresh() const { return m_outlineRevisionsNeedRefresh; }

    // The snapshot's entries as they will be once every pending change is written.
    QList<Entry> outlineEntries() const;
    // Turns open in-place title edits into queued renames.
    void commitInlineDrafts();
    bool outlineWriterRunning() const { return m_outlineWriterRunning; }
    // Returns when no outline writer runs (at once when none does), with whether this model is still there.
    // Await these two in a declaration of their own: GCC 12 mishandles co_await inside a condition.
    QCoro::Task<bool> waitForOutlineWriter();
    // The wait of every operation that must not overlap an outline write: false when the model went away,
    // or, with `refusal` shown, when changes stay queued after the writer stopped.
    QCoro::Task<bool> outlineWritesSettled(QString refusal);
    // Re-bases unsaved entry drafts onto the entries of a snapshot about to be published.
    void rebaseNoteDrafts(const QList<Entry> &from, const QList<Entry> &to);
    // Removes the collection's empty quick-add entries after pending writes; reports its own failures.
    QCoro::Task<void> cleanupQuickAddPlaceholders(QString collectionID);
    // Ends entry planning: cancels the preparing task and clears the request.
    void cancelEntryPlanning();
    // Selects a live entry of the outline and opens its details.
    void showEntryDetails(const Entry &entry);

    // Outline queue. Appends one change (shown at once through the projection) and starts the writer.
    void enqueueOutline(OutlineChange::Action action);
    // Starts the single writer unless one runs, a write error pauses the queue or it is empty.
    void startOutlineWriter();
    // The owner's retry after a failed write: clears the message and resumes the queue.
    void retryOutlineChanges();
    // The owner's discard: empties the queue, the write error, the title drafts and the quick-add marks
    // of discarded inserts. Refused (false) while a writer runs.
    bool discardOutlineChanges();

    // Structural edits. Returns the new entry's id.
    QString insertOutlineEntry(const QString &collectionID, const QString &placement,
                               const std::optional<Entry> &relativeTo, bool child);
    void nestOutlineEntry(const Entry &entry, bool outdent);
    // Live projected entries of the entry's collection under `parentID`, by position (ties in list order).
    QList<Entry> outlineSiblings(const Entry &entry, const std::optional<QString> &parentID) const;
    std::optional<QString> nextOutlineSibling(const Entry &after) const;

    // In-place title edits, kept by the outline view while a title field edits.
    void setInlineTitleDraft(const QString &entryID, InlineTitleDraft draft);
    void removeInlineTitleDraft(const QString &entryID);
    // The owner typed into or renamed the entry: it is no longer an empty quick-add.
    void removeQuickAddPlaceholder(const QString &entryID);
    void setConsumedOutlineFocus(QUuid requestID) { m_consumedOutlineFocus = requestID; }

    // Multi-entry actions: a placed "move" is queued; anything else goes as "entry.batch" after the writer.
    void batchOutline(const QList<Entry> &entries, const QString &action, const QJsonObject &extra = {});
    // Sends pasted text as "entry.paste" into the collection's Backlog after the writer.
    void pasteOutline(const QString &text, const QString &collectionID,
                      const std::optional<Entry> &relativeTo, bool replace);

    // Entry selection and actions.
    QList<Entry> outlineEntries(const QString &placement) const;
    std::optional<Entry> selectedEntry() const;
    std::optional<Entry> detailEntry() const;
    bool entryIsSaving(const QString &entryID) const;
    void showEntryPlanning(const Entry &entry, bool markAsMilestone);
    bool canMarkAsTask(const Entry &entry) const;
    // Sends one core method and refreshes; failures go to errorMessage. Returns at once.
    void act(const QString &method, const QJsonObject &params);
    // Sends an entry method with its expected revision ("entry.trash" is queued instead). Returns at once.
    void entryAction(const QString &method, const Entry &entry, const QJsonObject &extra = {});
    // Moves the entry one place up (negative) or down (positive) among its siblings.
    void moveBy(const Entry &entry, int direction);

Q_SIGNALS:
    void selectedEntryIDChanged();
    void detailEntryIDChanged();
    void planningRequestChanged();
    void sessionQueueChanged();
    void sessionQueueProjectIDChanged();
    void showingTaskBatchChanged();
    void entryDraftsChanged();
    void showScheduledOutlineChanged();
    void outlineChangesChanged();
    void outlineWriteErrorChanged();
    void outlineFocusChanged();
    // The running outline writer stopped.
    void outlineWriterFinished();

private:
    std::optional<QString> m_selectedEntryID;              // 7
    std::optional<QString> m_detailEntryID;                // 8
    std::optional<EntryPlanningRequest> m_planningRequest; // 9
    quint64 m_planningTask = 0;                            // 10: generation of the preparing task, 0 = none
    QList<Entry> m_sessionQueue;                           // 33
    std::optional<QString> m_sessionQueueProjectID;        // 34
    bool m_showingTaskBatch = false;                       // 35
    QMap<QString, EntryDraft> m_entryDrafts;               // 36
    bool m_showScheduledOutline = false;                   // 37
    QList<OutlineChange> m_outlineChanges;                 // 38
    std::optional<QString> m_outlineWriteError;            // 39
    std::optional<OutlineFocusRequest> m_outlineFocus;     // 40
    std::optional<QUuid> m_consumedOutlineFocus;           // 41
    QMap<QString, InlineTitleDraft> m_inlineTitleDrafts;   // 42
    bool m_outlineWriterRunning = false;                   // 43
    QMap<QString, QString> m_quickAddPlaceholders;         // 44
    qint64 m_outlineMutationGeneration = 0;                // 53
    bool m_outlineRevisionsNeedRefresh = false;            // 54
    quint64 m_lastPlanningTask = 0;                        // the last generation handed to a planning task

    void setOutlineChanges(QList<OutlineChange> changes);
    void setOutlineWriteError(std::optional<QString> message);
    void setOutlineFocus(OutlineFocusRequest request);
    QCoro::Task<void> runOutlineWriter();
    // Sends the queue's head; returns the failure message, or none when it was written.
    QCoro::Task<std::optional<QString>> writeOutlineHead();
    QCoro::Task<void> sendOutlineBatch(QList<Entry> entries, QString action, QJsonObject extra);
    QCoro::Task<void> sendOutlinePaste(QString text, QString collectionID, std::optional<Entry> relativeTo,
                                       bool replace);
    QCoro::Task<void> prepareEntryPlanning(Entry entry, bool markAsMilestone, quint64 generation);
    // Sends a request whose reply is not used: a failure is shown, success refreshes.
    QCoro::Task<void> sendAct(QString method, QJsonObject params);
    QCoro::Task<void> sendEntryAction(QString method, Entry entry, QJsonObject extra, bool waitForWrites);
    // The entry the dictation recorder is taking a note for, if any.
    std::optional<QString> dictatedNoteEntryID() const;

public:
    // END outline editor and entry actions

Q_SIGNALS:
    void snapshotChanged();
    void selectedProjectIDChanged();
    void organizationModeChanged();
    void organizationFilterChanged();
    void navigationChanged();
    void errorMessageChanged();
    void loadingChanged();
    void connectedChanged();
    void showingFeedbackChanged();
    void showingIntegrationsChanged();
    void showingConnectionsChanged();
    void showingCompanionChanged();
    void showingCodexSetupChanged();
    void showingStorageChanged();
    void showingNewProjectChanged();
    void showingProjectsChanged();
    void sidebarVisibilityChanged();
    void showingNewCollectionChanged();
    void showingTrashChanged();
    void collectionForRemovalChanged();
    void openingTeamMemberIDChanged();
    void workLoadedChanged();
    // A refresh pass ended (applied, failed or discarded); for observers that count passes.
    void refreshPassEnded();
    // start() has done its work; later callers of start() return at once.
    void startFinished();

private:
    friend class AppModelProbe; // measurements and tests reach the private steps through it

    // Sets an observed field and announces it when the value changed.
    template <class T, class U> void assign(T &field, U &&value, void (AppModel::*changed)()) {
        if (field == value)
            return;
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    enum class StartState { NotStarted, Running, Done };

    // Suspends a caller of refresh() until a pass serves it.
    class RefreshAwaiter;

    QCoro::Task<void> runStart();
    QCoro::Task<void> runRefreshes();
    void applySnapshot(Snapshot snapshot, qsizetype replyBytes);
    static void resumeWaiters(const QList<std::coroutine_handle<>> &waiters);
    void scheduleWorkRefresh();
    void workTimerFired();
    QCoro::Task<void> fetchWorkSummary();
    void periodicTimerFired();
    void installClientCallbacks();
    void installTeamCallbacks();
    void navigationChangedFrom(const std::optional<QString> &previous);
    void selectedProjectChangedFrom(const std::optional<QString> &previous);
    QCoro::Task<void> deferredSwitch(QString id, QUuid token);
    QCoro::Task<void> deferredOrganization(std::optional<TeamOverviewFilter> filter);
    QCoro::Task<void> resolveLink(QString kind, QString id);
    QCoro::Task<void> openConversation(QString memberID, QString conversationID, bool keepOpen, QUuid token,
                                       std::function<void(bool)> completion);
    // Drops the entry's note draft when it still holds what was saved, else moves it to `revision`.
    std::optional<EntryDraft> completeNoteSave(const QString &entryID, const EntryDraft &submitted,
                                               qint64 revision);
    void repairOrganizationNavigation();
    void repairCollectionNavigation();
    // The outline page of the snapshot's first collection; none without collections.
    std::optional<QString> firstCollectionNavigation() const;

    AppModelSettings m_settings;
    Defaults *m_defaults = nullptr;
    QString m_workspace;

    Snapshot m_snapshot;                                               // 1
    std::optional<QString> m_selectedProjectID;                        // 2
    bool m_organizationMode = false;                                   // 3
    QString m_organizationTeamDestination;                             // 4
    TeamOverviewFilter m_organizationFilter = TeamOverviewFilter::All; // 5
    std::optional<QString> m_navigation;                               // 6
    std::optional<QString> m_errorMessage;                             // 11
    bool m_loading = true;                                             // 12
    bool m_connected = false;                                          // 13
    FeedbackModel *m_feedback = nullptr;                               // 14
    bool m_showingFeedback = false;                                    // 15
    bool m_showingIntegrations = false;                                // 16
    bool m_showingConnections = false;                                 // 17
    bool m_showingCompanion = false;                                   // 18
    bool m_showingCodexSetup = false;                                  // 19
    bool m_showingStorage = false;                                     // 20
    bool m_showingNewProject = false;                                  // 21
    bool m_showingProjects = false;                                    // 22
    SidebarVisibility m_sidebarVisibility;                             // 23
    bool m_showingNewCollection = false;                               // 24
    bool m_showingTrash = false;                                       // 25
    std::optional<Collection> m_collectionForRemoval;                  // 26
    QUuid m_navigationRequest;                                         // 28
    std::optional<QString> m_openingTeamMemberID;                      // 29
    std::shared_ptr<DesktopCoreCalling> m_client;                      // 30
    TeamModel *m_team = nullptr;                                       // 31
    TeamTabs *m_conversationTabs = nullptr;                            // 32
    QTimer m_refreshTimer;                                             // 45: the debounced refresh
    QTimer m_periodicTimer;                                            // 46: the periodic refresh
    bool m_refreshing = false;                                         // 47
    bool m_refreshAgain = false;                                       // 48
    QList<std::coroutine_handle<>> m_refreshWaiters;                   // 49
    QTimer m_workTimer;                                                // 50: the work loop's wait
    bool m_workLoopRunning = false;        // 50: the work loop is waiting or fetching
    bool m_workAgain = false;              // 51
    bool m_workLoaded = false;             // 52
    ProjectCache m_projectCache;           // 55, 56
    bool m_snapshotCacheable = false;      // 57
    KnowledgeModel *m_knowledge = nullptr; // 58

    StartState m_startState = StartState::NotStarted;
    bool m_stopped = false;
    bool m_periodicActive = false; // the periodic refresh runs (started, not stopped)
    bool m_workCancelled = false;  // the work loop ends at its next step
};

} // namespace kelm
