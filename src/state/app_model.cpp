#include "state/app_model.h"

#include "state/navigation.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/development_context.h"
#include "dictation/team_dictation.h"
#include "knowledge/knowledge_model.h"
#include "platform/bundle_paths.h"
#include "platform/defaults.h"
#include "services/feedback_model.h"
#include "services/team_notifications.h"
#include "team/model/team_tabs.h"
#include "team/model/team_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace kelm {

namespace {

const QString selectedProjectKey = QStringLiteral("selectedProject");

QString workspaceSuffix(const AppModelSettings &settings) {
    if (settings.workspace)
        return *settings.workspace;
    return DevelopmentContext::current().workspaceSuffix(QStringLiteral("normal"));
}

// Runs `work` on the main thread later, unless the model is gone by then. Safe to call from any thread:
// the guard is only read on the main thread.
void onMainThread(const QPointer<AppModel> &model, std::function<void(AppModel &)> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, work = std::move(work)] {
            if (model)
                work(*model);
        },
        Qt::QueuedConnection);
}

} // namespace

Snapshot AppModel::emptySnapshot() {
    Snapshot snapshot;
    snapshot.agentAccess = true;
    snapshot.mcp.stdioEnabled = true;
    snapshot.mcp.httpEnabled = false;
    snapshot.mcp.http.host = QStringLiteral("127.0.0.1");
    snapshot.mcp.http.port = 37375;
    snapshot.mcpHttp.running = false;
    snapshot.seq = 0;
    return snapshot;
}

