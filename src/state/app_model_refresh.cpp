// The refresh machinery: coalesced snapshot passes, the debounced and periodic refreshes and the work
// summary loop.
#include "state/app_model.h"

#include "model/decode_core_response.h"
#include "state/navigation.h"
#include "core/core_calling.h"
#include "dictation/team_dictation.h"
#include "core/failure_text.h"
#include "platform/defaults.h"
#include "team/model/team_model.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace kelm {

namespace {

// Dropping a large snapshot frees tens of thousands of strings; that happens on a worker thread, where
// it holds up nobody. The strings are shared with atomic counts, so the last owner may be anywhere.
void releaseOffMainThread(Snapshot &&snapshot) {
    // Below 1000 entries nothing is moved out, so the caller's object still owns the data and
    // frees it on the current thread: 999 entries stay, 1000 go to the worker.
    if (snapshot.entries.size() < 1000)
        return;
    (void)QtConcurrent::run([dropped = std::move(snapshot)]() mutable { dropped = Snapshot{}; });
}

} // namespace

// Suspends a caller of refresh() until a pass that began after its call has been dealt with. Any
// number of callers share one running loop and are collected in m_refreshWaiters.
class AppModel::RefreshAwaiter {
public:
    explicit RefreshAwaiter(AppModel &model)
        : m_model(model) {}

    // Suspends even while a pass is running, because that pass may have asked for its data before
    // the caller's latest change.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        // The handle must be in the list before runRefreshes() is called, since that coroutine
        // runs straight on to its first co_await and takes the list on the way.
        m_model.m_refreshWaiters.append(caller);
        m_model.m_refreshAgain = true;
        if (m_model.m_refreshing)
            return; // the running loop makes another pass, which serves this caller
        m_model.m_refreshing = true;
        m_model.runRefreshes(); // runs on by itself; its handle is not kept
    }
    void await_resume() const noexcept {}

private:
    AppModel &m_model;
};

QCoro::Task<void> AppModel::refresh() {
    co_await RefreshAwaiter(*this);
}

