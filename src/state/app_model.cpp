#include "state/app_model.h"

#include "platform/log_areas.h"

#include "core/core_calling.h"
#include "core/development_context.h"
#include "dictation/team_dictation.h"
#include "model/conversation_link.h"
#include "outline/outline_change_record.h"
#include "platform/background_pool.h"
#include "platform/bundle_paths.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/draft_store.h"
#include "platform/later_turn.h"
#include "services/feedback/feedback_client.h"
#include "services/feedback/feedback_model.h"
#include "state/entry_draft_store.h"
#include "state/navigation.h"
#include "state/session_queue.h"
#include "team/model/team_draft_store.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "ui/markdown/team_link_actions.h"
#include "ui/markdown/team_markdown_saved_heights.h"
#include "ui/sheets/sheet_drafts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace kelm {

namespace {

QString workspaceSuffix(const AppModelSettings &settings) {
    if (settings.workspace)
        return *settings.workspace;
    return DevelopmentContext::current().workspaceSuffix(QStringLiteral("normal"));
}

Defaults &defaultsOf(const AppModelSettings &settings) {
    return settings.defaults ? *settings.defaults : Defaults::standard();
}

QString savedHeightsPath(const Defaults &defaults) {
    return QFileInfo(defaults.filePath()).dir().filePath(QStringLiteral("text-heights.json"));
}

SnapshotStore::Timings timingsOf(const AppModelSettings &settings) {
    return {settings.changeDebounce, settings.workSummaryDelay, settings.periodicRefresh};
}

FeedbackModel *makeFeedback(const AppModelSettings &settings, QObject *parent) {
    std::shared_ptr<FeedbackSubmitting> client = settings.feedbackClient;
    if (!client)
        client = std::make_shared<FeedbackClient>(FeedbackClient::defaultEndpoint());
    return new FeedbackModel(FeedbackApp::make(QStringLiteral("corvanta-kelm"),
                                               QStringLiteral("Corvanta Kelm"),
                                               BundlePaths::current().info()),
                             std::move(client), {}, parent);
}

TeamModel *makeTeam(std::shared_ptr<DesktopCoreCalling> client, const AppModelSettings &settings,
                    QObject *parent) {
    auto *team = new TeamModel(std::move(client), nullptr, parent);
    team->setRefreshDelay(settings.teamRefreshDelay);
    return team;
}

} // namespace

