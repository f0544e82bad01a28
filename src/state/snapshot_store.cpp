/*
 * Holds the shown snapshot, the connection state and the wanted project, and announces their
 * changes. The client's callbacks are queued to the main thread, where a change starts the
 * debounced refresh and an exit records the core's end. Whole snapshots pass through publish(),
 * which swaps the new one in and raises the entries version before it emits; writes of entries
 * alone skip the list comparison. Selecting a project can show its cached snapshot at once, while
 * the selection itself tells the next refresh what to fetch.
 */
#include "state/snapshot_store.h"

#include "core/core_calling.h"
#include "outline/outline_change.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/observed_field.h"
#include "state/record_equality.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace kelm {

namespace {

// Runs `work` on the main thread later, unless the store is gone by then. Safe to call from any thread:
// the guard is only read on the main thread.
void onMainThread(const QPointer<SnapshotStore> &store, std::function<void(SnapshotStore &)> work) {
    // Posted to the application object because the store may be in deletion on the main thread
    // while another thread calls this. Queued even from the main thread, so `work` does not run
    // inside the client's callback.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store, work = std::move(work)] {
            if (store)
                work(*store);
        },
        Qt::QueuedConnection);
}

// What the sidebar lists: the projects, their groups, the shown project and its collections.
bool sameLists(const Snapshot &a, const Snapshot &b) {
    // Presence is compared first, so both lists exist when they are dereferenced. A missing group
    // list and an empty one count as different.
    const bool sameGroups =
        a.projectGroups.has_value() == b.projectGroups.has_value() &&
        (!a.projectGroups || sameList(*a.projectGroups, *b.projectGroups, sameProjectGroup));
    return sameGroups && a.projectId == b.projectId && sameList(a.projects, b.projects, sameProject) &&
           sameList(a.collections, b.collections, sameCollection);
}

} // namespace

bool SnapshotStore::listsProject(const QString &id) const {
    return std::any_of(m_snapshot.projects.cbegin(), m_snapshot.projects.cend(),
                       [&](const Project &project) { return project.id == id; });
}

