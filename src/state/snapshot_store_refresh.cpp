// The refresh machinery: coalesced snapshot passes, the debounced and periodic refreshes and the work
// summary loop.
#include "state/snapshot_store.h"

#include "core/core_calling.h"
#include "core/core_messages.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "platform/background_pool.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/observed_field.h"

#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace kelm {

namespace {

const QString snapshotMethod = QStringLiteral("system.snapshot");

// Dropping a large snapshot frees tens of thousands of strings; that happens on a worker thread, where
// it holds up nobody. The strings are shared with atomic counts, so the last owner may be anywhere.
void releaseOffMainThread(Snapshot &&snapshot) {
    if (snapshot.entries.size() < 1000)
        return;
    (void)QtConcurrent::run(&backgroundPool(),
                            [dropped = std::move(snapshot)]() mutable { dropped = Snapshot{}; });
}

QJsonObject snapshotParams(const std::optional<QString> &projectID) {
    QJsonObject params;
    params.insert(QString::fromUtf8("includeOrganizationWork"), false);
    params.insert(QString::fromUtf8("includeRunDetails"), false);
    if (projectID)
        params.insert(QString::fromUtf8("projectId"), *projectID);
    return params;
}

QJsonObject workSummaryParams() {
    QJsonObject params;
    params.insert(QString::fromUtf8("summary"), true);
    return params;
}

} // namespace

// Joins the callers of the next pass, and starts the loop unless it runs.
class SnapshotStore::RefreshAwaiter {
public:
    explicit RefreshAwaiter(SnapshotStore &store)
        : m_store(store)
        , m_wait(store.m_refreshWaiters.wait()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        m_wait.await_suspend(caller);
        m_store.m_refreshAgain = true;
        if (m_store.m_refreshing)
            return; // the running loop makes another pass, which serves this caller
        m_store.m_refreshing = true;
        detach(m_store.runRefreshes(), "The snapshot refresh");
    }
    // The store may be gone by now; whether it is matters to nobody here.
    void await_resume() const noexcept {}

private:
    SnapshotStore &m_store;
    AwaitableEvent::Awaiter m_wait;
};

QCoro::Task<void> SnapshotStore::refresh() {
    co_await RefreshAwaiter(*this);
}

QCoro::Task<void> SnapshotStore::runRefreshes() {
    const QPointer<SnapshotStore> self(this);
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    // However the loop ends, a throw included, no caller is left waiting and the next refresh starts a
    // loop again. A store that went away resumed its callers itself.
    const auto ended = qScopeGuard([self] {
        if (!self)
            return;
        self->m_refreshing = false;
        self->m_passWaiters.notify();
        self->m_refreshWaiters.notify();
    });
    for (;;) {
        m_refreshAgain = false;
        m_passWaiters.takeWaiters(m_refreshWaiters);
        const std::optional<QString> requested = m_selectedProjectID;
        const qint64 generation = m_localWriteGeneration;
        const QJsonObject params = snapshotParams(requested);

        std::optional<Snapshot> fetched;
        qsizetype replyBytes = 0;
        std::optional<QString> failure;
        try {
            const QByteArray bytes = co_await client->call(snapshotMethod, params);
            replyBytes = bytes.size();
            Snapshot decoded = co_await decodeCoreResponse<Snapshot>(bytes);
            fetched.emplace(std::move(decoded));
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!self)
            co_return;

        if (failure) {
            if (!m_workspaceOpened) {
                // Nothing to show but why: the detail screen says it, in place of an empty workspace.
                reportCoreFailure(*failure, false);
                if (!self)
                    co_return;
                setConnected(false);
                setLoading(false);
            } else if (m_selectedProjectID == requested) {
                setConnected(false);
                setLoading(false);
                // A core that is gone is told once, by its end, which always follows.
                if (!m_coreEnded && *failure != core_messages::unavailable())
                    setErrorMessage(*failure);
            }
            m_passWaiters.notify();
        } else if (m_selectedProjectID != requested || m_localWriteGeneration != generation) {
            // Fetched for a selection or an outline that has moved on: the next pass serves these callers
            // too.
            m_refreshAgain = true;
        } else {
            apply(std::move(*fetched), replyBytes);
            m_passWaiters.notify();
        }
        if (!self)
            co_return;
        emit refreshPassEnded();
        if (!self || !m_refreshAgain)
            co_return;
    }
}

