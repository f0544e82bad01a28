// Actions on the open conversation, earlier history pages and read reports.
#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelm {

namespace {

// Without an open conversation the conversationId key is left out altogether rather than sent as
// null.
QJsonObject actionParams(const QString &memberID, const std::optional<QString> &conversationID,
                         const QJsonObject &extra) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    if (conversationID)
        params.insert(QStringLiteral("conversationId"), *conversationID);
    // Merged last, and QJsonObject::insert replaces an existing key, so an extra "conversationId"
    // or "memberId" overrides the one put in above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

QJsonObject pageParams(const TeamConversationKey &key, qint64 before) {
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("before"), before);
    return params;
}

// Missing revisions count as 0. With no readRevision and contentRevision 2, 0 < 2 makes the reply
// unread; with both missing, 0 < 0 leaves it read. A reply read at 2 whose content moves to 3 is
// unread again.
bool isUnreadReply(const TeamMessage &message) {
    return message.kind == QLatin1String("agentMessage") && message.status != QLatin1String("inProgress") &&
           message.readRevision.value_or(0) < message.contentRevision.value_or(0);
}

} // namespace

// True means that the call and the reading of its reply raised no exception, whatever the refresh
// afterwards brings. Both parameters are taken by value, so they live in the coroutine frame and
// outlast the caller's own copies across suspensions.
QCoro::Task<bool> TeamModel::action(QString method, QJsonObject extra) {
    const QPointer<TeamModel> self(this);
    if (!m_memberID)
        co_return false;
    // Kept as a copy because the selection can change while the call is under way; the team.new
    // branch compares it with the current member.
    const QString memberID = *m_memberID;
    setActing(true);
    setError(std::nullopt);
    // This share keeps the client alive through the suspension even if the model is destroyed
    // meanwhile.
    const std::shared_ptr<CoreCalling> client = m_client;
    QJsonObject reply;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = client->call(method, actionParams(memberID, m_conversationID, extra));
        const QByteArray bytes = co_await std::move(call);
        reply = requireJsonObject(bytes);
    } catch (const std::exception &error) {
        // Only recorded here: members may be touched only after the self check below, which both
        // outcomes pass through.
        failure = failureText(error);
    }
    if (!self)
        co_return !failure;
    if (failure) {
        setError(*failure);
        setActing(false);
        co_return false;
    }
    if (method == QLatin1String("team.new")) {
        const QJsonValue id = reply.value(QStringLiteral("id"));
        // If another member was selected meanwhile, or the id is no string, the selection stays as
        // it is, yet the action still returns true.
        if (m_memberID == memberID && id.isString()) {
            // These two run while m_conversationID and m_state still describe the conversation
            // being left, so they must stay above the assignments.
            m_reads.dropStarted();
            parkShownPage();
            m_conversationID = id.toString();
            // Cleared before either signal, so a slot that reads the model never finds the new id
            // beside the previous conversation's messages.
            m_state.reset();
            emit selectionChanged();
            emit stateChanged();
        }
    } else if (method == QLatin1String("team.login")) {
        const QJsonValue link = reply.value(QStringLiteral("authUrl"));
        const QUrl url(link.toString(), QUrl::StrictMode);
        // Exactly "https", as written (QUrl folds the scheme's case): a sign-in page never opens over plain
        // HTTP or in another handler.
        if (link.isString() && link.toString().startsWith(QLatin1String("https:")) && url.isValid() &&
            url.scheme() == QLatin1String("https") && openExternalURL)
            openExternalURL(url);
    }
    // Acting stays on until the refresh has ended; the failure path above turns it off at once.
    co_await refresh();
    if (!self)
        co_return true;
    setActing(false);
    co_return true;
}