// Posting to the application object instead of the model lets the callers wake even after the
// model is destroyed. A caller therefore has to check its own QPointer after co_await refresh(),
// as saveDictatedNote does.
void AppModel::resumeWaiters(const QList<std::coroutine_handle<>> &waiters) {
    // Posted, oldest first, so that no caller runs inside the loop that served it.
    for (const std::coroutine_handle<> waiter : waiters)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

// One loop serves all callers of refresh(). It repeats while m_refreshAgain is set, and
// m_refreshing keeps a second loop from starting.
QCoro::Task<void> AppModel::runRefreshes() {
    const QPointer<AppModel> self(this);
    // A shared copy keeps the client alive across the awaits, whatever happens to the model
    // meanwhile.
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    for (;;) {
        // Cleared before the fetch: a refresh() that arrives during the awaits sets it again and
        // joins the emptied list, so it gets a pass of its own.
        m_refreshAgain = false;
        const QList<std::coroutine_handle<>> waiters = std::exchange(m_refreshWaiters, {});
        // The selection and the outline generation are noted before the first await and compared
        // afterwards, to tell whether the reply still fits.
        const std::optional<QString> requested = m_selectedProjectID;
        const qint64 generation = m_outlineMutationGeneration;

        // Built member by member: GCC 12 miscompiles brace lists of pairs inside coroutines.
        QJsonObject params;
        params.insert(QString::fromUtf8("includeOrganizationWork"), false);
        params.insert(QString::fromUtf8("includeRunDetails"), false);
        if (requested)
            params.insert(QString::fromUtf8("projectId"), *requested);

        std::optional<Snapshot> fetched;
        qsizetype replyBytes = 0;
        std::optional<QString> failure;
        // A reply that can't be decoded is handled like a failed call, so both show as a lost
        // connection.
        try {
            const QByteArray bytes = co_await client->call(QString::fromUtf8("system.snapshot"), params);
            replyBytes = bytes.size();
            fetched.emplace(co_await decodeCoreResponse<Snapshot>(bytes));
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!self) {
            resumeWaiters(waiters);
            co_return;
        }

        if (failure) {
            // A failure for a project that is no longer selected is not reported, but its callers
            // are still resumed.
            if (m_selectedProjectID == requested) {
                assign(m_connected, false, &AppModel::connectedChanged);
                assign(m_loading, false, &AppModel::loadingChanged);
                setErrorMessage(*failure);
            }
            resumeWaiters(waiters);
        } else if (m_selectedProjectID != requested || m_outlineMutationGeneration != generation) {
            // Fetched for a selection or an outline that has moved on: fetch again for its callers.
            m_refreshWaiters = waiters + m_refreshWaiters;
            m_refreshAgain = true;
        } else {
            applySnapshot(std::move(*fetched), replyBytes);
            resumeWaiters(waiters);
        }
        // Slots run by the signals above may delete the model, so it is tested again before going
        // on.
        if (!self)
            co_return;
        emit refreshPassEnded();
        if (!self)
            co_return;
        // Nothing suspends between this test and clearing m_refreshing, so no request can slip in
        // between and be left without a loop.
        if (!m_refreshAgain) {
            m_refreshing = false;
            co_return;
        }
    }
}

void AppModel::applySnapshot(Snapshot next, qsizetype replyBytes) {
    // The work part and velocity come from the work summary and are carried from snapshot to snapshot.
    next.work.queued = m_snapshot.work.queued;
    next.work.summary = m_snapshot.work.summary;
    next.work.runs = m_snapshot.work.runs;
    next.work.steps = m_snapshot.work.steps;
    next.work.groups = m_snapshot.work.groups;
    next.velocity = m_snapshot.velocity;

    // Needs the old and the new entries side by side, so it has to come before the swap.
    rebaseNoteDrafts(m_snapshot.entries, next.entries);
    // After the swap the local variable holds the old snapshot, which the next line lets go of.
    std::swap(m_snapshot, next);
    releaseOffMainThread(std::move(next));
    emit snapshotChanged();

    m_outlineRevisionsNeedRefresh = false;
    m_snapshotCacheable = replyBytes <= cacheableReplyBytes;
    reconcileWorkNavigation();
    repairOrganizationNavigation();
    if (!m_snapshot.agentAccess)
        m_team->dictation().cancel();
    // The project named in the reply becomes the selection, even when the request named none.
    const std::optional<QString> projectID = m_snapshot.projectId;
    setSelectedProjectID(projectID);
    m_team->selectProject(projectID);
    m_team->scheduleRefresh();
    assign(m_connected, true, &AppModel::connectedChanged);
    assign(m_loading, false, &AppModel::loadingChanged);

    // The setting is written only when it differs, and removed when the snapshot has no project.
    if (projectID) {
        if (m_defaults->string(QString::fromUtf8("selectedProject")) != projectID)
            m_defaults->setValue(QString::fromUtf8("selectedProject"), *projectID);
    } else {
        m_defaults->remove(QString::fromUtf8("selectedProject"));
    }
    repairCollectionNavigation();
    // The work part was only carried over and may be out of date, so each applied snapshot asks
    // for a new summary.
    scheduleWorkRefresh();
}

// Falls back to all projects when the one shown is no longer listed: "orgTeam:p7" becomes
// "orgTeam:all" once p7 is missing from the snapshot.
void AppModel::repairOrganizationNavigation() {
    const QString current = section();
    if (!m_navigation || (current != QLatin1String("orgTeam") && current != QLatin1String("orgWork")))
        return;
    const std::optional<QString> project = navigation::detail(m_navigation);
    if (!project || *project == QLatin1String("all"))
        return;
    const bool listed = std::any_of(m_snapshot.projects.cbegin(), m_snapshot.projects.cend(),
                                    [&](const Project &candidate) { return candidate.id == *project; });
    if (!listed)
        setNavigation(current + QString::fromUtf8(":all"));
}

void AppModel::repairCollectionNavigation() {
    if (!m_navigation) {
        setNavigation(firstCollectionNavigation());
        return;
    }
    // Pages that show no collection are left as they are.
    const std::optional<QString> id = collectionID();
    if (!id)
        return;
    const bool present = std::any_of(m_snapshot.collections.cbegin(), m_snapshot.collections.cend(),
                                     [&](const Collection &collection) { return collection.id == *id; });
    if (!present)
        setNavigation(firstCollectionNavigation());
}

void AppModel::scheduleRefresh() {
    m_refreshTimer.start(); // restarting moves the moment on
}

void AppModel::periodicTimerFired() {
    if (!m_periodicActive)
        return;
    // While disconnected the timer is only wound up again, without a request.
    if (!m_connected) {
        m_periodicTimer.start();
        return;
    }
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension. The timer
    // restarts after the refresh ends, so periodic refreshes don't overlap.
    [](QPointer<AppModel> self) -> QCoro::Task<void> {
        co_await self->refresh();
        if (self && self->m_periodicActive)
            self->m_periodicTimer.start();
    }(this);
}

void AppModel::scheduleWorkRefresh() {
    if (m_stopped)
        return;
    // Set before the test so that a running loop sees the request. When no loop runs it is cleared
    // again below, because the timer started here already covers it.
    m_workAgain = true;
    if (m_workLoopRunning)
        return; // the running loop fetches once more
    m_workLoopRunning = true;
    m_workCancelled = false;
    m_workAgain = false;
    m_workTimer.start();
}

void AppModel::workTimerFired() {
    // Clearing the running flag here lets a later scheduleWorkRefresh() start a new loop.
    if (m_workCancelled) {
        m_workLoopRunning = false;
        return;
    }
    fetchWorkSummary();
}

QCoro::Task<void> AppModel::fetchWorkSummary() {
    const QPointer<AppModel> self(this);
    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    std::optional<WorkSummaryReply> reply;
    std::optional<QString> failure;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("summary"), true);
        reply.emplace(co_await callAndDecode<WorkSummaryReply>(*client, "system.workSnapshot", params));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // A failure leaves the previous work and velocity in place and m_workLoaded unchanged.
    if (failure) {
        setErrorMessage(*failure);
    } else {
        m_snapshot.work = std::move(reply->work);
        m_snapshot.velocity = std::move(reply->velocity);
        emit snapshotChanged();
        assign(m_workLoaded, true, &AppModel::workLoadedChanged);
    }
    // Reached after success and failure alike, so a request made during the fetch is honoured even
    // if that fetch failed.
    if (m_workAgain && !m_workCancelled) {
        m_workAgain = false;
        m_workTimer.start();
    } else {
        m_workLoopRunning = false;
    }
}

} // namespace kelm
