// A scripted core for tests of the application state: replies per method, delays, failures, calls held
// until the test releases them, and the client's callbacks fired from another thread like the real one.
#pragma once

#include "core/core_calling.h"
#include "platform/awaitable_event.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace kelm::test {

struct FakeReply {
    QByteArray result;
    std::optional<QString> error; // thrown as CoreRefusal, the core's own error reply
    std::chrono::milliseconds delay{0};
    bool held = false; // waits for release()

    static FakeReply ok(QByteArray result) { return FakeReply{std::move(result)}; }
    static FakeReply failure(QString message) { return FakeReply{{}, std::move(message)}; }
};

class FakeCore : public QObject, public DesktopCoreCalling {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const QJsonObject &params)>;
    struct Call {
        QString method;
        QJsonObject params;
    };

    FakeCore();
    ~FakeCore() override;

    // The answer to every later call of `method`.
    void on(const QString &method, Handler handler);
    void reply(const QString &method, FakeReply reply);
    // Every later call of `method` waits until the test releases it.
    void hold(const QString &method, bool held = true);
    // Every later call of any method waits until the test releases it.
    void holdEverything(bool held = true) { m_holdingEverything = held; }

    const QList<Call> &calls() const { return m_calls; }
    int count(const QString &method) const;
    QList<QJsonObject> paramsOf(const QString &method) const;
    int heldCount() const { return int(m_held.size()); }
    // Lets the oldest held call answer; returns false when none is held.
    bool releaseNext();
    // Fails every call still held, and every one held from now on, as the real client fails the calls
    // still waiting when it goes away.
    void abandonHeldCalls();
    // abandonHeldCalls() of every scripted core there is. Run once a test has ended (test_main.cpp): a
    // core still there by then is kept by the coroutines of its held calls, which hold it in turn, and
    // only failing those calls lets them all go.
    static void abandonAllHeldCalls();
    bool stopped() const { return m_stopped; }

    // Fire the installed callbacks from a thread of their own, as the client's queue does.
    void emitChange();
    void emitTeamChange();
    void emitExit(const QString &message);

    QCoro::Task<QByteArray> call(QString method, QJsonObject params = {}) override;
    void setOnChange(Callback callback) override;
    void setOnTeamChange(Callback callback) override;
    void setOnExit(ExitCallback callback) override;
    void stop() override { m_stopped = true; }

signals:
    void released(int id);
    void called(const QString &method);

private:
    void fromOtherThread(const std::function<void()> &work);

    QMap<QString, Handler> m_handlers;
    QSet<QString> m_heldMethods;
    QList<Call> m_calls;
    QList<int> m_held;
    QSet<int> m_releasedIDs;
    AwaitableEvent m_releases; // held calls check for their release
    bool m_abandoned = false;
    bool m_holdingEverything = false;
    int m_nextID = 0;
    bool m_stopped = false;

    std::mutex m_callbackMutex;
    Callback m_onChange;
    Callback m_onTeamChange;
    ExitCallback m_onExit;
};

} // namespace kelm::test
