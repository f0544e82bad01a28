// A scripted core for tests of the application state: replies per method, delays, failures, calls held
// until the test releases them, and the client's callbacks fired from another thread like the real one.
#pragma once

#include "core/core_calling.h"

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
    std::optional<QString> error; // thrown as CoreError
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

    // The answer to every later call of `method`.
    void on(const QString &method, Handler handler);
    void reply(const QString &method, FakeReply reply);
    // Every later call of `method` waits until the test releases it.
    void hold(const QString &method, bool held = true);

    const QList<Call> &calls() const { return m_calls; }
    int count(const QString &method) const;
    QList<QJsonObject> paramsOf(const QString &method) const;
    int heldCount() const { return int(m_held.size()); }
    // Lets the oldest held call answer; returns false when none is held.
    bool releaseNext();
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
    int m_nextID = 0;
    bool m_stopped = false;

    std::mutex m_callbackMutex;
    Callback m_onChange;
    Callback m_onTeamChange;
    ExitCallback m_onExit;
};

} // namespace kelm::test