AppModel::AppModel(std::shared_ptr<DesktopCoreCalling> client, TeamTabs *conversationTabs,
                   AppModelSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_defaults(&defaultsOf(m_settings))
    , m_workspace(workspaceSuffix(m_settings))
    , m_drafts(std::make_shared<DraftStore>(DraftStore::pathBeside(*m_defaults), m_workspace))
    , m_feedback(makeFeedback(m_settings, this))
    , m_conversationTabs(conversationTabs ? conversationTabs : new TeamTabs(*m_defaults, m_workspace, this))
    , m_team(makeTeam(client, m_settings, this))
    , m_store(client, *m_defaults, timingsOf(m_settings))
    , m_outline(
          m_store, *m_team,
          [this] { return isSignalConnected(QMetaMethod::fromSignal(&AppModel::collectionOutlineChanged)); })
    , m_bridge(m_store, m_outline, *m_team, *m_conversationTabs)
    , m_navigator(m_store, m_outline, m_bridge, *m_team, *m_defaults, m_workspace) {
    forwardSignals();
    m_bridge.rememberKnowledgeSpace(*m_defaults, QStringLiteral("knowledge.space.") + m_workspace);
    // Where the owner was in a long reply is where it opens after a restart too, at once: the reply's
    // heights are kept beside the defaults.
    m_team->scrollPositions().keepIn(*m_defaults, QStringLiteral("team.places.") + m_workspace);
    TeamMarkdownSavedHeights::attach(savedHeightsPath(*m_defaults));
    // Owned by the Team model whose drafts it keeps.
    new TeamDraftStore(*m_team, m_drafts, *m_defaults, m_team);
    // Likewise an entry's title and notes typed and not saved, owned by the editor that holds them.
    new EntryDraftStore(m_outline, m_drafts, *m_defaults, &m_outline);
    // Every sheet's typed text goes to the same store. What an earlier version kept of open sheets in the
    // shared defaults was known by a guessed identity no sheet declares: it is not offered, and not left
    // readable by others either.
    SheetDrafts::attach(m_drafts);
    m_defaults->remove(QStringLiteral("sheet.drafts.") + m_workspace);
    // What was typed for a project that is gone has nowhere to come back to.
    connect(this, &AppModel::snapshotChanged, this, &AppModel::expireDraftsOfGoneProjects);
    // A damaged drafts file or a full disk is said once, where other failures are.
    m_drafts->sayTrouble(this, [this](const QString &message) { setErrorMessage(message); });
    // A clicked Team notification brings the window back at that conversation.
    connect(&m_bridge, &TeamBridge::conversationLinkActivated, this, [this](const QString &link) {
        const QPointer<AppModel> self(this);
        emit presentMainWindow();
        if (self)
            m_navigator.openTeamSession(link, false, nullptr);
    });
    // Links shown by views that have no model of their own (Company Docs, replies in the dock) open here.
    TeamLinkActions::setApplicationOpener(this, [this](const QString &link) { openKelmLink(link); });
}

// The parts go before the Team model they hold on to; callers waiting on any of them are resumed later
// and find them gone.
AppModel::~AppModel() {
    m_keptRemoval.waitForFinished(); // its job reads the defaults, which may go with the model
    m_drafts->sayTrouble(nullptr, {});
    SheetDrafts::detach(m_drafts.get());
    TeamMarkdownSavedHeights::detach(savedHeightsPath(*m_defaults));
}

void AppModel::forwardSignals() {
    const auto forward = [this](auto *part, auto signal, auto own) { connect(part, signal, this, own); };
    forward(&m_store, &SnapshotStore::snapshotChanged, &AppModel::snapshotChanged);
    forward(&m_store, &SnapshotStore::projectsAndCollectionsChanged,
            &AppModel::projectsAndCollectionsChanged);
    forward(&m_store, &SnapshotStore::errorMessageChanged, &AppModel::errorMessageChanged);
    forward(&m_store, &SnapshotStore::loadingChanged, &AppModel::loadingChanged);
    forward(&m_store, &SnapshotStore::connectedChanged, &AppModel::connectedChanged);
    forward(&m_store, &SnapshotStore::coreStateChanged, &AppModel::coreStateChanged);
    forward(&m_store, &SnapshotStore::workLoadedChanged, &AppModel::workLoadedChanged);
    forward(&m_store, &SnapshotStore::refreshPassEnded, &AppModel::refreshPassEnded);
    forward(&m_store, &SnapshotStore::selectedProjectIDChanged, &AppModel::selectedProjectIDChanged);

    forward(&m_navigator, &Navigator::organizationModeChanged, &AppModel::organizationModeChanged);
    forward(&m_navigator, &Navigator::organizationFilterChanged, &AppModel::organizationFilterChanged);
    forward(&m_navigator, &Navigator::navigationChanged, &AppModel::navigationChanged);
    forward(&m_navigator, &Navigator::switchWaitingChanged, &AppModel::projectSwitchWaitingChanged);
    forward(&m_navigator, &Navigator::sidebarVisibilityChanged, &AppModel::sidebarVisibilityChanged);
    forward(&m_navigator, &Navigator::openingTeamMemberIDChanged, &AppModel::openingTeamMemberIDChanged);

    connect(&m_sheets, &Sheets::sheetChanged, this, [this](Sheet sheet) {
        const QPointer<AppModel> self(this);
        emit sheetChanged(sheet);
        if (self)
            emit(this->*sheetSignal(sheet))();
    });
    forward(&m_sheets, &Sheets::collectionForRemovalChanged, &AppModel::collectionForRemovalChanged);
    forward(&m_sheets, &Sheets::stepsCollectionIDChanged, &AppModel::stepsCollectionIDChanged);

    forward(&m_outline, &OutlineEditor::collectionOutlineChanged, &AppModel::collectionOutlineChanged);
    forward(&m_outline, &OutlineEditor::selectedEntryIDChanged, &AppModel::selectedEntryIDChanged);
    forward(&m_outline, &OutlineEditor::detailEntryIDChanged, &AppModel::detailEntryIDChanged);
    forward(&m_outline, &OutlineEditor::planningRequestChanged, &AppModel::planningRequestChanged);
    forward(&m_outline, &OutlineEditor::sessionQueueChanged, &AppModel::sessionQueueChanged);
    forward(&m_outline, &OutlineEditor::sessionQueueProjectIDChanged,
            &AppModel::sessionQueueProjectIDChanged);
    forward(&m_outline, &OutlineEditor::entryDraftsChanged, &AppModel::entryDraftsChanged);
    forward(&m_outline, &OutlineEditor::showScheduledOutlineChanged, &AppModel::showScheduledOutlineChanged);
    forward(&m_outline, &OutlineEditor::outlineChangesChanged, &AppModel::outlineChangesChanged);
    forward(&m_outline, &OutlineEditor::outlineWriteErrorChanged, &AppModel::outlineWriteErrorChanged);
    forward(&m_outline, &OutlineEditor::outlineFocusChanged, &AppModel::outlineFocusChanged);
    forward(&m_outline, &OutlineEditor::outlineWriterFinished, &AppModel::outlineWriterFinished);
}

void AppModel::connectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&AppModel::collectionOutlineChanged))
        m_outline.observationStarted();
}

