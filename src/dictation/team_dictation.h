// The single dictation recorder of the Team area. It never touches audio itself: a hidden page captures
// the microphone and makes the transcription connection's offer, the core answers through the target
// conversation's dictation record, and at the end the core returns the final text. The recorder owns the
// state machine, the core requests, the time-outs and the recovery of partial text after a failure.
#pragma once

#include "dictation/dictation_clock.h"
#include "dictation/dictation_page.h"
#include "model/team_conversation_target.h"
#include "model/team_state_parts.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace kelm {

class CoreCalling;

// A finished recording's transcript, trimmed, and whether all of it arrived.
struct TeamDictationResult {
    QString text;
    bool complete = false;

    bool operator==(const TeamDictationResult &) const = default;
};

// Where a recording hands its text back: the Team model. Held weakly by the recorder.
class TeamDictationHost {
public:
    virtual ~TeamDictationHost() = default;
    // The text received before a failure, already trimmed and cut to the recorder's limit.
    virtual void recoverDictation(const QString &text, const TeamConversationTarget &target,
                                  const QString &message) = 0;
    // The recording limit elapsed while listening: ends it as "stop and edit" does.
    virtual QCoro::Task<void> finishDictation(bool sendImmediately) = 0;
    // Reloads what the Team area shows, the core's dictation record of the recording included.
    virtual QCoro::Task<void> refresh() = 0;
};

class TeamDictation : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Connecting, Listening, Finishing };
    Q_ENUM(Phase)

    // Longest transcript kept, in user-perceived characters.
    static constexpr qsizetype recoveredTextLimit = 90000;
    static constexpr qsizetype levelCount = 40;
    static constexpr std::chrono::seconds connectionLimit{35};
    static constexpr std::chrono::seconds recordingLimit{600};

    // Returns the final target, or nothing to keep the one given to begin().
    using TargetResolver = std::function<QCoro::Task<std::optional<TeamConversationTarget>>()>;
    // Prepares the microphone and returns the page script; throws with a message for the owner.
    using MediaPreparation = std::function<QCoro::Task<QString>()>;

    explicit TeamDictation(std::shared_ptr<CoreCalling> client, QObject *parent = nullptr);
    ~TeamDictation() override;

    // Set-up, before the first recording.
    void setPageFactory(DictationPageFactory factory) { m_pageFactory = std::move(factory); }
    // A preparation of one's own pre-loads `preload` (nothing when absent).
    void setMediaPreparation(MediaPreparation prepare, std::optional<QString> preload);
    void setClock(std::shared_ptr<DictationClock> clock) { m_clock = std::move(clock); }

    Phase phase() const { return m_phase; }
    // The 40 latest input levels, oldest first, each in 0…1.
    const QList<double> &levels() const { return m_levels; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    DictationPage *page() const { return m_page; }
    const DictationClock &clock() const { return *m_clock; }
    QString connectionLabel() const { return m_connectionLabel; }
    std::optional<QString> error() const { return m_error; }
    void setError(std::optional<QString> error);
    std::optional<QString> id() const { return m_id; }
    bool serverStarted() const { return m_serverStarted; }
    // What the current (or last) recording is for; kept after it ends, replaced by the next begin().
    const std::optional<TeamConversationTarget> &target() const { return m_target; }
    void setTarget(std::optional<TeamConversationTarget> target);
    const QString &transcript() const { return m_transcript; }
    const QHash<QString, double> &startupTimings() const { return m_startupTimings; }
    const QHash<QString, double> &finishTimings() const { return m_finishTimings; }

    // Starts a recording from idle; ignored otherwise. `window` closing cancels it.
    virtual void begin(TeamDictationHost *host, const TeamConversationTarget &target, QWindow *window,
                       TargetResolver resolveTarget);
    // Ends listening: the final trimmed text and whether it is complete, or nothing to hand over.
    virtual QCoro::Task<std::optional<TeamDictationResult>> finish();
    // The core's record of the dictation of the target conversation.
    virtual void update(const std::optional<TeamDictationState> &state);
    // Ends an active recording with `message`; received text goes back to the host, else into error().
    virtual void fail(const QString &message, const std::optional<QString> &fallback);
    // Discards the current recording in any phase; the core is told when its side was started.
    virtual void cancel();
    // Loads a page ahead of the next recording when idle and none is loaded.
    void prewarmMedia();

signals:
    void phaseChanged();
    void levelsChanged();
    void startedAtChanged();
    void pageChanged();
    void connectionLabelChanged();
    void errorChanged();
    void targetChanged();

protected:
    // For test recorders that drive the flow themselves.
    void setPhase(Phase phase);
    void setRecording(std::optional<QString> id, bool serverStarted);
    void setTranscript(const QString &text);
    void setHost(TeamDictationHost *host);
    TeamDictationHost *host() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> prepare(QString id, TargetResolver resolveTarget);
    QCoro::Task<void> startServer(QString id, QString sdp);
    QCoro::Task<void> applyAnswer(QString id, QString sdp);
    QCoro::Task<void> recover(QString id, QString message);
    QCoro::Task<void> tellCoreCancelled(std::shared_ptr<CoreCalling> client, QJsonObject params);
    // The recording's core parameters: member, conversation and dictation ids.
    QJsonObject recordingParams() const;
    QCoro::Task<QJsonObject> callCore(QString method, QJsonObject params);

    void onWatchdog(const QString &id);
    void onRecordingLimit(const QString &id);
    void onPageLoaded(DictationPage *page);
    void onPageMessage(DictationPage *page, const QVariant &body);
    void onPageTerminated(DictationPage *page);
    void startMediaIfReady();
    void loadMedia(const QString &script);
    void stopMedia();
    void completeFailure(const QString &message, const std::optional<QString> &fallback);
    void reset();
    void watchWindow(QWindow *window);
    void setConnectionLabel(const QString &label);
    void setStartedAt(std::optional<QDateTime> at);
    void markStartup(const QString &stage);
    void markFinish(const QString &stage);
    bool isCurrent(const QString &id) const { return m_id == id; }
    // After an awaited step of recording `id`: whether it goes on. Not once another recording (or none)
    // has taken its place, nor after the step failed, which fails the recording.
    bool goesOn(const QString &id, const std::optional<QString> &failure);

    std::shared_ptr<CoreCalling> m_client;
    std::shared_ptr<DictationClock> m_clock;
    DictationPageFactory m_pageFactory;
    MediaPreparation m_prepareMedia;
    std::optional<QString> m_preloadMedia;

    Phase m_phase = Phase::Idle;
    QList<double> m_levels;
    std::optional<QDateTime> m_startedAt;
    QPointer<DictationPage> m_page;
    std::optional<TeamConversationTarget> m_target;
    QString m_connectionLabel;
    QHash<QString, double> m_startupTimings;
    double m_connectingAt = 0;
    double m_finishingAt = 0;
    QHash<QString, double> m_finishTimings;
    std::optional<QString> m_error;
    std::optional<QString> m_id;
    bool m_serverStarted = false;
    std::optional<QString> m_remoteSDP;
    QString m_transcript;
    bool m_recoveringFailure = false;
    std::unique_ptr<DictationTimer> m_connectionTimeout;
    std::unique_ptr<DictationTimer> m_recordingTimeout;
    bool m_mediaConnected = false;
    bool m_mediaIsLoaded = false;
    bool m_mediaMayStart = false;
    bool m_mediaStarted = false;
    QPointer<QWindow> m_window;
    QPointer<QObject> m_hostObject; // the host's lifetime, when it is a QObject
    TeamDictationHost *m_host = nullptr;
};

} // namespace kelm