Snapshot SnapshotStore::emptySnapshot() {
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

SnapshotStore::SnapshotStore(std::shared_ptr<DesktopCoreCalling> client, Defaults &defaults, Timings timings,
                             QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_defaults(defaults)
    , m_snapshot(emptySnapshot()) {
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(timings.changeDebounce);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { detach(refresh(), "The debounced refresh"); });
    // Single shot, because periodicTimerFired() starts it again only after its refresh has ended.
    // With the default interval the next one begins 30 seconds after that end, so slow refreshes
    // do not pile up.
    m_periodicTimer.setSingleShot(true);
    m_periodicTimer.setInterval(timings.periodicRefresh);
    connect(&m_periodicTimer, &QTimer::timeout, this, &SnapshotStore::periodicTimerFired);
    m_workTimer.setSingleShot(true);
    m_workTimer.setInterval(timings.workSummaryDelay);
    connect(&m_workTimer, &QTimer::timeout, this, &SnapshotStore::workTimerFired);
}

// Callers still suspended in refresh() go on (and find the store gone); its events see to that.
SnapshotStore::~SnapshotStore() = default;

// ----- Life cycle ---------------------------------------------------------------------------------------

void SnapshotStore::installClientCallbacks() {
    // The client is shared and can outlive the store, so its callbacks hold a weak pointer only.
    const QPointer<SnapshotStore> self(this);
    m_client->setOnChange(
        [self] { onMainThread(self, [](SnapshotStore &store) { store.scheduleRefresh(); }); });
    m_client->setOnTeamChange(
        [self] { onMainThread(self, [](SnapshotStore &store) { emit store.teamChangeReported(); }); });
    m_client->setOnExit([self](const QString &message) {
        onMainThread(self, [message](SnapshotStore &store) {
            // A receiver of coreExited may delete the store, so it is checked before the store is
            // used again.
            const QPointer<SnapshotStore> guard(&store);
            emit store.coreExited();
            if (!guard)
                return;
            store.setConnected(false);
            store.reportCoreFailure(message, true);
        });
    });
}

void SnapshotStore::startPeriodicRefresh() {
    if (m_stopped)
        return;
    m_periodicActive = true;
    m_periodicTimer.start();
}

void SnapshotStore::stop() {
    // Set before the client stops, so that failures caused by stopping raise no alert and
    // scheduleWorkRefresh() starts no new loop.
    m_stopped = true;
    m_periodicActive = false;
    m_periodicTimer.stop();
    m_refreshTimer.stop();
    m_workCancelled = true;
    // A waiting loop must be ended here, since its timer will not fire to clear the flag. During a
    // fetch the timer is inactive, and fetchWorkSummary() clears the flag itself when it returns.
    if (m_workTimer.isActive()) {
        m_workTimer.stop();
        m_workLoopRunning = false;
    }
    m_client->stop();
}

std::optional<QString> SnapshotStore::savedProjectID() const {
    return m_defaults.string(selectedProjectKey());
}

// ----- Snapshot and connection --------------------------------------------------------------------------

void SnapshotStore::publish(Snapshot &next) {
    // Compared before the swap, which leaves the old snapshot in `next`; apply() then hands that
    // one to a worker thread for release.
    const bool listsChanged = !sameLists(m_snapshot, next);
    std::swap(m_snapshot, next);
    // Raised before the signals, so that a receiver comparing versions already sees the new one.
    ++m_entriesVersion;
    if (listsChanged)
        emit projectsAndCollectionsChanged();
    emit snapshotChanged();
}

void SnapshotStore::setSnapshot(Snapshot snapshot) {
    publish(snapshot);
}

void SnapshotStore::replaceEntries(QList<Entry> entries) {
    m_snapshot.entries = std::move(entries);
    ++m_entriesVersion;
    emit snapshotChanged();
}

void SnapshotStore::replaceEntry(qsizetype index, Entry entry) {
    OutlineChange::replaceInPlace(m_snapshot.entries, index, std::move(entry));
    ++m_entriesVersion;
    emit snapshotChanged();
}

void SnapshotStore::setErrorMessage(std::optional<QString> message) {
    // Once the application has stopped its core (it is quitting), the core's end and the calls it fails
    // are no error to tell anyone about.
    if (m_stopped && message)
        return;
    assignObserved(*this, m_errorMessage, std::move(message), &SnapshotStore::errorMessageChanged);
}

void SnapshotStore::setConnected(bool connected) {
    assignObserved(*this, m_connected, connected, &SnapshotStore::connectedChanged);
}

void SnapshotStore::reportCoreFailure(const QString &message, bool ended) {
    const QPointer<SnapshotStore> self(this);
    // True when the core's end is news or no cause is stored yet. A first failed fetch emits and a
    // second does not; an exit after them emits again, because it sets m_coreEnded, though the
    // first message stays.
    const bool changed = m_coreEnded != (m_coreEnded || ended) || !m_coreFailure;
    m_coreEnded = m_coreEnded || ended;
    // The first cause stays: calls failing after the end only repeat it.
    if (!m_coreFailure)
        m_coreFailure = message;
    if (changed)
        emit coreStateChanged();
    if (self && m_workspaceOpened && ended)
        setErrorMessage(message);
}

void SnapshotStore::setLoading(bool loading) {
    assignObserved(*this, m_loading, loading, &SnapshotStore::loadingChanged);
}

// ----- Project ------------------------------------------------------------------------------------------

void SnapshotStore::setSelectedProjectID(std::optional<QString> id) {
    assignObserved(*this, m_selectedProjectID, std::move(id), &SnapshotStore::selectedProjectIDChanged);
}

std::optional<Project> SnapshotStore::project() const {
    if (!m_snapshot.projectId)
        return std::nullopt;
    for (const Project &project : m_snapshot.projects) {
        if (project.id == *m_snapshot.projectId)
            return project;
    }
    return std::nullopt;
}

bool SnapshotStore::projectLoading() const {
    if (!m_selectedProjectID)
        return false;
    // Also true when the snapshot has no project at all, since an empty optional differs from a
    // set one.
    return m_snapshot.projectId != m_selectedProjectID;
}

QString SnapshotStore::selectedProjectName() const {
    if (m_selectedProjectID) {
        for (const Project &project : m_snapshot.projects) {
            if (project.id == *m_selectedProjectID)
                return project.name;
        }
    }
    return QStringLiteral("project");
}

void SnapshotStore::showProject(const QString &id) {
    const std::optional<QString> shown = m_snapshot.projectId;
    // Stored only when leaving for another project, and only if apply() found the reply small
    // enough.
    if (shown && m_snapshotCacheable && *shown != id)
        m_projectCache.store(*shown, m_snapshot);

    setSelectedProjectID(id);

    if (m_snapshot.projectId == id)
        return;
    const Snapshot *cached = m_projectCache.find(id);
    // Without a usable cached snapshot the old one stays on show, and projectLoading() is true
    // until a refresh brings the selected project.
    if (!cached || !listsProject(id))
        return;
    // Entries and collections come from the cache, but the parts below are taken from the snapshot
    // shown until now, which is newer. Otherwise a project deleted since the caching would come
    // back into the list.
    Snapshot restored = *cached;
    restored.projects = m_snapshot.projects;
    restored.projectGroups = m_snapshot.projectGroups;
    restored.work = m_snapshot.work;
    restored.velocity = m_snapshot.velocity;
    restored.agentAccess = m_snapshot.agentAccess;
    setSnapshot(std::move(restored));
}

} // namespace kelm