void (AppModel::*AppModel::sheetSignal(Sheet sheet))() {
    switch (sheet) {
    case Sheet::Feedback:
        return &AppModel::showingFeedbackChanged;
    case Sheet::Integrations:
        return &AppModel::showingIntegrationsChanged;
    case Sheet::Connections:
        return &AppModel::showingConnectionsChanged;
    case Sheet::Companion:
        return &AppModel::showingCompanionChanged;
    case Sheet::CodexSetup:
        return &AppModel::showingCodexSetupChanged;
    case Sheet::Storage:
        return &AppModel::showingStorageChanged;
    case Sheet::NewProject:
        return &AppModel::showingNewProjectChanged;
    case Sheet::Projects:
        return &AppModel::showingProjectsChanged;
    case Sheet::NewCollection:
        return &AppModel::showingNewCollectionChanged;
    case Sheet::Trash:
        return &AppModel::showingTrashChanged;
    case Sheet::TaskBatch:
        return &AppModel::showingTaskBatchChanged;
    }
    Q_UNREACHABLE();
}

// Setters that take optional values stay out of line: inlined into views, GCC 12 with the sanitizers
// warns falsely about moving a disengaged optional.

void AppModel::setErrorMessage(std::optional<QString> message) {
    m_store.setErrorMessage(std::move(message));
}

void AppModel::closeConversationTab(const QString &id) {
    const std::optional<QString> member = m_team->memberId();
    // Only the conversation on screen moves the window on; closing any other tab leaves the screen alone.
    if (section() != QStringLiteral("team") || !member || navigation() != navigation::team(*member)) {
        m_conversationTabs->close(id);
        return;
    }
    const QString shown = *member + QLatin1Char('/') + m_team->conversationId().value_or(QString());
    const std::optional<TeamTab> next = m_conversationTabs->close(id);
    if (id != shown)
        return;
    if (next) {
        if (const std::optional<QString> link = conversationLink(next->memberID, next->conversationID)) {
            m_navigator.openTeamSession(*link, false, nullptr);
            return;
        }
    }
    setNavigation(organizationMode() ? QStringLiteral("orgTeam:all") : QStringLiteral("team:all"));
}

void AppModel::setNavigation(std::optional<QString> value) {
    m_navigator.setNavigation(std::move(value));
}

void AppModel::setStepsCollectionID(std::optional<QString> id) {
    m_sheets.setStepsCollectionID(std::move(id));
}

void AppModel::setSelectedProjectID(std::optional<QString> id) {
    m_store.setSelectedProjectID(std::move(id));
}

void AppModel::setOpeningTeamMemberID(std::optional<QString> memberID) {
    m_navigator.setOpeningTeamMemberID(std::move(memberID));
}

