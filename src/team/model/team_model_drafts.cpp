// Drafts, answers, the composer notice, sending and saving prompts.
#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "model/decode_core_response.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace kelm {

namespace {
const QString workFeedbackPrefix = QStringLiteral("work-feedback:");

QJsonObject sendParams(const TeamDraft &draft, const TeamConversationKey &key) {
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("text"), draft.text);
    if (draft.entryID)
        params.insert(QStringLiteral("entryId"), *draft.entryID);
    if (!draft.images.isEmpty()) {
        QJsonArray ids;
        for (const TeamImageAttachment &image : draft.images)
            ids.append(image.id);
        params.insert(QStringLiteral("attachmentIds"), ids);
    }
    return params;
}

QJsonObject promptParams(const QList<TeamSavedPrompt> &prompts, const TeamMember &member) {
    QJsonArray list;
    for (const TeamSavedPrompt &prompt : prompts)
        list.append(QJsonObject{{QStringLiteral("id"), prompt.id}, {QStringLiteral("text"), prompt.text}});
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), member.id);
    params.insert(QStringLiteral("expectedRevision"), member.promptsRevision.value_or(1));
    params.insert(QStringLiteral("prompts"), list);
    return params;
}
// The draft once `sent` has gone out of it: its words, its entry and its images leave; anything else stays.
TeamDraft withoutSent(TeamDraft current, const TeamDraft &sent) {
    if (current.text == sent.text)
        current.text.clear();
    if (current.entryID == sent.entryID) {
        current.entryID.reset();
        current.entryTitle.reset();
    }
    QSet<QString> gone;
    for (const TeamImageAttachment &image : sent.images)
        gone.insert(image.id);
    current.images.removeIf([&](const TeamImageAttachment &image) { return gone.contains(image.id); });
    return current;
}

// `sent` put back into the draft after the core did not take it: its words come first, what was typed since
// follows on a line of its own, and nothing chosen since is replaced. Its words come back as they went, so
// that sending them again is a repeat of the call the core may still answer.
TeamDraft withUnsentBack(TeamDraft current, const TeamDraft &sent) {
    if (current.text.isEmpty())
        current.text = sent.text;
    else if (!sent.text.isEmpty())
        current.text = sent.text + QLatin1Char('\n') + current.text;
    if (!current.entryID) {
        current.entryID = sent.entryID;
        current.entryTitle = sent.entryTitle;
    }
    QList<TeamImageAttachment> images = sent.images;
    for (const TeamImageAttachment &image : std::as_const(current.images)) {
        const bool known = std::any_of(images.cbegin(), images.cend(),
                                       [&](const TeamImageAttachment &kept) { return kept.id == image.id; });
        if (!known)
            images.append(image);
    }
    current.images = std::move(images);
    return current;
}

// The draft once `sent`, put back when its answer did not come in time, turns out to have been taken: its
// words leave the head of the draft, with the line break that kept them apart from what was typed since.
TeamDraft withoutPutBack(TeamDraft current, const TeamDraft &sent) {
    TeamDraft rest = withoutSent(current, sent);
    if (!sent.text.isEmpty() && current.text.startsWith(sent.text + QLatin1Char('\n')))
        rest.text = current.text.mid(sent.text.size() + 1);
    return rest;
}
} // namespace

void TeamModel::storeDraft(const TeamConversationKey &key, TeamDraft draft) {
    m_drafts.insert(key, std::move(draft));
    emit draftsChanged();
}

bool TeamModel::hasUnsentDraft(const TeamConversationKey &key) const {
    const auto found = m_drafts.constFind(key);
    return found != m_drafts.cend() &&
           (!found->text.trimmed().isEmpty() || found->entryID || !found->images.isEmpty());
}

void TeamModel::editDraft(const TeamConversationKey &key, const QString &text) {
    TeamDraft edited = draft(key);
    edited.text = text;
    storeDraft(key, std::move(edited));
    if (!text.isEmpty())
        emit draftEdited(key);
}