// Runs in three steps, each needing the one before: inspect the worktrees if the member uses them,
// create the conversation through action(), then open it.
QCoro::Task<void> TeamModel::newConversation(bool agentAccess) {
    const QPointer<TeamModel> self(this);
    if (!m_memberID)
        co_return;
    const QString memberID = *m_memberID;
    const auto member = std::find_if(m_members.cbegin(), m_members.cend(),
                                     [&](const TeamMember &candidate) { return candidate.id == memberID; });
    if (member != m_members.cend() && member->worktrees()) {
        // A copy, because m_members may change during the wait and leave the iterator dangling.
        const TeamMember found = *member;
        QCoro::Task<std::optional<bool>> checking = worktreesReady(memberID);
        const std::optional<bool> ready = co_await std::move(checking);
        // An empty result means the inspection failed and worktreesReady has already set the
        // error, or the model is gone; either way no conversation is created.
        if (!self || !ready)
            co_return;
        if (!*ready) {
            setGitSetupMember(found);
            co_return;
        }
    }
    QCoro::Task<bool> starting = action(QStringLiteral("team.new"));
    const bool started = co_await std::move(starting);
    // action() returns true even when the member changed on the way, so the member is compared
    // again before anything is opened.
    if (!self || !started || m_memberID != memberID)
        co_return;
    QCoro::Task<void> opening = openConversation(memberID, std::nullopt, agentAccess);
    co_await std::move(opening);
}

QCoro::Task<void> TeamModel::stopWork() {
    const QPointer<TeamModel> self(this);
    if (!m_memberID || !m_conversationID)
        co_return;
    // Fixed before the first wait, so the stop, the reconnect and the cleanup all concern the same
    // conversation even if the owner selects another.
    const TeamConversationKey key{*m_memberID, *m_conversationID};
    if (m_stoppingConversations.contains(key))
        co_return;
    // Marked before the call goes out: a second stop for this conversation returns early, while
    // another conversation can be stopped alongside.
    m_stoppingConversations.insert(key);
    emit stoppingConversationsChanged();
    setError(std::nullopt);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<std::optional<QString>> stop = callForFailure(
        client, QStringLiteral("team.stop"), conversationParams(key), ReplyReading::ObjectOrArray);
    std::optional<QString> failure = co_await std::move(stop);
    if (!self)
        co_return;
    // The reconnect is tried only after a successful stop, and its outcome takes the place of the
    // empty failure, so one check below reports either step.
    if (!failure) {
        QCoro::Task<std::optional<QString>> connect = callForFailure(
            client, QStringLiteral("team.connect"), conversationParams(key), ReplyReading::ObjectOrArray);
        failure = co_await std::move(connect);
        if (!self)
            co_return;
    }
    if (failure)
        setError(*failure);
    // Refreshes after a failure as well. The conversation counts as stopping until this has ended.
    co_await refresh();
    if (!self)
        co_return;
    if (m_stoppingConversations.remove(key))
        emit stoppingConversationsChanged();
}

// Fetches the page before the shown messages and puts it in front of them. Without a nextBefore
// there is nothing to ask for, and it returns without a call.
QCoro::Task<void> TeamModel::older() {
    const QPointer<TeamModel> self(this);
    if (!m_memberID || !m_conversationID || !m_state || !m_state->nextBefore)
        co_return;
    const QString memberID = *m_memberID;
    const QString conversationID = *m_conversationID;
    const std::shared_ptr<CoreCalling> client = m_client;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.state"),
                         pageParams(TeamConversationKey{memberID, conversationID}, *m_state->nextBefore));
        bytes = co_await std::move(call);
    } catch (const std::exception &error) {
        if (self)
            setError(failureText(error));
        co_return;
    }
    if (!self || m_memberID != memberID || m_conversationID != conversationID || !m_state ||
        m_state->conversationId != conversationID)
        co_return; // the owner moved on while the page travelled
    std::optional<TeamState> page;
    try {
        // Decoded apart from m_state, so an unreadable page leaves the shown messages and the
        // cursor untouched.
        page.emplace(decodeRecord<TeamState>(bytes));
    } catch (const std::exception &error) {
        setError(failureText(error));
        co_return;
    }
    // Pages can overlap what is shown. With seqs 40 to 60 shown and a page of 20 to 40, the page
    // gives 20 to 39 and the shown 40 is kept. Nothing is sorted, so the result relies on the
    // order within both lists.
    QSet<qint64> shown;
    shown.reserve(m_state->messages.size());
    for (const TeamMessage &message : m_state->messages)
        shown.insert(message.seq);
    QList<TeamMessage> joined;
    joined.reserve(page->messages.size() + m_state->messages.size());
    for (TeamMessage &message : page->messages)
        if (!shown.contains(message.seq))
            joined.append(std::move(message));
    joined.append(std::move(m_state->messages));
    m_state->messages = std::move(joined);
    // The cursor moves on with the page; when the page has none, the next older() stops at its
    // first check.
    m_state->nextBefore = page->nextBefore;
    emit stateChanged();
}

