// Member management, reminders, and the worktree of a conversation.
#include "core/core_calling.h"
#include "core/reply_object.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelm {

namespace {

// The revision is that of the copy the caller passes in, not of the record in m_members, so an old
// copy sends an old revision.
QJsonObject memberParams(const TeamMember &member) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), member.id);
    params.insert(QStringLiteral("expectedRevision"), member.revision);
    return params;
}

QJsonObject reminderParams(const QList<TeamAttentionItem> &items, bool hidden,
                           const TeamConversationKey &key) {
    QJsonArray list;
    for (const TeamAttentionItem &item : items) {
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), item.id);
        entry.insert(QStringLiteral("version"), item.version);
        list.append(entry);
    }
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("items"), list);
    params.insert(QStringLiteral("hidden"), hidden);
    return params;
}

} // namespace

void TeamModel::setActing(bool acting) {
    if (m_acting == acting)
        return;
    m_acting = acting;
    emit actingChanged();
}

// Answers whether a member may be changed now. Work in any of the member's conversations counts,
// so m_sending is searched by member rather than looked up by key.
bool TeamModel::canManage(const TeamMember &member) const {
    if (m_acting)
        return false;
    if (m_memberID && m_conversationID &&
        m_stoppingConversations.contains(TeamConversationKey{*m_memberID, *m_conversationID}))
        return false;
    if (isBusyStatus(member.status))
        return false;
    for (const TeamConversationKey &key : m_sending)
        if (key.memberID == member.id)
            return false;
    const std::optional<TeamConversationTarget> &recording = m_dictation->target();
    // A running dictation blocks the member it is aimed at and leaves the others manageable.
    return m_dictation->phase() == TeamDictation::Phase::Idle || !recording ||
           recording->key.memberID != member.id;
}

// Clears what the model holds for conversations of these members: drafts, loaded-image marks,
// question drafts and the composer notice. Callers raise m_imageDraftGenerations first, or an
// import still under way could write a draft back. Both maps are finished before the first signal,
// and each signal goes out at most once.
void TeamModel::dropMemberDrafts(const QSet<QString> &ids) {
    const auto gone = [&](const TeamConversationKey &key) { return ids.contains(key.memberID); };
    bool draftsGone = false;
    for (auto it = m_drafts.begin(); it != m_drafts.end();) {
        if (gone(it.key())) {
            // erase returns the following entry, so the iterator is advanced only in the other
            // branch. Doing both would skip an entry.
            it = m_drafts.erase(it);
            draftsGone = true;
        } else {
            ++it;
        }
    }
    m_loadedImageDrafts.removeIf([&](const TeamConversationKey &key) { return gone(key); });
    bool answersGone = false;
    for (auto it = m_questionDrafts.begin(); it != m_questionDrafts.end();) {
        if (gone(it.key().conversation)) {
            it = m_questionDrafts.erase(it);
            answersGone = true;
        } else {
            ++it;
        }
    }
    if (draftsGone)
        emit draftsChanged();
    if (answersGone)
        emit questionDraftsChanged();
    if (m_composerNotice && gone(m_composerNotice->target.key))
        setComposerNotice(std::nullopt);
}

// The cached lists of other projects may hold the member too, so they all go. Raising the
// generation makes refreshMembers discard a list that was requested before the change.
void TeamModel::forgetMemberLists() {
    m_memberCache.clear();
    m_memberCacheOrder.clear();
    ++m_memberMutationGeneration;
}

// On success m_acting stays true: the caller clears it after its own refresh, so canManage keeps
// refusing until the new list has been asked for. On failure it is cleared here and the exception
// goes on to the caller.
QCoro::Task<void> TeamModel::mutateMember(QString method, QJsonObject params) {
    const QPointer<TeamModel> self(this);
    setActing(true);
    const std::shared_ptr<CoreCalling> client = m_client;
    try {
        QCoro::Task<QByteArray> call = client->call(method, std::move(params));
        const QByteArray bytes = co_await std::move(call);
        // The result is not used. The call is there to throw on a bad reply, which then counts as
        // a failed change.
        readReplyObject(bytes);
    } catch (...) {
        if (self)
            setActing(false);
        throw;
    }
    if (self)
        forgetMemberLists();
}

// Nothing local changes until the core has accepted the removal; a refusal leaves through the
// exception of mutateMember. After that the generation is raised before the drafts are dropped,
// for the sake of imports under way.
QCoro::Task<void> TeamModel::removeMember(TeamMember member) {
    const QPointer<TeamModel> self(this);
    QCoro::Task<void> removing = mutateMember(QStringLiteral("team.remove"), memberParams(member));
    co_await std::move(removing);
    if (!self)
        co_return;
    m_imageDraftGenerations[member.id] += 1;
    if (m_members.removeIf([&](const TeamMember &candidate) { return candidate.id == member.id; }) > 0)
        emit membersChanged();
    const std::optional<TeamConversationTarget> &recording = m_dictation->target();
    // Decided before dropMemberDrafts, because recording refers to the recorder's own target and
    // the signals sent there can run other code.
    const bool recordingForMember = recording && recording->key.memberID == member.id;
    dropMemberDrafts(QSet<QString>{member.id});
    if (recordingForMember)
        m_dictation->cancel();
    if (m_memberID == member.id) {
        m_reads.dropStarted();
        // All three are cleared before the first signal, so no listener sees a conversation whose
        // member is already gone.
        m_memberID.reset();
        m_conversationID.reset();
        m_state.reset();
        emit selectionChanged();
        emit stateChanged();
        setLoading(false);
        setError(std::nullopt);
    }
    co_await refresh();
    if (self)
        setActing(false);
}