void TeamModel::attachEntry(const std::optional<std::pair<QString, QString>> &entry,
                            const TeamConversationKey &key) {
    if (entry)
        emit draftEdited(key);
    TeamDraft edited = draft(key);
    edited.entryID = entry ? std::optional<QString>(entry->first) : std::nullopt;
    edited.entryTitle = entry ? std::optional<QString>(entry->second) : std::nullopt;
    storeDraft(key, std::move(edited));
}

void TeamModel::editQuestionDraft(const TeamQuestionDraftKey &key, const QString &text) {
    // Stored before anyone hears of the edit: a view that redraws on the news must find the new text, or
    // it puts the old one back in the field being typed into.
    m_questionDrafts.insert(key, text);
    if (!text.isEmpty())
        emit draftEdited(key.conversation);
    emit questionDraftsChanged();
}

void TeamModel::appendQuestionTranscript(const QString &text, const TeamQuestionDraftKey &key) {
    QStringList parts{m_questionDrafts.value(key), text};
    parts.removeAll(QString());
    m_questionDrafts.insert(key, parts.join(QLatin1Char('\n')));
    emit questionDraftsChanged();
}

void TeamModel::reconcileQuestionDrafts(const TeamConversationKey &key, const TeamState &state) {
    if (state.conversationId != key.conversationID)
        return;
    QSet<QString> pending;
    for (const TeamApproval &approval : state.approvals)
        pending.insert(approval.id);
    // A record without the list says nothing of the Work requests (a core that leaves it out, a partial
    // read): their answers stay until a record that lists the requests no longer names them.
    const std::optional<QList<WorkFeedbackRequest>> &feedback = state.workFeedback;
    QHash<TeamQuestionDraftKey, QString> kept;
    for (auto it = m_questionDrafts.cbegin(); it != m_questionDrafts.cend(); ++it) {
        const TeamQuestionDraftKey &draftKey = it.key();
        bool keep = true;
        if (draftKey.conversation.memberID == key.memberID &&
            draftKey.conversation.conversationID == key.conversationID) {
            if (draftKey.approvalID.startsWith(workFeedbackPrefix)) {
                keep = !feedback ||
                       std::any_of(feedback->cbegin(), feedback->cend(),
                                   [&](const WorkFeedbackRequest &request) {
                                       return request.kind == QLatin1String("feedback") &&
                                              workFeedbackPrefix + request.runId == draftKey.approvalID &&
                                              request.question == draftKey.questionID;
                                   });
            } else {
                keep = pending.contains(draftKey.approvalID);
            }
        }
        if (keep)
            kept.insert(draftKey, it.value());
    }
    m_questionDrafts = std::move(kept);
    emit questionDraftsChanged();
}

QCoro::Task<void> TeamModel::refreshQuestionDrafts(TeamConversationKey key) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<TeamState> state;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.state"), conversationParams(key));
        const QByteArray bytes = co_await std::move(call);
        state.emplace(decodeRecord<TeamState>(bytes));
    } catch (const std::exception &) {
        co_return; // the answers stay as they were
    }
    if (self)
        reconcileQuestionDrafts(key, *state);
}

void TeamModel::setComposerNotice(std::optional<TeamComposerNotice> notice) {
    m_composerNotice = std::move(notice);
    emit composerNoticeChanged();
    scheduleNoticeDismissal();
}

void TeamModel::scheduleNoticeDismissal() {
    const quint64 generation = ++m_noticeGeneration; // cancels the earlier dismissal
    if (!m_composerNotice || m_composerNotice->isError)
        return;
    detach(dismissNoticeLater(m_composerNotice->id, generation), "dismissing the composer notice");
}

