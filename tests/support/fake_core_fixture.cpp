/*
 * Plays a scripted core on the main thread: each call is recorded, answered by the handler stored
 * for its method, and then optionally parked, delayed or turned into an error. Parked calls share
 * one event and a set of released ids, so releasing or abandoning changes that state first and
 * then wakes them to check it. Client callbacks take another path, running on a short-lived thread
 * under a mutex. Two function-level registries, filled and emptied by the constructor and
 * destructor, track live cores and their answer counts.
 */
#include "fake_core_fixture.h"

#include "core/core_error.h"
#include "quiet_core.h"

#include <qcoro/qcorotimer.h>

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <memory>
#include <thread>

namespace kelm::test {

namespace {

// Every scripted core there is; they live on the main thread.
QSet<FakeCore *> &liveCores() {
    static QSet<FakeCore *> cores;
    return cores;
}

// How many calls each core has answered, shared with the calls, which may end after their core.
QHash<const FakeCore *, std::shared_ptr<int>> &answeredCounts() {
    static QHash<const FakeCore *, std::shared_ptr<int>> counts;
    return counts;
}

CoreError abandoned() {
    return CoreError(QStringLiteral("The scripted core went away before the call was released."));
}

} // namespace

FakeCore::FakeCore() {
    liveCores().insert(this);
    answeredCounts().insert(this, std::make_shared<int>(0));
    const QByteArray emptyMembers = R"({"members":[]})";
    reply(QStringLiteral("team.list"), FakeReply::ok(emptyMembers));
    reply(QStringLiteral("team.overview"), FakeReply::ok(emptyMembers));
}

// Held calls still waiting are resumed by m_releases and fail.
FakeCore::~FakeCore() {
    liveCores().remove(this);
    answeredCounts().remove(this);
}

// The core must still be alive: once its destructor has removed the entry, the lookup yields a
// null pointer.
int answeredCalls(const FakeCore &core) {
    return *answeredCounts().value(&core);
}

void FakeCore::abandonHeldCalls() {
    // Set before the notification, since a woken call that finds neither its id nor this flag goes
    // back to waiting.
    m_abandoned = true;
    m_releases.notify();
}

void FakeCore::abandonAllHeldCalls() {
    // Iterates over a copy because failing calls can let a core go, and its destructor edits the
    // live set.
    const QSet<FakeCore *> cores = liveCores();
    for (FakeCore *core : cores)
        core->abandonHeldCalls();
}

void FakeCore::on(const QString &method, Handler handler) {
    m_handlers.insert(method, std::move(handler));
}

void FakeCore::reply(const QString &method, FakeReply reply) {
    on(method, [reply](const QJsonObject &) { return reply; });
}

// Lifting a hold affects later calls only; those already parked still need a release.
void FakeCore::hold(const QString &method, bool held) {
    if (held)
        m_heldMethods.insert(method);
    else
        m_heldMethods.remove(method);
}

int FakeCore::count(const QString &method) const {
    return int(std::count_if(m_calls.cbegin(), m_calls.cend(),
                             [&](const Call &call) { return call.method == method; }));
}

QList<QJsonObject> FakeCore::paramsOf(const QString &method) const {
    QList<QJsonObject> params;
    for (const Call &call : m_calls) {
        if (call.method == method)
            params.append(call.params);
    }
    return params;
}

bool FakeCore::releaseNext() {
    if (m_held.isEmpty())
        return false;
    const int id = m_held.takeFirst();
    m_releasedIDs.insert(id);
    // Wakes every parked call, not just one. With ids 1 and 2 held, the first release adds 1 to
    // the set, so call 1 leaves its loop and call 2 waits again.
    m_releases.notify();
    emit released(id);
    return true;
}

QCoro::Task<QByteArray> FakeCore::call(QString method, QJsonObject params) {
    m_calls.append({method, params});
    // Counted before the caller resumes, however the call ends.
    const auto answered = qScopeGuard([count = answeredCounts().value(this)] { ++*count; });
    emit called(method);
    const auto handler = m_handlers.constFind(method);
    // The answer is settled before any wait, so scripting a new reply does not alter a call
    // already held.
    FakeReply reply =
        handler != m_handlers.constEnd()
            ? (*handler)(params)
            : FakeReply::failure(
                  QString::fromUtf8("The local core does not know the method \"%1\".").arg(method));
    if (reply.held || m_heldMethods.contains(method) || m_holdingEverything) {
        const int id = ++m_nextID;
        m_held.append(id);
        while (!m_releasedIDs.contains(id)) {
            if (m_abandoned)
                throw abandoned();
            const bool notified = co_await m_releases.wait();
            if (!notified)
                throw abandoned(); // and `this` with it
        }
    }
    // From here on only the coroutine's own data is read, so the core may be destroyed during the
    // delay.
    if (reply.delay.count() > 0)
        co_await QCoro::sleepFor(reply.delay);
    // Tests for presence, so even an empty message refuses the call.
    if (reply.error)
        throw CoreRefusal(*reply.error);
    co_return reply.result;
}

void FakeCore::setOnChange(Callback callback) {
    std::lock_guard lock(m_callbackMutex);
    m_onChange = std::move(callback);
}

void FakeCore::setOnTeamChange(Callback callback) {
    std::lock_guard lock(m_callbackMutex);
    m_onTeamChange = std::move(callback);
}

void FakeCore::setOnExit(ExitCallback callback) {
    std::lock_guard lock(m_callbackMutex);
    m_onExit = std::move(callback);
}

// Returns only after the work has finished. The mutex stays locked meanwhile, so a callback must
// neither install another callback nor wait for the calling thread.
void FakeCore::fromOtherThread(const std::function<void()> &work) {
    std::thread thread([this, work] {
        std::lock_guard lock(m_callbackMutex);
        work();
    });
    thread.join();
}

void FakeCore::emitChange() {
    fromOtherThread([this] {
        if (m_onChange)
            m_onChange();
    });
}

void FakeCore::emitTeamChange() {
    fromOtherThread([this] {
        if (m_onTeamChange)
            m_onTeamChange();
    });
}

void FakeCore::emitExit(const QString &message) {
    fromOtherThread([this, message] {
        if (m_onExit)
            m_onExit(message);
    });
}

} // namespace kelm::test
