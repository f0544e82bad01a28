// Project switch, member list, overview and the coalesced refresh.
#include "core/core_calling.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "model/decode_core_response.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace kelm {

namespace {
QString cacheKey(const std::optional<QString> &projectID) {
    return projectID.value_or(QStringLiteral("organization"));
}

// The ids held in both lists whose records differ, in the new list's order.
template <class Record> QStringList teamChangedIDs(const QList<Record> &before, const QList<Record> &after) {
    // Holds pointers into before, which stays unchanged while the function runs. New and vanished
    // ids are not reported: from A, B to a changed B and C, the result is B alone.
    QHash<QString, const Record *> held;
    for (const Record &record : before)
        held.insert(record.id, &record);
    QStringList changed;
    for (const Record &record : after) {
        const Record *old = held.value(record.id);
        if (old && !(*old == record))
            changed.append(record.id);
    }
    return changed;
}

// Having no project is sent as an explicit null, not by leaving the key out.
QJsonObject listParams(const std::optional<QString> &projectID) {
    QJsonObject params;
    params.insert(QStringLiteral("projectId"),
                  projectID ? QJsonValue(*projectID) : QJsonValue(QJsonValue::Null));
    return params;
}
} // namespace

// Shows the list cached for the new project at once, or an empty one if there is none, and starts
// no request itself. The fields are all set before the first signal, so listeners see one
// consistent selection.
void TeamModel::selectProject(const std::optional<QString> &projectID) {
    if (projectID == m_projectID)
        return;
    const QString left = cacheKey(m_projectID);
    m_memberCache.insert(left, m_members);
    // Moves the project to the newest end; the oldest is dropped first. With a limit of 2 and the
    // order A, B, leaving A gives B, A, and leaving C then drops B.
    m_memberCacheOrder.removeAll(left);
    m_memberCacheOrder.append(left);
    while (m_memberCacheOrder.size() > memberCacheLimit)
        m_memberCache.remove(m_memberCacheOrder.takeFirst());

    m_projectID = projectID;
    m_memberID.reset();
    m_conversationID.reset();
    m_state.reset();
    m_members = m_memberCache.value(cacheKey(projectID));
    m_reads.dropStarted();
    emit selectionChanged();
    emit stateChanged();
    emit membersChanged();
}

// Remembers the project and the mutation generation before asking. If either has changed when the
// reply arrives, the list is out of date and is dropped undecoded, since it could bring back a
// removed member or show another project's.
QCoro::Task<void> TeamModel::refreshMembers() {
    const QPointer<TeamModel> self(this);
    const std::optional<QString> project = m_projectID;
    const quint64 mutation = m_memberMutationGeneration;
    const std::shared_ptr<CoreCalling> client = m_client;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.list"), listParams(project));
        bytes = co_await std::move(call);
    } catch (const std::exception &error) {
        if (self)
            setError(failureText(error));
        co_return;
    }
    if (!self || m_projectID != project || m_memberMutationGeneration != mutation)
        co_return;
    try {
        applyMembers(decodeRecord<TeamMemberList>(bytes).members);
    } catch (const std::exception &error) {
        setError(failureText(error));
    }
}

QCoro::Task<void> TeamModel::refresh() {
    const QPointer<TeamModel> self(this);
    // The recorder hears the core's answer to its connection offer through this poll. It runs beside the
    // member list and ends before the conversation and the overview are read, so neither races it.
    std::optional<QCoro::Task<void>> poll;
    // A QCoro task starts running when it is called, so the poll is under way before the member
    // list is requested.
    if (m_dictation->phase() != TeamDictation::Phase::Idle)
        poll.emplace(refreshDictation());
    co_await refreshMembers();
    if (poll)
        co_await std::move(*poll); // the poll minds its own model going away
    if (!self)
        co_return;
    // A conversation that is already loading is left to that load.
    if (m_memberID && !m_loading) {
        co_await load(*m_memberID, m_conversationID);
        if (!self)
            co_return;
    }
    co_await refreshOverview();
}