void AppModel::setCollectionForRemoval(std::optional<Collection> collection) {
    m_sheets.setCollectionForRemoval(std::move(collection));
}

void AppModel::setSelectedEntryID(std::optional<QString> id) {
    m_outline.setSelectedEntryID(std::move(id));
}

void AppModel::setDetailEntryID(std::optional<QString> id) {
    m_outline.setDetailEntryID(std::move(id));
}

void AppModel::setPlanningRequest(std::optional<EntryPlanningRequest> request) {
    m_outline.setPlanningRequest(std::move(request));
}

void AppModel::setSessionQueueProjectID(std::optional<QString> id) {
    m_outline.setSessionQueueProjectID(std::move(id));
}

void AppModel::queueForSession(const Entry &entry) {
    const SessionQueueOutcome outcome =
        SessionQueueOutcome::of(snapshot(), sessionQueue(), sessionQueueProjectID(), entry);
    switch (outcome.kind) {
    case SessionQueueOutcome::Kind::ignored:
        return;
    case SessionQueueOutcome::Kind::otherProject:
    case SessionQueueOutcome::Kind::hasHistory:
        setErrorMessage(outcome.refusal);
        return;
    case SessionQueueOutcome::Kind::added:
        break;
    }
    QList<Entry> queue = sessionQueue();
    queue.append(entry);
    setSessionQueueProjectID(outcome.projectID);
    setSessionQueue(std::move(queue));
}

// ----- Life cycle ---------------------------------------------------------------------------------------

QCoro::Task<void> AppModel::start() {
    switch (m_startState) {
    case StartState::Done:
        co_return;
    case StartState::Running:
        // A second start task joins the first instead of running everything (and a second timer) again.
        // Whether the model is still there matters not: nothing is left to do.
        co_await m_startWaiters.wait();
        co_return;
    case StartState::NotStarted:
        break;
    }
    m_startState = StartState::Running;
    co_await runStart();
}

QCoro::Task<void> AppModel::runStart() {
    const QPointer<AppModel> self(this);
    // A start stopped by a throw (its caller hears of it) lets the next call start again, and those
    // waiting for it go on.
    auto failed = qScopeGuard([self] {
        if (!self)
            return;
        self->m_startState = StartState::NotStarted;
        self->m_startWaiters.notify();
    });
    const std::optional<QString> savedProject = m_store.savedProjectID();
    m_store.installClientCallbacks();

    co_await m_store.refresh();
    if (!self)
        co_return;

    if (savedProject && selectedProjectID() != savedProject && m_store.listsProject(*savedProject))
        m_navigator.switchProject(*savedProject);
    restoreKeptOutlineChanges();
    if (const std::optional<TeamTab> tab = m_conversationTabs->active()) {
        if (const std::optional<QString> link = conversationLink(tab->memberID, tab->conversationID))
            m_navigator.openTeamSession(*link, false, nullptr);
    }
    m_store.startPeriodicRefresh();
    failed.dismiss();
    m_startState = StartState::Done;
    m_startWaiters.notify(); // they go on from the event loop, after the signal
    emit startFinished();
}

bool AppModel::keepOutlineChangesForNextStart() {
    m_outline.commitInlineDrafts();
    if (m_outline.outlineChanges().isEmpty())
        return true;
    if (!m_store.coreEnded())
        return false;
    return keepOutlineChanges();
}

void AppModel::expireDraftsOfGoneProjects() {
    // The sheets whose draft is kept for a project, by the project's id.
    static const QStringList kinds = {QStringLiteral("new collection"),
                                      QStringLiteral("new build"),
                                      QStringLiteral("new build from baseline"),
                                      QStringLiteral("task batch"),
                                      QStringLiteral("new member"),
                                      QStringLiteral("new chief of staff"),
                                      QStringLiteral("project name"),
                                      QStringLiteral("new connection")};
    QSet<QString> projects;
    for (const Project &project : snapshot().projects)
        projects.insert(project.id);
    const QString sheet = QString::fromLatin1(SheetDrafts::kind);
    for (const QString &id : m_drafts->ids(sheet)) {
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        const QString project = id.mid(slash + 1);
        if (slash > 0 && !project.isEmpty() && kinds.contains(id.left(slash)) && !projects.contains(project))
            m_drafts->drop(sheet, id);
    }
}

