// The application's central state on the main thread, the one object views observe. It owns small parts
// and forwards to them: the snapshot store and its refresh machinery, the outline editor, the Team bridge,
// the navigator and the sheets.
#pragma once

#include "model/entry_planning_request.h"
#include "model/snapshot.h"
#include "model/team_note_target.h"
#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"
#include "outline/outline_change.h"
#include "platform/awaitable_event.h"
#include "state/navigator.h"
#include "state/outline_editor.h"
#include "state/sheets.h"
#include "state/sidebar_visibility.h"
#include "state/snapshot_store.h"
#include "state/team_bridge.h"
#include "state/work_overview.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class Defaults;
class DraftStore;
class DesktopCoreCalling;
class FeedbackModel;
class FeedbackSubmitting;
class KnowledgeModel;
class NoteReviewSetting;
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
    static constexpr qsizetype cacheableReplyBytes = SnapshotStore::cacheableReplyBytes;

    // `conversationTabs`, when given, are used as they are (and must outlive the model).
    explicit AppModel(std::shared_ptr<DesktopCoreCalling> client, TeamTabs *conversationTabs = nullptr,
                      AppModelSettings settings = {}, QObject *parent = nullptr);
    ~AppModel() override;

    // The snapshot the model shows before the first refresh.
    static Snapshot emptySnapshot() { return SnapshotStore::emptySnapshot(); }

    // ----- Life cycle -------------------------------------------------------------------------------
    // Installs the client's callbacks, loads the first snapshot, restores the saved project and the last
    // conversation tab and starts the periodic refresh. Runs once; a second call waits for the first.
    QCoro::Task<void> start();
    bool started() const { return m_startState != StartState::NotStarted; }
    // Ends planning and dictation, stops the timers and the work loop, and stops the client.
    void stop();
    // Once the core has ended, the queued outline changes (open title edits included) are kept on disk for
    // the next start, which writes them after its first snapshot. True when they are kept, or none wait.
    bool keepOutlineChangesForNextStart();
    // The same whether or not the core has ended: for a quit that waited for the writer long enough. Kept
    // again, the queue as it is now takes the place of what this run kept before.
    bool keepOutlineChanges();
    // The run goes on after all (the session's end was refused elsewhere) and its queue has been written:
    // what it kept is taken back, so that the next start does not write it twice.
    void forgetKeptOutlineChanges();
    // Where they are kept: in the draft store, readable by the user alone, as {"changes": [...]} of this
    // kind and id. An earlier version kept them in the shared defaults under keptOutlineChangesKey().
    static constexpr const char *keptOutlineChangesKind = "outline";
    static QString keptOutlineChangesID() { return QStringLiteral("queued changes"); }
    QString keptOutlineChangesKey() const { return QStringLiteral("outline.keptChanges.") + m_workspace; }
    // What is kept now, none when nothing is.
    std::optional<QJsonArray> keptOutlineChanges() const;
    // Drops the sheet drafts typed for a project the snapshot no longer lists.
    void expireDraftsOfGoneProjects();

    // ----- Refresh ----------------------------------------------------------------------------------
    // Returns when the first pass that began after the call has ended with an applied snapshot or a
    // failure. Never throws.
    QCoro::Task<void> refresh() { return m_store.refresh(); }
    // The owner's View > Refresh: a refresh after which outline changes paused for want of an answer go on.
    QCoro::Task<void> refreshOutline() { return m_outline.refreshOutline(); }
    // A refresh after the change debounce; calls within it move the moment on.
    void scheduleRefresh() { m_store.scheduleRefresh(); }
    bool refreshing() const { return m_store.refreshing(); }
    bool workLoaded() const { return m_store.workLoaded(); }

    // ----- Snapshot and connection ------------------------------------------------------------------
    const Snapshot &snapshot() const { return m_store.snapshot(); }
    // Replaces the snapshot in place.
    void setSnapshot(Snapshot snapshot) { m_store.setSnapshot(std::move(snapshot)); }
    bool loading() const { return m_store.loading(); }
    bool connected() const { return m_store.connected(); }
    bool workspaceOpened() const { return m_store.workspaceOpened(); }
    bool coreStarting() const { return m_store.coreStarting(); }
    bool coreEnded() const { return m_store.coreEnded(); }
    const std::optional<QString> &coreFailure() const { return m_store.coreFailure(); }
    std::optional<QString> errorMessage() const { return m_store.errorMessage(); }
    void setErrorMessage(std::optional<QString> message);

    // The snapshot's own project, or none.
    std::optional<Project> project() const { return m_store.project(); }
    // True while a selected project's snapshot has not arrived yet.
    bool projectLoading() const { return m_store.projectLoading(); }

    // ----- Navigation and projects ------------------------------------------------------------------
    std::optional<QString> navigation() const { return m_navigator.navigation(); }
    // Every write runs the navigation change handling with the previous value.
    void setNavigation(std::optional<QString> value);
    std::optional<QString> selectedProjectID() const { return m_store.selectedProjectID(); }
    // A change ends entry planning.
    void setSelectedProjectID(std::optional<QString> id);
    bool organizationMode() const { return m_navigator.organizationMode(); }
    void setOrganizationMode(bool on) { m_navigator.setOrganizationMode(on); }
    TeamOverviewFilter organizationFilter() const { return m_navigator.organizationFilter(); }
    void setOrganizationFilter(TeamOverviewFilter filter) { m_navigator.setOrganizationFilter(filter); }
    QString organizationTeamDestination() const { return m_navigator.organizationTeamDestination(); }
    QUuid navigationRequest() const { return m_navigator.navigationRequest(); }
    // A fresh token: moves that captured the old one give up.
    QUuid renewNavigationRequest() { return m_navigator.renewNavigationRequest(); }
    std::optional<QString> openingTeamMemberID() const { return m_navigator.openingTeamMemberID(); }
    void setOpeningTeamMemberID(std::optional<QString> memberID);

    QString section() const { return m_navigator.section(); }
    std::optional<QString> collectionID() const { return m_navigator.collectionID(); }
    std::optional<Collection> collection() const { return m_navigator.collection(); }
    QString selectedProjectName() const { return m_store.selectedProjectName(); }

    // Moves the window to that project in project mode; refused while outline changes stay queued.
    void switchProject(const QString &id) { m_navigator.switchProject(id); }
    const std::optional<QString> &refusedProjectSwitch() const { return m_navigator.refusedProjectSwitch(); }
    // What a project switch waits for, for the window to say; empty when none waits.
    const QString &projectSwitchWaiting() const { return m_navigator.switchWaiting(); }
    bool discardAndSwitchProject() { return m_navigator.discardAndSwitchProject(); }
    // Enters the organization views; refused while outline changes stay queued.
    void showOrganization(std::optional<TeamOverviewFilter> filter = std::nullopt) {
        m_navigator.showOrganization(filter);
    }
    // Caches the current snapshot, selects the project and shows its cached snapshot if there is one.
    void prepareProject(const QString &id) { m_navigator.prepareProject(id); }

    const QMap<QString, Snapshot> &projectCache() const { return m_store.projectCache(); }
    const QStringList &projectCacheOrder() const { return m_store.projectCacheOrder(); }
    bool snapshotCacheable() const { return m_store.snapshotCacheable(); }

    // ----- Application links and conversations ------------------------------------------------------
    // Links are taken as written: their scheme and host are compared with their letter case.
    void openKelmLink(const QString &link) { m_navigator.openKelmLink(link); }
    // `completion`, when given, is called once: true when the conversation was opened and recorded.
    void openTeamSession(const QString &link, bool keepOpen = false,
                         std::function<void(bool opened)> completion = nullptr) {
        m_navigator.openTeamSession(link, keepOpen, std::move(completion));
    }
    void openOverviewMember(const TeamOverviewMember &member) { m_navigator.openOverviewMember(member); }
    // The entry a dictated note belongs to: its project, collection and details. When it is gone, the
    // note's text is shown in the error so nothing is lost.
    void openNoteDestination(const TeamNoteTarget &note);
    // Starts a voice note for `entry` through a member's conversation; refusals go to errorMessage().
    void beginNoteDictation(const Entry &entry);
    // Turns the conversation the Team model loaded into a conversation tab.
    void recordConversationTab(const QString &memberID, const TeamState &state, bool activate,
                               bool keepOpen) {
        m_bridge.recordConversationTab(memberID, state, activate, keepOpen);
    }
    // Closes the tab; when it was the conversation on screen, shows the new active tab, or the Team
    // overview when none remains.
    void closeConversationTab(const QString &id);

    // ----- Sidebar visibility and Work shortcuts ----------------------------------------------------
    const SidebarVisibility &sidebarVisibility() const { return m_navigator.sidebarVisibility(); }
    void setSidebarItemVisible(bool visible, const QString &item, const QString &project,
                               const QString &section) {
        m_navigator.setSidebarItemVisible(visible, item, project, section);
    }
    void showAllSidebarItems(const QString &project, const QString &section) {
        m_navigator.showAllSidebarItems(project, section);
    }
    void setCollectionVisible(bool visible, const Collection &collection, const QString &section) {
        m_navigator.setCollectionVisible(visible, collection, section);
    }
    bool workOverviewVisible(WorkOverview overview) const {
        return m_navigator.workOverviewVisible(overview);
    }
    void setWorkOverviewVisible(bool visible, WorkOverview overview) {
        m_navigator.setWorkOverviewVisible(visible, overview);
    }
    std::optional<QString> visibleWorkDestination(const QString &projectID) const {
        return m_navigator.visibleWorkDestination(projectID);
    }
    void reconcileWorkNavigation() { m_navigator.reconcileWorkNavigation(); }
    bool releasesVisible() const { return m_navigator.releasesVisible(); }
    void setReleasesVisible(bool visible) { m_navigator.setReleasesVisible(visible); }
    void showReleases() { m_navigator.showReleases(); }

    // ----- Sheets -----------------------------------------------------------------------------------
    bool showing(Sheet sheet) const { return m_sheets.showing(sheet); }
    void setShowing(Sheet sheet, bool on) { m_sheets.setShowing(sheet, on); }
    bool showingFeedback() const { return showing(Sheet::Feedback); }
    void setShowingFeedback(bool on) { setShowing(Sheet::Feedback, on); }
    bool showingIntegrations() const { return showing(Sheet::Integrations); }
    void setShowingIntegrations(bool on) { setShowing(Sheet::Integrations, on); }
    bool showingConnections() const { return showing(Sheet::Connections); }
    void setShowingConnections(bool on) { setShowing(Sheet::Connections, on); }
    bool showingCompanion() const { return showing(Sheet::Companion); }
    void setShowingCompanion(bool on) { setShowing(Sheet::Companion, on); }
    bool showingCodexSetup() const { return showing(Sheet::CodexSetup); }
    void setShowingCodexSetup(bool on) { setShowing(Sheet::CodexSetup, on); }
    bool showingStorage() const { return showing(Sheet::Storage); }
    void setShowingStorage(bool on) { setShowing(Sheet::Storage, on); }
    bool showingNewProject() const { return showing(Sheet::NewProject); }
    void setShowingNewProject(bool on) { setShowing(Sheet::NewProject, on); }
    bool showingProjects() const { return showing(Sheet::Projects); }
    void setShowingProjects(bool on) { setShowing(Sheet::Projects, on); }
    bool showingNewCollection() const { return showing(Sheet::NewCollection); }
    void setShowingNewCollection(bool on) { setShowing(Sheet::NewCollection, on); }
    bool showingTrash() const { return showing(Sheet::Trash); }
    void setShowingTrash(bool on) { setShowing(Sheet::Trash, on); }
    bool showingTaskBatch() const { return showing(Sheet::TaskBatch); }
    void setShowingTaskBatch(bool on) { setShowing(Sheet::TaskBatch, on); }
    std::optional<Collection> collectionForRemoval() const { return m_sheets.collectionForRemoval(); }
    void setCollectionForRemoval(std::optional<Collection> collection);
    std::optional<QString> stepsCollectionID() const { return m_sheets.stepsCollectionID(); }
    void setStepsCollectionID(std::optional<QString> id);
    // The sheets whose requests carry more than a flag (the Team member sheets) are asked for here.
    Sheets &sheets() { return m_sheets; }
    const Sheets &sheets() const { return m_sheets; }
    // The per-sheet change signal of each sheet.
    static void (AppModel::*sheetSignal(Sheet sheet))();

    // ----- Owned models -----------------------------------------------------------------------------
    DesktopCoreCalling &client() const { return m_store.client(); }
    TeamModel &team() const { return *m_team; }
    FeedbackModel &feedback() const { return *m_feedback; }
    TeamTabs &conversationTabs() const { return *m_conversationTabs; }
    // Built on first use.
    KnowledgeModel &knowledge() { return m_bridge.knowledge(); }
    Defaults &defaults() const { return *m_defaults; }
    // What a person typed and has not saved or sent, for every editor and sheet of this workspace.
    DraftStore &drafts() const { return *m_drafts; }
    std::shared_ptr<DraftStore> sharedDrafts() const { return m_drafts; }
    // Whether a dictated note opens for review before it is saved: one value that every screen offering
    // the choice observes. Built on first use.
    NoteReviewSetting &noteReview();
    QString workspace() const { return m_workspace; }

    // ----- Dictated notes ---------------------------------------------------------------------------
    void appendDictatedNote(const QString &text, const TeamNoteTarget &target, bool review) {
        m_bridge.appendDictatedNote(text, target, review);
    }
    QCoro::Task<bool> saveDictatedNote(TeamNoteTarget target) {
        return m_bridge.saveDictatedNote(std::move(target));
    }
    // After a save of the entry's draft: the newer draft typed or dictated meanwhile, moved to `revision`,
    // or none (and the draft dropped) when it still holds what was saved.
    std::optional<EntryDraft> completeNoteSave(const QString &entryID, const EntryDraft &submitted,
                                               qint64 revision) {
        return m_bridge.completeNoteSave(entryID, submitted, revision);
    }

    // ----- Outline editor and entry actions ---------------------------------------------------------
    std::optional<QString> selectedEntryID() const { return m_outline.selectedEntryID(); }
    void setSelectedEntryID(std::optional<QString> id);
    std::optional<QString> detailEntryID() const { return m_outline.detailEntryID(); }
    void setDetailEntryID(std::optional<QString> id);
    const std::optional<EntryPlanningRequest> &planningRequest() const { return m_outline.planningRequest(); }
    void setPlanningRequest(std::optional<EntryPlanningRequest> request);
    const QList<Entry> &sessionQueue() const { return m_outline.sessionQueue(); }
    void setSessionQueue(QList<Entry> queue) { m_outline.setSessionQueue(std::move(queue)); }
    std::optional<QString> sessionQueueProjectID() const { return m_outline.sessionQueueProjectID(); }
    void setSessionQueueProjectID(std::optional<QString> id);
    // Adds the outline entry to the queue of tasks to start together, or refuses through errorMessage.
    void queueForSession(const Entry &entry);
    const QMap<QString, EntryDraft> &entryDrafts() const { return m_outline.entryDrafts(); }
    void setEntryDrafts(QMap<QString, EntryDraft> drafts) { m_outline.setEntryDrafts(std::move(drafts)); }
    bool showScheduledOutline() const { return m_outline.showScheduledOutline(); }
    void setShowScheduledOutline(bool on) { m_outline.setShowScheduledOutline(on); }

    const QList<OutlineChange> &outlineChanges() const { return m_outline.outlineChanges(); }
    std::optional<QString> outlineWriteError() const { return m_outline.outlineWriteError(); }
    const std::optional<OutlineFocusRequest> &outlineFocus() const { return m_outline.outlineFocus(); }
    std::optional<QUuid> consumedOutlineFocus() const { return m_outline.consumedOutlineFocus(); }
    const QMap<QString, InlineTitleDraft> &inlineTitleDrafts() const { return m_outline.inlineTitleDrafts(); }
    const QMap<QString, QString> &quickAddPlaceholders() const { return m_outline.quickAddPlaceholders(); }
    qint64 outlineMutationGeneration() const { return m_store.localWriteGeneration(); }
    bool outlineRevisionsNeedRefresh() const { return m_outline.outlineRevisionsNeedRefresh(); }

    // The snapshot's entries as they will be once every pending change is written; computed once for
    // each snapshot and queue, valid until either changes.
    const QList<Entry> &outlineEntries() const { return m_outline.outlineEntries(); }
    quint64 outlineGeneration() const { return m_outline.outlineGeneration(); }
    std::optional<QList<qsizetype>> outlineChangedInPlaceSince(quint64 generation) const {
        return m_outline.outlineChangedInPlaceSince(generation);
    }
    std::optional<QList<qsizetype>> outlineChangedSince(quint64 generation) const {
        return m_outline.outlineChangedSince(generation);
    }
    // Turns open in-place title edits into queued renames.
    void commitInlineDrafts() { m_outline.commitInlineDrafts(); }
    bool outlineWriterRunning() const { return m_outline.outlineWriterRunning(); }
    // Projection indexes of large snapshots still being prepared on a worker.
    int outlineProjectionsPreparing() const { return m_outline.projectionsPreparing(); }
    // Returns when no outline writer runs (at once when none does), with whether this model is still there.
    // Await these two in a declaration of their own: GCC 12 mishandles co_await inside a condition.
    QCoro::Task<bool> waitForOutlineWriter() { return m_outline.waitForOutlineWriter(); }
    // The wait of every operation that must not overlap an outline write: false when the model went away,
    // or, with `refusal` shown, when changes stay queued after the writer stopped.
    QCoro::Task<bool> outlineWritesSettled(QString refusal) {
        return m_outline.outlineWritesSettled(std::move(refusal));
    }
    // Re-bases unsaved entry drafts onto the entries of a snapshot about to be published.
    void rebaseNoteDrafts(const QList<Entry> &from, const QList<Entry> &to) {
        m_outline.rebaseNoteDrafts(from, to);
    }
    // Removes the collection's empty quick-add entries after pending writes; reports its own failures.
    QCoro::Task<void> cleanupQuickAddPlaceholders(QString collectionID) {
        return m_navigator.cleanupQuickAddPlaceholders(std::move(collectionID));
    }
    // Ends entry planning: cancels the preparing task and clears the request.
    void cancelEntryPlanning() { m_outline.cancelEntryPlanning(); }
    // Selects a live entry of the outline and opens its details.
    void showEntryDetails(const Entry &entry) { m_outline.showEntryDetails(entry); }

    // Outline queue. Appends one change (shown at once through the projection) and starts the writer.
    void enqueueOutline(OutlineChange::Action action) { m_outline.enqueueOutline(std::move(action)); }
    // Starts the single writer unless one runs, a write error pauses the queue or it is empty.
    void startOutlineWriter() { m_outline.startOutlineWriter(); }
    // The owner's retry after a failed write: clears the message and resumes the queue.
    void retryOutlineChanges() { m_outline.retryOutlineChanges(); }
    // The owner's discard: empties the queue, the write error, the title drafts and the quick-add marks
    // of discarded inserts. Refused (false) while a writer runs.
    bool discardOutlineChanges() { return m_outline.discardOutlineChanges(); }

    // Structural edits. Returns the new entry's id.
    QString insertOutlineEntry(const QString &collectionID, const QString &placement,
                               const std::optional<Entry> &relativeTo, bool child) {
        return m_outline.insertOutlineEntry(collectionID, placement, relativeTo, child);
    }
    bool nestOutlineEntry(const Entry &entry, bool outdent) {
        return m_outline.nestOutlineEntry(entry, outdent);
    }
    bool canNestOutlineEntry(const Entry &entry, bool outdent) const {
        return m_outline.canNestOutlineEntry(entry, outdent);
    }
    // Live projected entries of the entry's collection under `parentID`, by position (ties in list order).
    QList<Entry> outlineSiblings(const Entry &entry, const std::optional<QString> &parentID) const {
        return m_outline.outlineSiblings(entry, parentID);
    }
    std::optional<QString> nextOutlineSibling(const Entry &after) const {
        return m_outline.nextOutlineSibling(after);
    }

    // In-place title edits, kept by the outline view while a title field edits.
    void setInlineTitleDraft(const QString &entryID, InlineTitleDraft draft) {
        m_outline.setInlineTitleDraft(entryID, std::move(draft));
    }
    void removeInlineTitleDraft(const QString &entryID) { m_outline.removeInlineTitleDraft(entryID); }
    // The owner typed into or renamed the entry: it is no longer an empty quick-add.
    void removeQuickAddPlaceholder(const QString &entryID) { m_outline.removeQuickAddPlaceholder(entryID); }
    QCoro::Task<void> abandonQuickAdd(QString entryID) {
        return m_outline.abandonQuickAdd(std::move(entryID));
    }
    void setConsumedOutlineFocus(QUuid requestID) { m_outline.setConsumedOutlineFocus(requestID); }

    // Multi-entry actions: a placed "move" is queued; anything else goes as "entry.batch" after the writer.
    void batchOutline(const QList<Entry> &entries, const QString &action, const QJsonObject &extra = {}) {
        m_outline.batchOutline(entries, action, extra);
    }
    // Sends pasted text as "entry.paste" into the collection's Backlog after the writer.
    void pasteOutline(const QString &text, const QString &collectionID,
                      const std::optional<Entry> &relativeTo, bool replace) {
        m_outline.pasteOutline(text, collectionID, relativeTo, replace);
    }

    // Entry selection and actions.
    QList<Entry> outlineEntries(const QString &placement) const {
        return m_outline.outlineEntries(placement);
    }
    std::optional<Entry> selectedEntry() const { return m_outline.selectedEntry(); }
    std::optional<Entry> detailEntry() const { return m_outline.detailEntry(); }
    bool entryIsSaving(const QString &entryID) const { return m_outline.entryIsSaving(entryID); }
    void showEntryPlanning(const Entry &entry, bool markAsMilestone) {
        m_outline.showEntryPlanning(entry, markAsMilestone);
    }
    bool canMarkAsTask(const Entry &entry) const { return m_outline.canMarkAsTask(entry); }
    // Sends one core method and refreshes; failures go to errorMessage. Returns at once.
    void act(const QString &method, const QJsonObject &params) { m_outline.act(method, params); }
    // Sends an entry method with its expected revision ("entry.trash" is queued instead). Returns at once.
    void entryAction(const QString &method, const Entry &entry, const QJsonObject &extra = {}) {
        m_outline.entryAction(method, entry, extra);
    }
    // The same two for a caller that waits until the request and its refresh have ended.
    QCoro::Task<void> actAndWait(QString method, QJsonObject params) {
        return m_outline.actAndWait(std::move(method), std::move(params));
    }
    QCoro::Task<void> entryActionAndWait(QString method, Entry entry, QJsonObject extra = {}) {
        return m_outline.entryActionAndWait(std::move(method), std::move(entry), std::move(extra));
    }
    // Moves the entry one place up (negative) or down (positive) among its siblings.
    void moveBy(const Entry &entry, int direction) { m_outline.moveBy(entry, direction); }

