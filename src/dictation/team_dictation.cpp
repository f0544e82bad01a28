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

void TeamDictation::setTarget(std::optional<TeamConversationTarget> target) {
    const bool had = m_target.has_value();
    m_target = std::move(target);
    if (had || m_target)
        emit targetChanged();
}

void TeamDictation::cancel() {
    const std::optional<QString> session = std::exchange(m_sessionID, std::nullopt);
    setPhase(Phase::Idle);
    // A discarded recording keeps no entry from the quick-add clean-up.
    setTarget(std::nullopt);
    if (m_error) {
        m_error.reset();
        emit errorChanged();
    }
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