void SnapshotStore::apply(Snapshot next, qsizetype replyBytes) {
    // The work part and velocity come from the work summary and are carried from snapshot to snapshot.
    next.work.queued = m_snapshot.work.queued;
    next.work.summary = m_snapshot.work.summary;
    next.work.runs = m_snapshot.work.runs;
    next.work.steps = m_snapshot.work.steps;
    next.work.groups = m_snapshot.work.groups;
    next.velocity = m_snapshot.velocity;

    emit entriesReplacing(m_snapshot.entries, next.entries);
    publish(next);
    releaseOffMainThread(std::move(next));

    m_snapshotCacheable = replyBytes <= cacheableReplyBytes;
    const bool opening = !m_workspaceOpened;
    m_workspaceOpened = true;
    setSelectedProjectID(m_snapshot.projectId);
    emit snapshotApplied();
    setConnected(true);
    if (opening)
        emit coreStateChanged();
    setLoading(false);
    rememberProject();
    scheduleWorkRefresh();
}

void SnapshotStore::rememberProject() {
    const std::optional<QString> projectID = m_snapshot.projectId;
    if (!projectID) {
        m_defaults.remove(selectedProjectKey());
        return;
    }
    if (m_defaults.string(selectedProjectKey()) != projectID)
        m_defaults.setValue(selectedProjectKey(), *projectID);
}

void SnapshotStore::scheduleRefresh() {
    m_refreshTimer.start(); // restarting moves the moment on
}

void SnapshotStore::periodicTimerFired() {
    if (!m_periodicActive)
        return;
    // A core that failed one fetch (it timed out, or answered with an error) may answer the next: asking
    // again is what brings it back. One that has ended answers nothing again.
    if (!m_connected && m_coreEnded) {
        m_periodicTimer.start();
        return;
    }
    detach(
        [](QPointer<SnapshotStore> self) -> QCoro::Task<void> {
            co_await self->refresh();
            if (self && self->m_periodicActive)
                self->m_periodicTimer.start();
        }(this),
        "The periodic refresh");
}

// ----- Work summary -------------------------------------------------------------------------------------

void SnapshotStore::scheduleWorkRefresh() {
    if (m_stopped)
        return;
    m_workAgain = true;
    if (m_workLoopRunning)
        return; // the running loop fetches once more
    m_workLoopRunning = true;
    m_workCancelled = false;
    m_workAgain = false;
    m_workTimer.start();
}

void SnapshotStore::workTimerFired() {
    if (m_workCancelled) {
        m_workLoopRunning = false;
        return;
    }
    detach(fetchWorkSummary(), "The work summary fetch");
}

QCoro::Task<void> SnapshotStore::fetchWorkSummary() {
    const QPointer<SnapshotStore> self(this);
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    // The loop ends here, a throw included, unless this fetch hands it on to the timer.
    auto ended = qScopeGuard([self] {
        if (self)
            self->m_workLoopRunning = false;
    });
    const QJsonObject params = workSummaryParams();
    std::optional<WorkSummaryReply> reply;
    std::optional<QString> failure;
    try {
        WorkSummaryReply fetched =
            co_await callAndDecode<WorkSummaryReply>(*client, "system.workSnapshot", params);
        reply.emplace(std::move(fetched));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        if (!m_coreEnded) // its end was said when it came
            setErrorMessage(*failure);
    } else {
        // The entries stay as they are: their version does not move.
        m_snapshot.work = std::move(reply->work);
        m_snapshot.velocity = std::move(reply->velocity);
        emit snapshotChanged();
        if (!self)
            co_return;
        assignObserved(*this, m_workLoaded, true, &SnapshotStore::workLoadedChanged);
    }
    if (self && m_workAgain && !m_workCancelled) {
        m_workAgain = false;
        ended.dismiss();
        m_workTimer.start();
    }
}

} // namespace kelm