Q_SIGNALS:
    // Snapshot and connection.
    void snapshotChanged();
    // The projects, their groups, the shown project or its collections changed: the sidebar's part of the
    // snapshot. Comes before snapshotChanged.
    void projectsAndCollectionsChanged();
    // The projected entries of one collection changed, after a snapshot or a change of the outline
    // queue; other collections hear nothing. Comes before snapshotChanged and outlineChangesChanged.
    void collectionOutlineChanged(const QString &collectionID);
    void errorMessageChanged();
    void loadingChanged();
    void connectedChanged();
    void coreStateChanged();
    void workLoadedChanged();
    // A refresh pass ended (applied, failed or discarded); for observers that count passes.
    void refreshPassEnded();

    // Navigation.
    void selectedProjectIDChanged();
    void organizationModeChanged();
    void organizationFilterChanged();
    void navigationChanged();
    void projectSwitchWaitingChanged();
    void sidebarVisibilityChanged();
    void openingTeamMemberIDChanged();

    // Sheets: one signal for all of them, and one of each sheet's own after it.
    void sheetChanged(kelm::Sheet sheet);
    void showingFeedbackChanged();
    void showingIntegrationsChanged();
    void showingConnectionsChanged();
    void showingCompanionChanged();
    void showingCodexSetupChanged();
    void showingStorageChanged();
    void showingNewProjectChanged();
    void showingProjectsChanged();
    void showingNewCollectionChanged();
    void showingTrashChanged();
    void showingTaskBatchChanged();
    void collectionForRemovalChanged();
    void stepsCollectionIDChanged();

    // Outline editor and entry actions.
    void selectedEntryIDChanged();
    void detailEntryIDChanged();
    void planningRequestChanged();
    void sessionQueueChanged();
    void sessionQueueProjectIDChanged();
    void entryDraftsChanged();
    void showScheduledOutlineChanged();
    void outlineChangesChanged();
    void outlineWriteErrorChanged();
    void outlineFocusChanged();
    // The running outline writer stopped.
    void outlineWriterFinished();

    // Brings the main window back (a Team notification was clicked); the shell connects it.
    void presentMainWindow();
    // start() has done its work; later callers of start() return at once.
    void startFinished();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class AppModelProbe; // measurements and tests reach the parts through it

    enum class StartState { NotStarted, Running, Done };

    void forwardSignals();
    QCoro::Task<void> runStart();
    void restoreKeptOutlineChanges();
    QCoro::Task<void> restoreOnceTakenOffDisk(QFuture<bool> removal);

    AppModelSettings m_settings;
    Defaults *m_defaults = nullptr;
    QString m_workspace;
    std::shared_ptr<DraftStore> m_drafts; // shared with the stores of the parts, which the model outlives
    FeedbackModel *m_feedback = nullptr;
    TeamTabs *m_conversationTabs = nullptr;
    TeamModel *m_team = nullptr;
    NoteReviewSetting *m_noteReview = nullptr;

    // Each part takes those before it; their order is the order in which they follow a snapshot.
    Sheets m_sheets;
    SnapshotStore m_store;
    OutlineEditor m_outline;
    TeamBridge m_bridge;
    Navigator m_navigator;

    StartState m_startState = StartState::NotStarted;
    AwaitableEvent m_startWaiters; // callers of start() while it runs
    // Outline changes kept by an earlier run, taken from the defaults and not yet off the disk; a quit
    // meanwhile keeps them again.
    std::optional<QJsonArray> m_keptBeingRestored;
    QFuture<bool> m_keptRemoval;
    // What was kept before this run first kept its own queue; set from then on.
    std::optional<QJsonArray> m_keptBefore;
};

} // namespace kelm