QCoro::Task<void> TeamModel::markRead(const TeamState &state, const QString &memberID) {
    // Built before the first suspension, so the caller's record is read while it is still there.
    QJsonArray messages;
    qsizetype unread = 0;
    for (const TeamMessage &message : state.messages)
        unread += isUnreadReply(message) ? 1 : 0;
    // With a limit of 3 and 5 unread replies, skip is 2: the first two in list order are passed
    // over and the last three reported. Below the limit the difference is negative and becomes 0.
    qsizetype skip = std::max<qsizetype>(0, unread - readReportLimit); // the newest are reported first
    for (const TeamMessage &message : state.messages) {
        if (!isUnreadReply(message))
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        QJsonObject report;
        report.insert(QStringLiteral("seq"), message.seq);
        report.insert(QStringLiteral("contentRevision"), message.contentRevision.value_or(1));
        messages.append(report);
    }
    // Hands back a task that finishes without a call, so callers can await the result either way.
    // The lambda captures nothing, so its coroutine doesn't depend on the temporary closure.
    if (messages.isEmpty())
        return []() -> QCoro::Task<void> { co_return; }();
    QJsonObject params = conversationParams(TeamConversationKey{memberID, state.conversationId});
    params.insert(QStringLiteral("messages"), messages);
    return sendRead(std::move(params));
}

// Failures are shown but success changes nothing here; unlike sendReadAll, no refresh follows.
QCoro::Task<void> TeamModel::sendRead(QJsonObject params) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(client, QStringLiteral("team.read"), std::move(params));
    const std::optional<QString> failure = co_await std::move(call);
    if (self && failure)
        setError(*failure);
}

QCoro::Task<void> TeamModel::markAllRead(const TeamState &state, const QString &memberID) {
    if (state.messages.isEmpty())
        return []() -> QCoro::Task<void> { co_return; }();
    QJsonObject params = conversationParams(TeamConversationKey{memberID, state.conversationId});
    // One number stands for the whole list, so this relies on the last message carrying the
    // highest seq.
    params.insert(QStringLiteral("throughSeq"), state.messages.last().seq);
    return sendReadAll(std::move(params));
}

QCoro::Task<void> TeamModel::sendReadAll(QJsonObject params) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(client, QStringLiteral("team.readAll"), std::move(params));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        setError(*failure);
        co_return;
    }
    co_await refresh();
}

// Three outcomes: true for ready, false for another status, and empty when the call failed or the
// model is gone. Callers must tell empty from false, since only false leads to the Git setup.
QCoro::Task<std::optional<bool>> TeamModel::worktreesReady(QString memberID) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    QJsonObject reply;
    std::optional<QString> failure;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("memberId"), memberID);
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.worktrees.inspect"), params);
        const QByteArray bytes = co_await std::move(call);
        reply = requireJsonObject(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setError(*failure);
        co_return std::nullopt;
    }
    // A missing status is an undefined value, which differs from the string, so it counts as not
    // ready.
    co_return reply.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("ready"));
}

} // namespace kelm
