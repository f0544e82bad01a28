// The single dictation recorder of the Team area.
#pragma once

#include "model/team_conversation_target.h"
#include "model/team_state_parts.h"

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
    // The recording limit elapsed while listening.
    virtual QCoro::Task<void> finishDictation(bool sendImmediately) = 0;
};

class TeamDictation : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Connecting, Listening, Finishing };
    Q_ENUM(Phase)

    // Longest transcript kept from a failed recording.
    static constexpr qsizetype recoveredTextLimit = 90000;

    using TargetResolver = std::function<QCoro::Task<std::optional<TeamConversationTarget>>()>;

    explicit TeamDictation(std::shared_ptr<CoreCalling> client, QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    std::optional<QString> error() const { return m_error; }
    void setError(std::optional<QString> error);
    // The running recording, and whether the core's side of it has started.
    std::optional<QString> id() const { return m_id; }
    bool serverStarted() const { return m_serverStarted; }
    // The core's dictation session while one is open.
    std::optional<QString> sessionID() const { return m_sessionID; }
    // What the current (or last) recording is for; absent when the recorder has no target.
    const std::optional<TeamConversationTarget> &target() const { return m_target; }
    void setTarget(std::optional<TeamConversationTarget> target);

    // Starts a recording for `target` from idle; a recorder that starts one sets the target, clears the
    // error and leaves idle. Capture is not built yet, so this one stays idle.
    virtual void begin(TeamDictationHost *host, const TeamConversationTarget &target, QWindow *window,
                       TargetResolver resolveTarget);
    // Stops listening; nothing when no recording is listening or the recorder handled a failure itself.
    virtual QCoro::Task<std::optional<TeamDictationResult>> finish();
    // The core's record of the dictation of the target conversation.
    virtual void update(const std::optional<TeamDictationState> &state);
    // Ends an active recording with `message`; received text goes back to the host, else into error().
    virtual void fail(const QString &message, const std::optional<QString> &fallback);
    // Discards the current recording in any phase; an open core session is cancelled in the background.
    virtual void cancel();
    // Loads the hidden media page ahead of the first recording when idle and not loaded yet.
    void prewarmMedia();
    bool mediaPrewarmed() const { return m_mediaPrewarmed; }

signals:
    void phaseChanged();
    void errorChanged();
    void targetChanged();

protected:
    // For the recorder's own flow (and test recorders): the phase, the recording and its core session.
    void setPhase(Phase phase);
    void setRecording(std::optional<QString> id, bool serverStarted);
    void setSessionID(std::optional<QString> id) { m_sessionID = std::move(id); }
    TeamDictationHost *host() const;
    // Text received so far of the running recording.
    QString m_received;

private:
    std::shared_ptr<CoreCalling> m_client;
    Phase m_phase = Phase::Idle;
    std::optional<QString> m_error;
    std::optional<QString> m_id;
    bool m_serverStarted = false;
    std::optional<QString> m_sessionID;
    std::optional<TeamConversationTarget> m_target;
    QPointer<QObject> m_hostObject; // the host's lifetime, when it is a QObject
    TeamDictationHost *m_host = nullptr;
    bool m_mediaPrewarmed = false;
};

} // namespace kelm
