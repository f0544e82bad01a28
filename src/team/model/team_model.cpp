#include "team/model/team_model.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "model/decode_core_response.h"
#include "services/team_notifications.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>

namespace kelm {

namespace {

constexpr qsizetype rememberedMemberLists = 3;

QJsonValue optionalString(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The reply of "team.overview".
struct TeamOverview {
    QList<TeamOverviewMember> members;
};

void decode(const JsonValue &value, TeamOverview &out) {
    JsonObject object(value);
    object.read("members", out.members);
}

} // namespace

bool TeamNoteSave::answer(QCoro::Task<bool> save) {
    if (m_save)
        return false;
    m_save.emplace(std::move(save));
    return true;
}

TeamModel::TeamModel(std::shared_ptr<CoreCalling> client, TeamDictation *dictation, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_dictation(dictation ? dictation : new TeamDictation(m_client, this))
    , m_notifications(new TeamNotifications(this)) {}

TeamModel::~TeamModel() = default;

void TeamModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void TeamModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

bool TeamModel::hasUnsentDraft(const TeamConversationKey &) const {
    return false; // drafts arrive with the composer
}

void TeamModel::scheduleRefresh() {
    m_refreshPending = true;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    const auto delay = m_dictation->phase() == TeamDictation::Phase::Connecting ? std::chrono::milliseconds(0)
                                                                                : m_refreshDelay;
    QTimer::singleShot(delay, this, [this] { runRefreshes(); });
}

QCoro::Task<void> TeamModel::runRefreshes() {
    const QPointer<TeamModel> self(this);
    m_refreshPending = false;
    ++m_refreshCount;
    co_await refreshMembers();
    if (!self)
        co_return;
    if (m_memberID && !m_loading) {
        co_await load(*m_memberID, m_conversationID);
        if (!self)
            co_return;
    }
    co_await refreshOverview();
    if (!self)
        co_return;
    m_refreshScheduled = false;
    if (m_refreshPending)
        scheduleRefresh();
}

QCoro::Task<void> TeamModel::refreshOverview() {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<TeamOverview> overview;
    try {
        overview.emplace(co_await callAndDecode<TeamOverview>(*client, "team.overview"));
    } catch (const std::exception &) {
        // A failed overview keeps the last one.
    }
    if (!self || !overview)
        co_return;
    m_overviewMembers = std::move(overview->members);
    emit overviewMembersChanged();
    if (self)
        emit overviewUpdated();
}

void TeamModel::selectProject(const std::optional<QString> &projectID) {
    if (projectID == m_projectID)
        return;
    for (qsizetype i = 0; i < m_rememberedMembers.size(); ++i) {
        if (m_rememberedMembers.at(i).first == m_projectID) {
            m_rememberedMembers.removeAt(i);
            break;
        }
    }
    m_rememberedMembers.append({m_projectID, m_members});
    while (m_rememberedMembers.size() > rememberedMemberLists)
        m_rememberedMembers.removeFirst();

    m_projectID = projectID;
    m_memberID.reset();
    m_conversationID.reset();
    m_state.reset();
    m_members.clear();
    for (const auto &[project, members] : m_rememberedMembers) {
        if (project == projectID)
            m_members = members;
    }
    ++m_readGeneration;
    emit selectionChanged();
    emit stateChanged();
    emit membersChanged();
}

QCoro::Task<void> TeamModel::refreshMembers() {
    const QPointer<TeamModel> self(this);
    const std::optional<QString> project = m_projectID;
    const std::shared_ptr<CoreCalling> client = m_client;
    QByteArray bytes;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("projectId"), optionalString(project));
        bytes = co_await client->call(QString::fromUtf8("team.list"), params);
    } catch (const std::exception &error) {
        if (self)
            setError(failureText(error));
        co_return;
    }
    if (!self || m_projectID != project)
        co_return;
    try {
        m_members = decodeRecord<TeamMemberList>(bytes).members;
        emit membersChanged();
    } catch (const std::exception &error) {
        setError(failureText(error));
    }
}

void TeamModel::prepareSelection(const QString &memberID, const std::optional<QString> &conversationID) {
    if (m_memberID == memberID && (!conversationID || m_conversationID == conversationID))
        return;
    ++m_readGeneration;
    m_memberID = memberID;
    m_conversationID = conversationID;
    m_state.reset();
    setError(std::nullopt);
    setLoading(true);
    emit selectionChanged();
    emit stateChanged();
}

QCoro::Task<void> TeamModel::load(QString memberID, std::optional<QString> conversationID) {
    const QPointer<TeamModel> self(this);
    const quint64 generation = ++m_readGeneration;
    const std::shared_ptr<CoreCalling> client = m_client;
    setLoading(true);
    std::optional<TeamState> state;
    std::optional<QString> failure;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("memberId"), memberID);
        if (conversationID)
            params.insert(QString::fromUtf8("conversationId"), *conversationID);
        state.emplace(co_await callAndDecode<TeamState>(*client, "team.state", params));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || generation != m_readGeneration)
        co_return; // superseded by a newer selection or load
    if (failure) {
        setError(*failure);
    } else {
        m_conversationID = state->conversationId;
        m_state = std::move(state);
        emit stateChanged();
    }
    setLoading(false);
}

QCoro::Task<void> TeamModel::connectLoadedConversation(QString memberID, bool agentAccess) {
    if (!agentAccess || m_memberID != memberID || !m_state ||
        m_state->status != QLatin1String("disconnected"))
        co_return;
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    try {
        QJsonObject params;
        params.insert(QString::fromUtf8("memberId"), memberID);
        params.insert(QString::fromUtf8("conversationId"), m_state->conversationId);
        co_await client->call(QString::fromUtf8("team.connect"), params);
    } catch (const std::exception &error) {
        if (self)
            setError(failureText(error));
    }
}

QCoro::Task<bool> TeamModel::requestNoteSave(TeamNoteTarget target) {
    const auto reply = std::make_shared<TeamNoteSave>();
    emit saveNote(target, reply);
    std::optional<QCoro::Task<bool>> save = reply->take();
    if (!save)
        throw CoreError(QString::fromUtf8("The note editor is no longer available."));
    const bool saved = co_await std::move(*save);
    co_return saved;
}

} // namespace kelm