std::optional<QJsonArray> AppModel::keptOutlineChanges() const {
    const std::optional<QJsonObject> kept =
        m_drafts->draft(QString::fromLatin1(keptOutlineChangesKind), keptOutlineChangesID());
    const std::optional<QJsonArray> older = m_defaults->array(keptOutlineChangesKey());
    if (!kept && !older)
        return std::nullopt;
    QJsonArray changes = older.value_or(QJsonArray());
    for (const QJsonValue &record : kept.value_or(QJsonObject()).value(QStringLiteral("changes")).toArray())
        changes.append(record);
    return changes;
}

bool AppModel::keepOutlineChanges() {
    m_outline.commitInlineDrafts();
    if (m_outline.outlineChanges().isEmpty() && !m_keptBeingRestored)
        return true;
    // Titles typed and not yet written are what a person typed: kept where their other drafts are, not
    // in the shared defaults.
    if (!m_keptBefore)
        m_keptBefore = keptOutlineChanges().value_or(QJsonArray());
    QJsonArray kept = *m_keptBefore;
    for (const QJsonValue &record : m_keptBeingRestored.value_or(QJsonArray()))
        kept.append(record);
    for (const QJsonValue &record : outlineChangeRecords(m_outline.outlineChanges()))
        kept.append(record);
    m_drafts->keep(QString::fromLatin1(keptOutlineChangesKind), keptOutlineChangesID(),
                   QJsonObject{{QStringLiteral("changes"), kept}});
    // On disk before the quit goes on: the process may be gone right after.
    if (!m_drafts->flush())
        return false;
    if (m_defaults->contains(keptOutlineChangesKey())) {
        m_defaults->remove(keptOutlineChangesKey());
        m_defaults->flush();
    }
    return true;
}

void AppModel::forgetKeptOutlineChanges() {
    if (!m_keptBefore)
        return;
    const QJsonArray before = *std::exchange(m_keptBefore, std::nullopt);
    if (before.isEmpty())
        m_drafts->drop(QString::fromLatin1(keptOutlineChangesKind), keptOutlineChangesID());
    else
        m_drafts->keep(QString::fromLatin1(keptOutlineChangesKind), keptOutlineChangesID(),
                       QJsonObject{{QStringLiteral("changes"), before}});
}

void AppModel::restoreKeptOutlineChanges() {
    if (!m_store.workspaceOpened())
        return;
    const std::optional<QJsonArray> kept = keptOutlineChanges();
    if (!kept)
        return;
    // Taken once, and sent to the core only once they are off the disk: a crash before that finds them
    // there at the next start, but none after it, however soon, writes them twice.
    m_keptBeingRestored = *kept;
    m_drafts->drop(QString::fromLatin1(keptOutlineChangesKind), keptOutlineChangesID());
    m_defaults->remove(keptOutlineChangesKey());
    Defaults *defaults = m_defaults;
    std::shared_ptr<DraftStore> drafts = m_drafts;
    m_keptRemoval = QtConcurrent::run(&backgroundPool(), [defaults, drafts] {
        const bool fromDrafts = drafts->flush();
        return defaults->flush() && fromDrafts;
    });
    detach(restoreOnceTakenOffDisk(m_keptRemoval), "Restoring the kept outline changes");
}

QCoro::Task<void> AppModel::restoreOnceTakenOffDisk(QFuture<bool> removal) {
    const QPointer<AppModel> self(this);
    QCoro::Task<bool> waiting = inALaterTurn(std::move(removal));
    const bool removed = co_await std::move(waiting);
    if (!self || !m_keptBeingRestored)
        co_return;
    if (!removed)
        qCWarning(logOutline, "the kept outline changes could not be removed from the defaults");
    const QJsonArray kept = *std::exchange(m_keptBeingRestored, std::nullopt);
    m_outline.restoreKeptChanges(
        outlineChangesFromRecords(kept, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
}

void AppModel::stop() {
    m_outline.cancelEntryPlanning();
    m_team->dictation().cancel();
    m_store.stop();
}

} // namespace kelm