// The new name is not written into m_members here; it arrives with the refresh.
QCoro::Task<void> TeamModel::renameMember(TeamMember member, QString name) {
    const QPointer<TeamModel> self(this);
    QJsonObject params = memberParams(member);
    params.insert(QStringLiteral("name"), name);
    QCoro::Task<void> renaming = mutateMember(QStringLiteral("team.rename"), std::move(params));
    co_await std::move(renaming);
    if (!self)
        co_return;
    co_await refresh();
    if (self)
        setActing(false);
}

// The local half of a removal: no call to the core and no refresh. As in removeMember, the
// generations are raised before the drafts go.
void TeamModel::forgetRemovedMembers(const QSet<QString> &ids) {
    for (const QString &id : ids)
        m_imageDraftGenerations[id] += 1;
    forgetMemberLists();
    m_reads.dropStarted();
    if (m_members.removeIf([&](const TeamMember &member) { return ids.contains(member.id); }) > 0)
        emit membersChanged();
    dropMemberDrafts(ids);
    if (m_memberID && ids.contains(*m_memberID)) {
        m_memberID.reset();
        m_conversationID.reset();
        m_state.reset();
        emit selectionChanged();
        emit stateChanged();
    }
}

// Returns whether the core accepted the change, even if the model has gone by then. An empty list
// counts as done without a call. The refresh runs after a failure as well.
QCoro::Task<bool> TeamModel::setReminderVisibility(QList<TeamAttentionItem> items, bool hidden,
                                                   TeamConversationKey target) {
    const QPointer<TeamModel> self(this);
    if (items.isEmpty())
        co_return true;
    setError(std::nullopt);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<std::optional<QString>> call = callForFailure(
        client, QStringLiteral("team.attention.setHidden"), reminderParams(items, hidden, target));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return !failure;
    co_await refresh();
    if (!self)
        co_return !failure;
    // Set after the refresh, which would otherwise leave a stale message of its own.
    if (failure)
        setError(*failure);
    co_return !failure;
}

// Refused while another action runs or the conversation already has an operation. The entry in
// m_workspaceOperations stays until the refresh is over, moving from Restoring to Connecting on
// the way if a reconnect is wanted.
QCoro::Task<bool> TeamModel::changeWorkspace(TeamWorkspaceOperation operation, TeamConversationKey target,
                                             bool reconnect) {
    const QPointer<TeamModel> self(this);
    if (m_acting || m_workspaceOperations.contains(target))
        co_return false;
    setActing(true);
    setError(std::nullopt);
    m_workspaceOperations.insert(target, operation);
    emit workspaceOperationsChanged();
    const std::shared_ptr<CoreCalling> client = m_client;
    const bool restoring = operation == TeamWorkspaceOperation::Restoring;
    QCoro::Task<std::optional<QString>> call = callForFailure(
        client,
        restoring ? QStringLiteral("team.workspace.restore") : QStringLiteral("team.workspace.archive"),
        conversationParams(target));
    std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return !failure;
    // reconnect has no effect on archiving. If restoring works and connecting does not, the result
    // is false although the worktree is back, and the message says both.
    if (!failure && restoring && reconnect) {
        m_workspaceOperations.insert(target, TeamWorkspaceOperation::Connecting);
        emit workspaceOperationsChanged();
        QCoro::Task<std::optional<QString>> connect =
            callForFailure(client, QStringLiteral("team.connect"), conversationParams(target));
        const std::optional<QString> notConnected = co_await std::move(connect);
        if (!self)
            co_return false;
        if (notConnected)
            failure = QStringLiteral("Worktree restored, but Codex could not connect: ") + *notConnected;
    }
    co_await refresh();
    if (!self)
        co_return !failure;
    // A message about a conversation the owner has left is dropped.
    if (failure && m_memberID == target.memberID && m_conversationID == target.conversationID)
        setError(*failure);
    m_workspaceOperations.remove(target);
    emit workspaceOperationsChanged();
    setActing(false);
    co_return !failure;
}

// Readiness is asked only when switching on. No answer ends the call, a false answer opens Git
// set-up, and in both cases nothing is sent to configure.
QCoro::Task<bool> TeamModel::configureWorktrees(TeamMember member, bool enabled) {
    const QPointer<TeamModel> self(this);
    setError(std::nullopt);
    const std::shared_ptr<CoreCalling> client = m_client;
    if (enabled) {
        QCoro::Task<std::optional<bool>> checking = worktreesReady(member.id);
        const std::optional<bool> ready = co_await std::move(checking);
        if (!self || !ready)
            co_return false;
        if (!*ready) {
            setGitSetupMember(member); // the repository is not ready: Git set-up takes over
            co_return false;
        }
    }
    QJsonObject params = memberParams(member);
    params.insert(QStringLiteral("enabled"), enabled);
    QCoro::Task<std::optional<QString>> call =
        callForFailure(client, QStringLiteral("team.worktrees.configure"), params);
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return false;
    if (failure) {
        setError(*failure);
        co_return false;
    }
    // Nothing of the model is touched after this await, so no check of self is needed.
    QCoro::Task<void> reload = refresh();
    co_await std::move(reload);
    co_return true;
}

} // namespace kelm
