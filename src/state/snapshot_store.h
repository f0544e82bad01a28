// The snapshot the window shows and what keeps it fresh: coalesced refresh passes, the debounced and the
// periodic refresh, the work summary loop, the connection state, the project whose snapshot is wanted and
// the snapshots of the projects left most recently.
#pragma once

#include "model/snapshot.h"
#include "platform/awaitable_event.h"
#include "state/project_cache.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kelm {

class Defaults;
class DesktopCoreCalling;

class SnapshotStore final : public QObject {
    Q_OBJECT
public:
    // Replies of at most this many bytes may go into the project cache.
    static constexpr qsizetype cacheableReplyBytes = 8'000'000;

    struct Timings {
        std::chrono::milliseconds changeDebounce{150};
        std::chrono::milliseconds workSummaryDelay{300};
        std::chrono::milliseconds periodicRefresh{30000};
    };

    SnapshotStore(std::shared_ptr<DesktopCoreCalling> client, Defaults &defaults, Timings timings,
                  QObject *parent = nullptr);
    ~SnapshotStore() override;

    // The snapshot shown before the first refresh.
    static Snapshot emptySnapshot();

    DesktopCoreCalling &client() const { return *m_client; }
    const std::shared_ptr<DesktopCoreCalling> &sharedClient() const { return m_client; }

    // ----- Life cycle -------------------------------------------------------------------------------
    // Follows the client's change, Team change and exit events.
    void installClientCallbacks();
    // Starts the periodic refresh unless stopped.
    void startPeriodicRefresh();
    // Stops the timers and the work loop, then the client.
    void stop();
    bool stopped() const { return m_stopped; }
    // The project saved by the last applied snapshot.
    std::optional<QString> savedProjectID() const;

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
    void setSnapshot(Snapshot snapshot);
    // Replaces the entries alone: the outline writer's merge of an entry the core returned.
    void replaceEntries(QList<Entry> entries);
    // Replaces the entry at `index` alone, in place unless the list is shared.
    void replaceEntry(qsizetype index, Entry entry);
    // Changes whenever the entries may have; equal values promise equal entries.
    quint64 entriesVersion() const { return m_entriesVersion; }
    // Raised by every local write of entries: a snapshot fetched across one is fetched again.
    qint64 localWriteGeneration() const { return m_localWriteGeneration; }
    void noteLocalWrite() { ++m_localWriteGeneration; }

    bool loading() const { return m_loading; }
    bool connected() const { return m_connected; }
    // A snapshot has been shown in this run: the workspace opened.
    bool workspaceOpened() const { return m_workspaceOpened; }
    // The core is on its way: nothing shown yet and nothing failed.
    bool coreStarting() const { return !m_workspaceOpened && !m_connected && !m_coreFailure && !m_coreEnded; }
    // The core ended by itself in this run; it is not started again.
    bool coreEnded() const { return m_coreEnded; }
    // Why the core ended, or why the workspace could not be opened; kept after the alert is closed.
    const std::optional<QString> &coreFailure() const { return m_coreFailure; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);

    // ----- Project ----------------------------------------------------------------------------------
    // The project whose snapshot is wanted; each applied snapshot sets it to its own.
    std::optional<QString> selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(std::optional<QString> id);
    // The snapshot's own project, or none.
    std::optional<Project> project() const;
    // True while a selected project's snapshot has not arrived yet.
    bool projectLoading() const;
    // Whether the snapshot's project list has `id`.
    bool listsProject(const QString &id) const;
    QString selectedProjectName() const;

    // Caches the shown snapshot, selects the project and shows its cached snapshot if there is one.
    void showProject(const QString &id);
    const QMap<QString, Snapshot> &projectCache() const { return m_projectCache.entries(); }
    const QStringList &projectCacheOrder() const { return m_projectCache.order(); }
    bool snapshotCacheable() const { return m_snapshotCacheable; }

signals:
    void snapshotChanged();
    // The projects, their groups, the shown project or its collections changed; comes before
    // snapshotChanged.
    void projectsAndCollectionsChanged();
    void loadingChanged();
    void connectedChanged();
    // coreStarting, coreEnded or coreFailure changed.
    void coreStateChanged();
    void errorMessageChanged();
    void workLoadedChanged();
    void selectedProjectIDChanged();
    // A refresh pass ended (applied, failed or discarded); for observers that count passes.
    void refreshPassEnded();

    // An applied snapshot is about to replace `from` with `to`.
    void entriesReplacing(const QList<Entry> &from, const QList<Entry> &to);
    // An applied snapshot is shown and its project selected; the rest of the state follows it now,
    // before the connection is marked live.
    void snapshotApplied();
    // The core went away; comes before the connection is marked lost.
    void coreExited();
    // The core reported a change of Team data.
    void teamChangeReported();

private:
    // The defaults key of the project shown last, read at start and written as projects change.
    static QString selectedProjectKey() { return QStringLiteral("selectedProject"); }
    friend class AppModelProbe; // the bench times the apply alone

    class RefreshAwaiter;

    QCoro::Task<void> runRefreshes();
    void apply(Snapshot next, qsizetype replyBytes);
    // Replaces the snapshot and announces it, with the narrow signal first when its lists changed.
    void publish(Snapshot &next);
    void rememberProject();
    void setConnected(bool connected);
    // The core could not serve the workspace: before it opened, the message is the screen's to show, not
    // an alert's; after, the alert's.
    void reportCoreFailure(const QString &message, bool ended);
    void setLoading(bool loading);
    void periodicTimerFired();
    void scheduleWorkRefresh();
    void workTimerFired();
    QCoro::Task<void> fetchWorkSummary();

    std::shared_ptr<DesktopCoreCalling> m_client;
    Defaults &m_defaults;

    Snapshot m_snapshot;
    quint64 m_entriesVersion = 0;
    qint64 m_localWriteGeneration = 0;
    std::optional<QString> m_selectedProjectID;
    std::optional<QString> m_errorMessage;
    bool m_loading = true;
    bool m_connected = false;
    bool m_workspaceOpened = false;
    bool m_coreEnded = false;
    std::optional<QString> m_coreFailure;
    ProjectCache m_projectCache;
    bool m_snapshotCacheable = false; // the shown snapshot came in a reply small enough to cache

    QTimer m_refreshTimer; // the debounced refresh
    bool m_refreshing = false;
    bool m_refreshAgain = false;     // a caller came during the running pass
    AwaitableEvent m_refreshWaiters; // callers that came since the running pass began
    AwaitableEvent m_passWaiters;    // callers the running pass serves

    QTimer m_periodicTimer;
    bool m_periodicActive = false; // started and not stopped

    QTimer m_workTimer;             // the work loop's wait
    bool m_workLoopRunning = false; // waiting or fetching
    bool m_workAgain = false;       // a snapshot came during the cycle: fetch once more
    bool m_workCancelled = false;   // the loop ends at its next step
    bool m_workLoaded = false;

    bool m_stopped = false;
};

} // namespace kelm
