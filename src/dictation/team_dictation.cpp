#include "dictation/team_dictation.h"

#include "core/core_calling.h"

#include <QJsonObject>

namespace kelm {

TeamDictation::TeamDictation(std::shared_ptr<CoreCalling> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client)) {}

void TeamDictation::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void TeamDictation::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void TeamDictation::setRecording(std::optional<QString> id, bool serverStarted) {
    m_id = std::move(id);
    m_serverStarted = m_id && serverStarted;
}

void TeamDictation::setTarget(std::optional<TeamConversationTarget> target) {
    const bool had = m_target.has_value();
    m_target = std::move(target);
    if (had || m_target)
        emit targetChanged();
}

TeamDictationHost *TeamDictation::host() const {
    // A host that is a QObject and has gone away is never called back.
    return m_hostObject ? m_host : nullptr;
}

void TeamDictation::begin(TeamDictationHost *host, const TeamConversationTarget &, QWindow *,
                          TargetResolver) {
    if (m_phase != Phase::Idle)
        return;
    m_host = host;
    m_hostObject = dynamic_cast<QObject *>(host);
    // Microphone capture and live transcription come with the recorder's own page. Until then a recording
    // never starts, and no target is taken, so nothing waits on a recording that cannot run.
}

QCoro::Task<std::optional<TeamDictationResult>> TeamDictation::finish() {
    if (m_phase != Phase::Listening || !m_id || !m_target)
        co_return std::nullopt;
    setPhase(Phase::Finishing);
    TeamDictationResult result{m_received.trimmed(), true};
    m_received.clear();
    setRecording(std::nullopt, false);
    setPhase(Phase::Idle);
    co_return result;
}

void TeamDictation::update(const std::optional<TeamDictationState> &state) {
    if (!state || !m_id || state->id != *m_id)
        return;
    if (state->status == QLatin1String("error"))
        fail(state->error.value_or(QStringLiteral("Dictation failed.")), state->recoveredText);
    else if (state->status == QLatin1String("cancelled"))
        cancel();
}

void TeamDictation::fail(const QString &message, const std::optional<QString> &fallback) {
    if (m_phase == Phase::Idle)
        return;
    QString text = m_received.isEmpty() ? fallback.value_or(QString()) : m_received;
    text = text.trimmed().left(recoveredTextLimit);
    const std::optional<TeamConversationTarget> target = m_target;
    m_sessionID.reset();
    m_received.clear();
    setRecording(std::nullopt, false);
    setPhase(Phase::Idle);
    TeamDictationHost *const receiver = host();
    if (!text.isEmpty() && target && receiver) {
        receiver->recoverDictation(text, *target, message);
        return;
    }
    setError(message);
}

void TeamDictation::cancel() {
    const std::optional<QString> session = std::exchange(m_sessionID, std::nullopt);
    m_received.clear();
    setRecording(std::nullopt, false);
    setPhase(Phase::Idle);
    // A discarded recording keeps no entry from the quick-add clean-up.
    setTarget(std::nullopt);
    setError(std::nullopt);
    if (!session)
        return;
    // The recording is already discarded here; the core's side is told in the background.
    [](std::shared_ptr<CoreCalling> client, QString id) -> QCoro::Task<void> {
        try {
            QJsonObject params;
            params.insert(QString::fromUtf8("id"), id);
            co_await client->call(QString::fromUtf8("team.dictation.cancel"), params);
        } catch (...) {
        }
    }(m_client, *session);
}

void TeamDictation::prewarmMedia() {
    if (m_phase != Phase::Idle || m_mediaPrewarmed)
        return;
    m_mediaPrewarmed = true;
}

} // namespace kelm