AppModel::AppModel(std::shared_ptr<DesktopCoreCalling> client, TeamTabs *conversationTabs,
                   AppModelSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_defaults(m_settings.defaults ? m_settings.defaults : &Defaults::standard())
    , m_workspace(workspaceSuffix(m_settings))
    , m_snapshot(emptySnapshot())
    , m_organizationTeamDestination(QStringLiteral("orgTeam:all"))
    , m_sidebarVisibility(*m_defaults, m_workspace)
    , m_navigationRequest(QUuid::createUuid()) {
    std::shared_ptr<FeedbackSubmitting> feedbackClient = m_settings.feedbackClient;
    if (!feedbackClient)
        feedbackClient = std::make_shared<FeedbackClient>(FeedbackClient::defaultEndpoint());
    m_feedback =
        new FeedbackModel(FeedbackApp::make(QStringLiteral("corvanta-kelm"), QStringLiteral("Corvanta Kelm"),
                                            BundlePaths::current().info()),
                          std::move(feedbackClient), {}, this);

    m_conversationTabs = conversationTabs ? conversationTabs : new TeamTabs(*m_defaults, m_workspace, this);
    m_client = std::move(client);
    m_team = new TeamModel(m_client, nullptr, this);
    m_team->setRefreshDelay(m_settings.teamRefreshDelay);
    installTeamCallbacks();

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(m_settings.changeDebounce);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
    m_periodicTimer.setSingleShot(true);
    m_periodicTimer.setInterval(m_settings.periodicRefresh);
    connect(&m_periodicTimer, &QTimer::timeout, this, &AppModel::periodicTimerFired);
    m_workTimer.setSingleShot(true);
    m_workTimer.setInterval(m_settings.workSummaryDelay);
    connect(&m_workTimer, &QTimer::timeout, this, &AppModel::workTimerFired);
}

AppModel::~AppModel() {
    // Callers still suspended in refresh() go on (and find the model gone); none is left hanging.
    resumeWaiters(std::exchange(m_refreshWaiters, {}));
}

void AppModel::installTeamCallbacks() {
    const QPointer<AppModel> self(this);
    m_team->conversationOpened = [self](const QString &memberID, const TeamState &state) {
        if (self)
            self->recordConversationTab(memberID, state, true, false);
    };
    m_team->draftEdited = [self](const TeamConversationKey &key) {
        if (self)
            self->conversationTabs().keep(key.tabID());
    };
    m_team->conversationUpdated = [self](const QString &memberID, const TeamState &state) {
        if (self)
            self->recordConversationTab(memberID, state, false, false);
    };
    m_team->overviewUpdated = [self] {
        if (!self)
            return;
        self->team().notifications().update(self->team().overviewMembers(), self->snapshot().projects,
                                            [self](const QUrl &link) {
                                                if (!self)
                                                    return;
                                                if (self->presentMainWindow)
                                                    self->presentMainWindow();
                                                self->openTeamSession(link.toString(), false, nullptr);
                                            });
    };
    m_team->receiveNote = [self](const QString &text, const TeamNoteTarget &target, bool review) {
        if (self)
            self->appendDictatedNote(text, target, review);
    };
    m_team->saveNote = [self](TeamNoteTarget target) -> QCoro::Task<bool> {
        if (!self)
            throw CoreError(QString::fromUtf8("The note editor is no longer available."));
        co_return co_await self->saveDictatedNote(std::move(target));
    };
}

void AppModel::installClientCallbacks() {
    const QPointer<AppModel> self(this);
    m_client->setOnChange([self] { onMainThread(self, [](AppModel &model) { model.scheduleRefresh(); }); });
    m_client->setOnTeamChange(
        [self] { onMainThread(self, [](AppModel &model) { model.team().scheduleRefresh(); }); });
    m_client->setOnExit([self](const QString &message) {
        onMainThread(self, [message](AppModel &model) {
            model.team().dictation().cancel();
            model.assign(model.m_connected, false, &AppModel::connectedChanged);
            model.setErrorMessage(message);
        });
    });
}

QCoro::Task<void> AppModel::start() {
    switch (m_startState) {
    case StartState::Done:
        co_return;
    case StartState::Running:
        // A second start task joins the first instead of running everything (and a second timer) again.
        co_await qCoro(this, &AppModel::startFinished);
        co_return;
    case StartState::NotStarted:
        break;
    }
    m_startState = StartState::Running;
    co_await runStart();
}

QCoro::Task<void> AppModel::runStart() {
    const QPointer<AppModel> self(this);
    const std::optional<QString> savedProject = m_defaults->string(selectedProjectKey);
    installClientCallbacks();

    co_await refresh();
    if (!self)
        co_return;

    if (savedProject && m_selectedProjectID != savedProject) {
        const bool listed = std::any_of(m_snapshot.projects.cbegin(), m_snapshot.projects.cend(),
                                        [&](const Project &project) { return project.id == *savedProject; });
        if (listed)
            switchProject(*savedProject);
    }
    if (const std::optional<TeamTab> tab = m_conversationTabs->active()) {
        if (const std::optional<QUrl> url = tab->url())
            openTeamSession(url->toString(), false, nullptr);
    }
    if (!m_stopped) {
        m_periodicActive = true;
        m_periodicTimer.start();
    }
    m_startState = StartState::Done;
    emit startFinished();
}

void AppModel::stop() {
    cancelEntryPlanning();
    m_team->dictation().cancel();
    m_stopped = true;
    m_periodicActive = false;
    m_periodicTimer.stop();
    m_refreshTimer.stop();
    m_workCancelled = true;
    if (m_workTimer.isActive()) {
        m_workTimer.stop();
        m_workLoopRunning = false;
    }
    m_client->stop();
}

void AppModel::setSnapshot(Snapshot snapshot) {
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

void AppModel::setErrorMessage(std::optional<QString> message) {
    assign(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

std::optional<Project> AppModel::project() const {
    if (!m_snapshot.projectId)
        return std::nullopt;
    for (const Project &project : m_snapshot.projects) {
        if (project.id == *m_snapshot.projectId)
            return project;
    }
    return std::nullopt;
}

bool AppModel::projectLoading() const {
    if (!m_selectedProjectID)
        return false;
    return m_snapshot.projectId != m_selectedProjectID;
}

KnowledgeModel &AppModel::knowledge() {
    if (!m_knowledge)
        m_knowledge = new KnowledgeModel(*m_team, this);
    return *m_knowledge;
}

void AppModel::setOrganizationMode(bool on) {
    assign(m_organizationMode, on, &AppModel::organizationModeChanged);
}

void AppModel::setOrganizationFilter(TeamOverviewFilter filter) {
    assign(m_organizationFilter, filter, &AppModel::organizationFilterChanged);
}

void AppModel::setOpeningTeamMemberID(std::optional<QString> memberID) {
    assign(m_openingTeamMemberID, std::move(memberID), &AppModel::openingTeamMemberIDChanged);
}

QUuid AppModel::renewNavigationRequest() {
    m_navigationRequest = QUuid::createUuid();
    return m_navigationRequest;
}

void AppModel::setShowingFeedback(bool on) {
    assign(m_showingFeedback, on, &AppModel::showingFeedbackChanged);
}
void AppModel::setShowingIntegrations(bool on) {
    assign(m_showingIntegrations, on, &AppModel::showingIntegrationsChanged);
}
void AppModel::setShowingConnections(bool on) {
    assign(m_showingConnections, on, &AppModel::showingConnectionsChanged);
}
void AppModel::setShowingCompanion(bool on) {
    assign(m_showingCompanion, on, &AppModel::showingCompanionChanged);
}
void AppModel::setShowingCodexSetup(bool on) {
    assign(m_showingCodexSetup, on, &AppModel::showingCodexSetupChanged);
}
void AppModel::setShowingStorage(bool on) {
    assign(m_showingStorage, on, &AppModel::showingStorageChanged);
}
void AppModel::setShowingNewProject(bool on) {
    assign(m_showingNewProject, on, &AppModel::showingNewProjectChanged);
}
void AppModel::setShowingProjects(bool on) {
    assign(m_showingProjects, on, &AppModel::showingProjectsChanged);
}
void AppModel::setShowingNewCollection(bool on) {
    assign(m_showingNewCollection, on, &AppModel::showingNewCollectionChanged);
}
void AppModel::setShowingTrash(bool on) {
    assign(m_showingTrash, on, &AppModel::showingTrashChanged);
}
void AppModel::setCollectionForRemoval(std::optional<Collection> collection) {
    // Collections have no equality of their own: every assignment is announced.
    m_collectionForRemoval = std::move(collection);
    emit collectionForRemovalChanged();
}

} // namespace kelm
