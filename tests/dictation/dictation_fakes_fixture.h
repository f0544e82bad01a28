// Stand-ins for the recorder's surroundings: a clock moved by hand, a page the test posts messages from
// and whose calls it settles, and a host that records what the recorder hands back.
#pragma once

#include "dictation/dictation_clock.h"
#include "dictation/dictation_page.h"
#include "dictation/team_dictation.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>

#include <memory>

namespace kelm::test {

class ManualDictationClock : public DictationClock {
public:
    double uptime() const override { return m_seconds; }
    QDateTime now() const override { return m_start.addMSecs(qint64(m_seconds * 1000)); }
    std::unique_ptr<DictationTimer> after(std::chrono::milliseconds delay,
                                          std::function<void()> fired) override;
    // Moves time on and fires every timer that falls due, in order.
    void advance(std::chrono::milliseconds by);
    int pendingTimers() const { return int(m_timers->size()); }

private:
    struct Pending {
        int id;
        double due;
        std::function<void()> fired;
    };
    double m_seconds = 100;
    QDateTime m_start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    std::shared_ptr<QList<Pending>> m_timers = std::make_shared<QList<Pending>>();
    int m_next = 0;
};

// A page whose messages the test posts. Calls settle at once unless the test holds them.
class ScriptedPage : public DictationPage {
    Q_OBJECT
public:
    ScriptedPage() = default;
    ~ScriptedPage() override;

    void load(const QString &script) override { loadedScripts.append(script); }
    void start() override { ++starts; }
    QCoro::Task<QVariant> answer(const QString &sdp) override;
    QCoro::Task<QVariant> mute() override { return settleOrHold(QStringLiteral("mute")); }
    QCoro::Task<QVariant> whenConnected() override { return settleOrHold(QStringLiteral("whenConnected")); }
    QCoro::Task<QVariant> finish() override { return settleOrHold(QStringLiteral("finish")); }
    void stop() override;

    void finishLoading() { emit loaded(); }
    void post(const QVariantMap &body) { emit message(body); }
    void postType(const QString &type) { post({{QStringLiteral("type"), type}}); }
    void die() { emit terminated(); }
    bool mayCapture() const { return captureAllowed(); }

    QStringList loadedScripts;
    int starts = 0;
    QStringList answers;
    QStringList calls;
    bool stopped = false;
    QVariant finishResult;
    QMap<QString, QString> failures; // call → message it throws
    QSet<QString> held;              // calls left pending
    QMap<QString, std::shared_ptr<DictationPageCall>> pending;

private:
    QCoro::Task<QVariant> settleOrHold(const QString &name);
};

class RecordingHost : public QObject, public TeamDictationHost {
    Q_OBJECT
public:
    struct Recovery {
        QString text;
        TeamConversationTarget target;
        QString message;
    };
    void recoverDictation(const QString &text, const TeamConversationTarget &target,
                          const QString &message) override {
        recoveries.append({text, target, message});
    }
    QCoro::Task<void> finishDictation(bool sendImmediately) override {
        finishes.append(sendImmediately);
        co_return;
    }
    QCoro::Task<void> refresh() override {
        ++refreshes;
        if (onRefresh)
            onRefresh();
        co_return;
    }

    QList<Recovery> recoveries;
    QList<bool> finishes;
    int refreshes = 0;
    std::function<void()> onRefresh;
};

} // namespace kelm::test