// Each read takes a number from m_overviewReads, and a reply that show turns down is dropped,
// whether it succeeded or failed.
QCoro::Task<void> TeamModel::refreshOverview() {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    const quint64 read = m_overviewReads.start();
    std::optional<TeamOverview> overview;
    std::optional<QString> failure;
    try {
        QCoro::Task<TeamOverview> call = callAndDecode<TeamOverview>(*client, "team.overview");
        overview.emplace(co_await std::move(call));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !m_overviewReads.show(read))
        co_return;
    if (failure) {
        // A failed overview keeps the last one.
        m_overviewError = failure;
        emit overviewErrorChanged();
        co_return;
    }
    // A first reply may equal what is already held, for example an empty list. Nothing has changed
    // then, yet overviewLoadedChanged and overviewUpdated must still go out.
    const bool first = !m_overviewLoaded;
    const bool changed = m_overviewMembers != overview->members;
    if (changed)
        applyOverview(std::move(overview->members));
    if (first) {
        m_overviewLoaded = true;
        emit overviewLoadedChanged();
    }
    if (changed || first)
        emit overviewUpdated();
    if (self && m_overviewError) {
        m_overviewError.reset();
        emit overviewErrorChanged();
    }
}

// Marking comes before the comparison, so an unchanged list from a stopped core compares equal and
// stays silent. The new list is in place before memberChanged goes out for records that differ;
// additions and removals show through membersChanged alone.
void TeamModel::applyMembers(QList<TeamMember> members) {
    if (m_coreGone)
        members = markStoppedCore(std::move(members));
    if (members == m_members)
        return;
    const QStringList changed = teamChangedIDs(m_members, members);
    m_members = std::move(members);
    for (const QString &id : changed)
        emit memberChanged(id);
    emit membersChanged();
}

// Signals run from the inside out: changed conversations, then their member, then the whole list.
void TeamModel::applyOverview(QList<TeamOverviewMember> members) {
    if (m_coreGone)
        members = markStoppedCore(std::move(members));
    // A copy, because the old list is overwritten before the conversations are compared.
    QHash<QString, TeamOverviewMember> before;
    for (const TeamOverviewMember &member : m_overviewMembers)
        before.insert(member.id, member);
    const QStringList changed = teamChangedIDs(m_overviewMembers, members);
    m_overviewMembers = std::move(members);
    for (const QString &id : changed) {
        const auto now = std::find_if(m_overviewMembers.cbegin(), m_overviewMembers.cend(),
                                      [&](const TeamOverviewMember &member) { return member.id == id; });
        // Copied before any signal: a listener that changes m_overviewMembers would leave the
        // iterator dangling.
        const QList<TeamOverviewConversation> conversations = now->conversations;
        for (const QString &conversation : teamChangedIDs(before.value(id).conversations, conversations))
            emit overviewConversationChanged(id, conversation);
        emit overviewMemberChanged(id);
    }
    emit overviewMembersChanged();
}

// Gathers calls into few refreshes. Three calls within the delay start one timer. A call during
// the refresh itself only sets m_refreshPending, and runScheduledRefresh then schedules one more
// round at its end.
void TeamModel::scheduleRefresh() {
    m_refreshPending = true;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    const quint64 generation = ++m_refreshGeneration;
    // No delay while the recorder is connecting, since it learns the core's answer through this
    // refresh. A timer already running is not shortened.
    const auto delay = m_dictation->phase() == TeamDictation::Phase::Connecting ? std::chrono::milliseconds(0)
                                                                                : m_refreshDelay;
    // The timer belongs to the model: released with it, it never fires.
    QTimer::singleShot(delay, this, [this, generation] {
        detach(runScheduledRefresh(generation), "the scheduled refresh");
    });
}

QCoro::Task<void> TeamModel::runScheduledRefresh(quint64 generation) {
    if (generation != m_refreshGeneration)
        co_return;
    const QPointer<TeamModel> self(this);
    // Cleared before the await. Clearing it afterwards would lose a call made while the refresh
    // was running.
    m_refreshPending = false;
    ++m_refreshCount;
    co_await refresh();
    if (!self)
        co_return;
    // Must come before scheduleRefresh, which would otherwise return early and start no timer.
    m_refreshScheduled = false;
    if (m_refreshPending)
        scheduleRefresh();
}

} // namespace kelm
