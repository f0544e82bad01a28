/*
 * Holds the team conversation that is shown, reads it from the core and reports changes by
 * signals. load() is the centre: it switches the selection, shows a parked state at once if there
 * is one, reads the current state, joins it with older messages already held and then starts the
 * workspace check. Opening a conversation runs load() first and then tries to connect its agent.
 * Reads can overlap, so m_reads decides whether a reply may still be used. A signal or a wait may
 * see the model deleted or the selection changed, so the coroutines hold a QPointer and test again
 * afterwards.
 */
#include "team/model/team_model.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/core_messages.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "model/decode_core_response.h"
#include "model/note_review_preference.h"
#include "platform/awaitable_event.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "services/team_notifications.h"
#include "team/model/team_replies.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace kelm {

namespace {

QJsonObject stateParams(const QString &memberID, const std::optional<QString> &conversationID) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("historyOnly"), true);
    // Without a conversation id the reply decides which conversation is shown; load() takes the id
    // from there.
    if (conversationID)
        params.insert(QStringLiteral("conversationId"), *conversationID);
    return params;
}

bool defaultReviewNotes() {
    return NoteReviewPreference::enabled(Defaults::standard());
}

} // namespace

bool TeamNoteSave::answer(QCoro::Task<bool> save) {
    // The first answer wins. A later one gets false and its task is not kept.
    if (m_save)
        return false;
    m_save.emplace(std::move(save));
    return true;
}

TeamModel::TeamModel(std::shared_ptr<CoreCalling> client, TeamDictation *dictation, QObject *parent)
    : QObject(parent)
    , reviewNotesAfterRecording(&defaultReviewNotes)
    , m_client(std::move(client))
    , m_dictation(dictation ? dictation : new TeamDictation(m_client, this))
    , m_notifications(new TeamNotifications(this)) {
    // The model owns its recorder, also one it was given.
    if (!m_dictation->parent())
        m_dictation->setParent(this);
    waitForNoticeDismissal = [this] { return noticeWait(std::chrono::seconds(15)); };
    openExternalURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

QCoro::Task<void> TeamModel::noticeWait(std::chrono::milliseconds duration) {
    // The event lives with the model's timer: when the model goes first, the wait ends with it rather than
    // staying suspended for good.
    auto event = std::make_shared<AwaitableEvent>();
    // Taken before the shared pointer moves into the handler. The coroutine must not own the event
    // itself, or the event would outlive the timer and the wait would not end with the model.
    AwaitableEvent *const waiting = event.get();
    auto *const timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, timer, [event = std::move(event), timer] {
        event->notify();
        // Deleted later, because the handler that owns the event is still running here.
        timer->deleteLater();
    });
    timer->start(duration);
    co_await waiting->wait();
}

TeamModel::~TeamModel() = default;

void TeamModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void TeamModel::setError(std::optional<QString> error) {
    // Once the core is gone, new errors are ignored, so calls that fail because of its end do not
    // each report it; clearing an error still works.
    if (m_error == error || (m_coreGone && error))
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void TeamModel::coreStopped() {
    if (m_coreGone)
        return;
    // Set before anything is emitted, so that setError() already turns away failures reported by
    // listeners. The self tests below are needed because a slot may delete the model.
    m_coreGone = true;
    const QPointer<TeamModel> self(this);
    setError(std::nullopt);
    if (!m_overviewLoaded && !m_overviewError) {
        // Never read: its counts are unknown, not zero.
        m_overviewError = core_messages::unavailable();
        emit overviewErrorChanged();
        if (!self)
            return;
    }
    if (m_state) {
        markStoppedCore(*m_state);
        emit stateChanged();
        if (!self)
            return;
    }
    applyMembers(m_members);
    if (!self)
        return;
    // Compared with a marked copy first, so that no update is announced when no member or
    // conversation was busy.
    const bool changed = m_overviewMembers != markStoppedCore(m_overviewMembers);
    if (changed) {
        applyOverview(m_overviewMembers);
        if (self)
            emit overviewUpdated();
    }
}

// Changes the record in place: messages in progress become interrupted and a busy status becomes
// disconnected. Other statuses stay, while the running turn's start and the follow-up permission
// are cleared in either case.
void TeamModel::markStoppedCore(TeamState &state) {
    for (TeamMessage &message : state.messages) {
        if (message.status == QLatin1String("inProgress"))
            message.status = QStringLiteral("interrupted");
    }
    if (isBusyStatus(state.status))
        state.status = QStringLiteral("disconnected");
    state.activeTurnStartedAt.reset();
    state.canSendFollowUp = false;
}

QList<TeamMember> TeamModel::markStoppedCore(QList<TeamMember> members) {
    for (TeamMember &member : members) {
        if (isBusyStatus(member.status))
            member.status = QStringLiteral("disconnected");
    }
    return members;
}

QList<TeamOverviewMember> TeamModel::markStoppedCore(QList<TeamOverviewMember> members) {
    for (TeamOverviewMember &member : members) {
        if (isBusyStatus(member.status))
            member.status = QStringLiteral("disconnected");
        for (TeamOverviewConversation &conversation : member.conversations) {
            // A conversation without a status stays without one.
            if (conversation.status && isBusyStatus(*conversation.status))
                conversation.status = QStringLiteral("disconnected");
        }
    }
    return members;
}

void TeamModel::setGitSetupMember(std::optional<TeamMember> member) {
    m_gitSetupMember = std::move(member);
    emit gitSetupMemberChanged();
}

void TeamModel::setWorkspaceChanges(std::optional<TeamConversationKey> key) {
    m_workspaceChanges = std::move(key);
    emit workspaceChangesChanged();
}

// Keeps the shown messages by conversation, for joining with a later read, and the whole state by
// member, for showing it again at once. It must run while m_state still holds the old record, and
// it needs the member shown before the switch.
void TeamModel::parkShownPage(const std::optional<QString> &shownMember) {
    if (!m_state)
        return;
    // A full map is emptied as a whole, since no order of use is tracked that would tell which
    // entry to give up.
    if (m_historyPages.size() >= historyPageLimit)
        m_historyPages.clear();
    m_historyPages.insert(m_state->conversationId, TeamHistoryPage{m_state->messages, m_state->nextBefore});
    // Its messages are the page's own, shared rather than copied.
    if (shownMember) {
        if (m_parkedStates.size() >= historyPageLimit)
            m_parkedStates.clear();
        m_parkedStates.insert(*shownMember, *m_state);
    }
}

void TeamModel::showParkedState(const QString &memberID, const std::optional<QString> &conversationID) {
    // Taken either way: while the member shows, the state parked for it would only grow stale.
    std::optional<TeamState> parked;
    if (const auto found = m_parkedStates.find(memberID); found != m_parkedStates.end()) {
        parked = std::move(found.value());
        m_parkedStates.erase(found);
    }
    // A parked state of another conversation than the one asked for is discarded. Callers reset
    // m_state first, so nothing shows until the read answers.
    if (!parked || (conversationID && parked->conversationId != *conversationID))
        return;
    m_state = std::move(parked);
    // When no conversation was asked for, the selection settles on the parked one.
    m_conversationID = m_state->conversationId;
}

// Makes the same switch as load() but without reading. A load() for the same member and
// conversation afterwards finds the selection in place and leaves out its own switch.
void TeamModel::prepareSelection(const QString &memberID, const std::optional<QString> &conversationID) {
    if (m_memberID == memberID && (!conversationID || m_conversationID == conversationID))
        return;
    // Replies still on their way belong to the former selection and must not replace the new one.
    m_reads.dropStarted();
    parkShownPage(m_memberID);
    m_memberID = memberID;
    m_conversationID = conversationID;
    m_state.reset();
    showParkedState(memberID, conversationID);
    setError(std::nullopt);
    setLoading(!m_state);
    emit selectionChanged();
    emit stateChanged();
}

QCoro::Task<void> TeamModel::load(QString memberID, std::optional<QString> conversationID) {
    const QPointer<TeamModel> self(this);
    // Asking for the shown member without naming a conversation counts as a refresh: the shown
    // state stays in place and no selection change is announced.
    const bool changes = !(m_memberID == memberID &&
                           (!conversationID || (m_conversationID && m_conversationID == conversationID)));
    // The former member is needed below, to file the shown state under the right id.
    const std::optional<QString> shownMember = std::exchange(m_memberID, memberID);
    m_conversationID = conversationID;
    if (changes) {
        m_reads.dropStarted();
        parkShownPage(shownMember);
        m_state.reset();
        // What the member showed last shows again at once; the read below brings it up to date.
        showParkedState(memberID, conversationID);
        setError(std::nullopt);
        emit selectionChanged();
        emit stateChanged();
    }
    setLoading(!m_state);
    const quint64 read = m_reads.start();
    // A copy of the pointer keeps the client alive during the call, even if the model is deleted
    // meanwhile.
    const std::shared_ptr<CoreCalling> client = m_client;

    QByteArray bytes;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.state"), stateParams(memberID, conversationID));
        bytes = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // A later read reports its own failure; what an earlier one read still shows until a later one has,
    // so a caller awaiting a refresh sees the state it asked after.
    if (!self || !m_reads.mayReport(read, failure.has_value()))
        co_return;
    if (failure) {
        setError(*failure);
        setLoading(false);
        co_return;
    }
    std::optional<TeamState> state;
    try {
        QCoro::Task<TeamState> decoding = decodeCoreResponse<TeamState>(std::move(bytes));
        state.emplace(co_await std::move(decoding));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Tested again because decoding is another wait, during which a later read may have finished
    // or the selection may have changed.
    if (!self || !m_reads.mayReport(read, failure.has_value()))
        co_return;
    if (failure) {
        setError(*failure);
        setLoading(false);
        co_return;
    }
    m_reads.show(read);

    // Messages loaded earlier for the same conversation are joined on, so a reload does not throw
    // away the older part of the transcript. If another conversation was showing, the parked page
    // of this one is used and removed from the map.
    if (m_state && m_state->conversationId == state->conversationId)
        // The shown record is replaced below, so its messages move rather than copy.
        joinEarlierPage(*state, TeamHistoryPage{std::move(m_state->messages), m_state->nextBefore});
    else if (m_historyPages.contains(state->conversationId))
        joinEarlierPage(*state, m_historyPages.take(state->conversationId));
    const TeamConversationKey key{memberID, state->conversationId};
    reconcileQuestionDrafts(key, *state);
    seedDraftImages(key, *state);
    // The comparison holds just for a stored false; a record that says nothing about the check
    // does not count as finished.
    if (m_state && m_state->conversationId == state->conversationId && m_state->workspaceChecking == false) {
        // The check of the shown record has finished; a reload must not bring back its "checking" mark.
        state->workspaceChecking = false;
        if (m_state->workspaceBlocker)
            state->workspaceBlocker = m_state->workspaceBlocker;
    }
    if (m_coreGone) // read just before the end: what it says runs no longer
        markStoppedCore(*state);
    // Worked out before m_state is replaced, since it compares the old record with the new one:
    // the same conversation, whose worktree was removed and now is not.
    const bool restored = m_state && m_state->conversationId == state->conversationId &&
                          m_state->workspaceRemoved.value_or(false) &&
                          !state->workspaceRemoved.value_or(false);
    m_state = std::move(state);
    m_conversationID = m_state->conversationId;
    emit stateChanged();
    emit conversationUpdated(memberID, *m_state);
    if (!self)
        co_return;
    // Comes after the new state is stored, because it reads the checking mark from m_state.
    controlWorkspaceCheck(key);
    // A state shows: the screen waits for nothing, though a later read may still be on its way.
    setLoading(false);
    // Detached, so the caller of load() does not wait for the connection, which itself ends in
    // another load().
    if (restored)
        detach(connectLoadedConversation(memberID, m_agentAccess), "reconnecting a restored worktree");
}

// Puts the older messages of an earlier page in front of a newly read one. With 1 to 50 held and
// 41 to 90 read, the items 41 to 50 are shared, so 1 to 40 are kept and the result runs from 1 to
// 90. Had the earlier page ended at 30, nothing would be shared and the new page would stay alone,
// rather than hiding a gap.
void joinEarlierPage(TeamState &state, TeamHistoryPage earlier) {
    if (state.messages.isEmpty())
        return;
    const qint64 first = state.messages.first().seq;
    // The new page's items by the hash of their id first: most older messages are told apart by one
    // integer lookup, without comparing texts.
    QSet<size_t> newHashes;
    QSet<QString> newItems;
    newHashes.reserve(state.messages.size());
    newItems.reserve(state.messages.size());
    for (const TeamMessage &message : state.messages) {
        newHashes.insert(qHash(message.itemId));
        newItems.insert(message.itemId);
    }
    const auto shared = [&](const TeamMessage &message) {
        return newHashes.contains(qHash(message.itemId)) && newItems.contains(message.itemId);
    };
    // What is kept is nearly always the front of the earlier page; then the page is cut where the new one
    // starts instead of every message being moved, which keeps a long transcript's reload cheap.
    QList<bool> kept(earlier.messages.size());
    qsizetype keptCount = 0;
    qsizetype prefix = -1; // length of the kept front, while every kept message belongs to it
    bool overlaps = false;
    for (qsizetype i = 0; i < earlier.messages.size(); ++i) {
        const TeamMessage &message = earlier.messages.at(i);
        const bool inNew = shared(message);
        overlaps = overlaps || inNew;
        // An item found in both pages is taken from the new one, whatever its old sequence number,
        // so it appears once and with its latest content.
        kept[i] = message.seq < first && !inNew;
        if (kept[i])
            ++keptCount;
        else if (prefix < 0)
            prefix = i;
    }
    if (keptCount == 0 || !overlaps)
        return; // pages that do not touch are not joined
    // Equal numbers mean that the kept messages are exactly the front. Kept, kept, dropped gives a
    // count of 2 and a prefix of 2, so cutting is enough; kept, dropped, kept gives 2 and 1, and
    // the messages have to be gathered one by one.
    if (prefix < 0 || prefix == keptCount) {
        earlier.messages.resize(keptCount);
    } else {
        QList<TeamMessage> front;
        front.reserve(keptCount + state.messages.size());
        for (qsizetype i = 0; i < earlier.messages.size(); ++i)
            if (kept[i])
                front.append(std::move(earlier.messages[i]));
        earlier.messages = std::move(front);
    }
    earlier.messages.append(std::move(state.messages));
    state.messages = std::move(earlier.messages);
    // The joined page starts where the earlier one did, so loading further back continues from its
    // position.
    state.nextBefore = earlier.nextBefore;
}

void TeamModel::seedDraftImages(const TeamConversationKey &key, const TeamState &state) {
    // Images are taken from the core once for a conversation. A later reload must not overwrite
    // what was attached or removed since, nor interfere with an import in progress.
    if (m_loadedImageDrafts.contains(key) || m_importingImages.contains(key))
        return;
    TeamDraft seeded = draft(key);
    seeded.images = state.draftAttachments.value_or(QList<TeamImageAttachment>());
    m_loadedImageDrafts.insert(key);
    storeDraft(key, std::move(seeded));
}

void TeamModel::abandonWorkspaceCheck() {
    m_inspectionKey.reset();
    // A new id makes a check still waiting for its reply find a mismatch and drop its result.
    m_inspectionID = QUuid::createUuid();
    finishWorkspaceCheck();
}

void TeamModel::finishWorkspaceCheck() {
    // Deleted from the event loop, so a reconnect waiting for it resumes outside this call.
    if (QObject *done = m_inspectionDone.data()) {
        // Cleared before the deletion is due, so a check started meanwhile can put its own object
        // here.
        m_inspectionDone.clear();
        done->deleteLater();
    }
}

void TeamModel::controlWorkspaceCheck(const TeamConversationKey &key) {
    const bool checking = m_state && m_state->workspaceChecking.value_or(false);
    // A reload during a check of the same conversation lets that check go on instead of starting a
    // second one.
    if (m_inspectionDone && m_inspectionKey == key && checking)
        return;
    abandonWorkspaceCheck();
    if (!checking)
        return;
    m_inspectionKey = key;
    m_inspectionID = QUuid::createUuid();
    // Key, id and this object must be in place before the task starts, because it runs at once up
    // to its first wait. connectLoadedConversation() waits for this object to be destroyed.
    m_inspectionDone = new QObject(this);
    detach(runWorkspaceCheck(key, m_inspectionID), "the workspace check");
}

QCoro::Task<void> TeamModel::runWorkspaceCheck(TeamConversationKey key, QUuid id) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<WorkspaceDisplay> display;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.workspace.display"), conversationParams(key));
        const QByteArray bytes = co_await std::move(call);
        display = parseWorkspaceDisplay(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || m_inspectionID != id)
        co_return;
    if (m_memberID == key.memberID && m_state && m_state->conversationId == key.conversationID) {
        if (display) {
            m_state->workspaceBlocker = display->workspaceBlocker;
            m_state->workspaceBranch = display->workspaceBranch;
        } else {
            // A failed check counts as a blocker with the failure as its text, which also keeps
            // connectLoadedConversation() from connecting.
            m_state->workspaceBlocker = failure;
        }
        // Cleared before the waiting object is released below, so a connection that resumes does
        // not find the check still marked as running.
        m_state->workspaceChecking = false;
        emit stateChanged();
        if (!self)
            co_return;
    }
    // Tested again, since a listener of stateChanged may have started another check whose key and
    // object must stay.
    if (m_inspectionID == id) {
        m_inspectionKey.reset();
        finishWorkspaceCheck();
    }
}

QCoro::Task<void> TeamModel::openConversation(QString memberID, std::optional<QString> conversationID,
                                              bool agentAccess) {
    const QPointer<TeamModel> self(this);
    // Without an id, a member already shown keeps its conversation; for another member the choice
    // is left to the core's reply.
    const std::optional<QString> conversation =
        conversationID ? conversationID : (m_memberID == memberID ? m_conversationID : std::nullopt);
    co_await load(memberID, conversation);
    if (!self)
        co_return;
    if (m_memberID == memberID && m_state) {
        emit conversationOpened(memberID, *m_state);
        if (!self)
            co_return;
    }
    co_await connectLoadedConversation(memberID, agentAccess);
}

QCoro::Task<void> TeamModel::reopenMember(QString memberID, bool agentAccess) {
    // Asking again for the conversation that failed would fail again; so would the refresh that may be
    // reading it again right now, which the person's choice supersedes.
    if (m_memberID == memberID && !m_state && (m_error || !m_loading)) {
        m_reads.dropStarted();
        // With the id gone, openConversation() finds none to fall back on and asks for the member
        // alone.
        m_conversationID.reset();
        setError(std::nullopt);
        emit selectionChanged();
    }
    QCoro::Task<void> opening = openConversation(memberID, std::nullopt, agentAccess);
    co_await std::move(opening);
}

// Connects the agent of the shown conversation if nothing speaks against it, after waiting for a
// running workspace check. A successful connection is followed by a reload, so the new status
// shows.
QCoro::Task<void> TeamModel::connectLoadedConversation(QString memberID, bool agentAccess) {
    const QPointer<TeamModel> self(this);
    if (m_memberID != memberID || !m_state)
        co_return;
    const QString conversation = m_state->conversationId;
    if (QObject *running = m_inspectionDone.data()) {
        // The object goes away when the check ends or with the model, so this wait always ends.
        co_await qCoro(running, &QObject::destroyed);
        if (!self)
            co_return;
    }
    // The owner may have moved to another conversation during the wait.
    if (m_memberID != memberID || m_conversationID != conversation || !m_state)
        co_return;
    // This reference holds just up to the next wait, after which m_state may have been replaced;
    // the code below the call uses the copied ids instead.
    const TeamState &state = *m_state;
    const TeamConversationKey key{memberID, conversation};
    const auto member = std::find_if(m_members.cbegin(), m_members.cend(),
                                     [&](const TeamMember &candidate) { return candidate.id == memberID; });
    if (!agentAccess || member == m_members.cend() || member->revoked ||
        state.status != QLatin1String("disconnected") || state.workspaceRemoved.value_or(false) ||
        state.workspaceChecking.value_or(false) || state.workspaceBlocker ||
        m_connectingConversations.contains(key) || m_workspaceOperations.contains(key) ||
        state.workspaceOperation)
        co_return;

    // Stays set through the reload below, so a further attempt for the same conversation ends at
    // the test above instead of connecting twice.
    m_connectingConversations.insert(key);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(client, QStringLiteral("team.connect"), conversationParams(key));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    // The result matters just for the conversation it was asked for; after a switch, neither its
    // error nor a reload may touch what is shown now.
    if (m_memberID == memberID && m_conversationID == conversation) {
        if (failure)
            setError(*failure);
        else
            co_await load(memberID, conversation);
    }
    if (self)
        m_connectingConversations.remove(key);
}

QCoro::Task<bool> TeamModel::requestNoteSave(TeamNoteTarget target) {
    const auto reply = std::make_shared<TeamNoteSave>();
    emit saveNote(target, reply);
    // Looked at right after the signal, so a receiver has to answer while its slot runs; an answer
    // from a queued slot would come too late. Without one the caller gets an exception rather than
    // false, which tells a missing editor apart from a save that failed.
    std::optional<QCoro::Task<bool>> save = reply->take();
    if (!save)
        throw CoreError(QStringLiteral("The note editor is no longer available."));
    const bool saved = co_await std::move(*save);
    co_return saved;
}

} // namespace kelm
