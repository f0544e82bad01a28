// The single dictation recorder of the Team area.
#pragma once

#include "model/team_conversation_target.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kelm {

class CoreCalling;

class TeamDictation : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Connecting, Listening, Finishing };
    Q_ENUM(Phase)

    explicit TeamDictation(std::shared_ptr<CoreCalling> client, QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    std::optional<QString> error() const { return m_error; }
    // The core's dictation session while one is open.
    std::optional<QString> sessionID() const { return m_sessionID; }
    // What the current recording is for; absent when the recorder has no target.
    const std::optional<TeamConversationTarget> &target() const { return m_target; }
    void setTarget(std::optional<TeamConversationTarget> target);

    // Discards the current recording in any phase; an open core session is cancelled in the background.
    void cancel();
    // Loads the hidden media page ahead of the first recording when idle and not loaded yet.
    void prewarmMedia();
    bool mediaPrewarmed() const { return m_mediaPrewarmed; }

signals:
    void phaseChanged();
    void errorChanged();
    void targetChanged();

protected:
    // For the recorder's own flow: the phase and the core session it opened.
    void setPhase(Phase phase);
    void setSessionID(std::optional<QString> id) { m_sessionID = std::move(id); }

private:
    std::shared_ptr<CoreCalling> m_client;
    Phase m_phase = Phase::Idle;
    std::optional<QString> m_error;
    std::optional<QString> m_sessionID;
    std::optional<TeamConversationTarget> m_target;
    bool m_mediaPrewarmed = false;
};

} // namespace kelm