QCoro::Task<void> TeamModel::dismissNoticeLater(QUuid id, quint64 generation) {
    const QPointer<TeamModel> self(this);
    const std::function<QCoro::Task<void>()> wait = waitForNoticeDismissal;
    try {
        QCoro::Task<void> waiting = wait();
        co_await std::move(waiting);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || generation != m_noticeGeneration)
        co_return;
    if (m_composerNotice && m_composerNotice->id == id)
        setComposerNotice(std::nullopt);
}

QCoro::Task<bool> TeamModel::sendMessage(TeamDraft draft, TeamConversationTarget target, bool clearDraft) {
    const QPointer<TeamModel> self(this);
    const TeamConversationKey key = target.key;
    if (draft.text.trimmed().isEmpty() && draft.images.isEmpty())
        co_return false;
    if (m_sending.contains(key) || m_importingImages.contains(key))
        co_return false;
    emit draftEdited(key);
    if (!self)
        co_return false;
    m_sending.insert(key);
    // The composer empties at once, so that what is typed while the message travels starts a new draft
    // rather than being lost or sent along; the copy goes back if the core does not take the message.
    if (clearDraft) {
        m_sentAwaitingReply.insert(key, draft);
        storeDraft(key, withoutSent(this->draft(key), draft));
    }
    emit sendingChanged();

    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<QString> failure;
    std::optional<CoreNoAnswer> unanswered;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.send"), sendParams(draft, key));
        const QByteArray bytes = co_await std::move(call);
        readReplyObject(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    if (!self)
        co_return !failure;
    if (clearDraft)
        m_sentAwaitingReply.remove(key);
    if (failure) {
        if (clearDraft)
            storeDraft(key, withUnsentBack(this->draft(key), draft));
        const TeamComposerNotice notice{QUuid::createUuid(), target, *failure, true};
        setComposerNotice(notice);
        m_sending.remove(key);
        emit sendingChanged();
        if (unanswered)
            detach(takeLateSend(*unanswered, draft, target, clearDraft, notice.id), "taking a late send");
        co_return false;
    }

    sent(key, clearDraft);
    setComposerNotice(std::nullopt);
    co_await refresh();
    if (!self)
        co_return true;
    m_sending.remove(key);
    emit sendingChanged();
    co_return true;
}

void TeamModel::sent(const TeamConversationKey &key, bool clearDraft) {
    m_sentMessageGeneration[key] += 1;
    emit sentMessageGenerationChanged();
    m_scrollPositions.remove(key.conversationID); // the transcript follows the new message
    if (clearDraft && this->draft(key).isEmpty() && m_drafts.contains(key)) {
        m_drafts.remove(key);
        emit draftsChanged();
    }
}

QCoro::Task<void> TeamModel::takeLateSend(CoreNoAnswer unanswered, TeamDraft draft,
                                          TeamConversationTarget target, bool clearDraft, QUuid notice) {
    const QPointer<TeamModel> self(this);
    try {
        QCoro::Task<QByteArray> late = unanswered.lateAnswer();
        const QByteArray bytes = co_await std::move(late);
        Q_UNUSED(bytes);
    } catch (const std::exception &) {
        co_return; // not taken, or sent again: that send's own answer tells
    }
    if (!self)
        co_return;
    // Taken after all: what went back into the composer leaves it, and the failure it was shown with.
    const TeamConversationKey &key = target.key;
    if (clearDraft)
        storeDraft(key, withoutPutBack(this->draft(key), draft));
    sent(key, clearDraft);
    if (m_composerNotice && m_composerNotice->id == notice)
        setComposerNotice(std::nullopt);
    co_await refresh();
}

QCoro::Task<void> TeamModel::savePrompts(QList<TeamSavedPrompt> prompts, TeamMember member) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<QByteArray> call =
        client->call(QStringLiteral("team.prompts.save"), promptParams(prompts, member));
    const QByteArray bytes = co_await std::move(call);
    readReplyObject(bytes);
    if (self)
        co_await refresh();
}

} // namespace kelm
