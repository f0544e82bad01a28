// The model's side of dictation: starting a recording for a target, routing the finished transcript to the
// answer, note or composer draft it was for, keeping the text of a failed recording, and feeding the
// recorder the core's record of the session.
#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QJsonObject>
#include <QMetaMethod>

namespace kelm {

namespace {
// refreshDictation uses only the dictation part of this reply; its messages are not merged into
// the shown ones.
QJsonObject pollParams(const TeamConversationKey &key) {
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("before"), 1);
    return params;
}
} // namespace

void TeamModel::appendToDraft(const TeamConversationKey &key, const QString &text) {
    QStringList parts{draft(key).text, text};
    // Empty parts go before joining, so no stray line break appears: "Hi" and "there" become "Hi",
    // a line break and "there", while an empty draft gives just "there".
    parts.removeAll(QString());
    editDraft(key, parts.join(QLatin1Char('\n')));
}

void TeamModel::beginDictation(const TeamConversationTarget &target, QWindow *window) {
    // Ignored without a notice while a recording is in progress or a message of this conversation
    // is still being sent.
    if (m_dictation->phase() != TeamDictation::Phase::Idle || m_sending.contains(target.key))
        return;
    setComposerNotice(std::nullopt);
    m_dictation->begin(this, target, window, {});
}

QCoro::Task<void> TeamModel::finishDictation(bool sendImmediately) {
    const QPointer<TeamModel> self(this);
    // Copied before finish(), because the recorder's own target may have changed once the wait is
    // over, and the transcript must go where the recording was started.
    const std::optional<TeamConversationTarget> target = m_dictation->target();
    if (!target)
        co_return;
    QCoro::Task<std::optional<TeamDictationResult>> finishing = m_dictation->finish();
    const std::optional<TeamDictationResult> result = co_await std::move(finishing);
    if (!self || !result)
        co_return;
    co_await acceptDictation(*result, *target, sendImmediately);
}

// The target decides the route: a question first, then a note, otherwise the composer draft. Only
// the composer route looks at sendImmediately; an answer is left for the owner to send.
QCoro::Task<void> TeamModel::acceptDictation(TeamDictationResult result, TeamConversationTarget target,
                                             bool sendImmediately) {
    const QPointer<TeamModel> self(this);
    std::optional<QString> recorderMessage;
    // The recorder's error moves into the notice shown below, but only if the recorder still
    // points at this conversation; another conversation's error is left alone.
    if (m_dictation->target() && m_dictation->target()->key == target.key) {
        recorderMessage = m_dictation->error();
        m_dictation->setError(std::nullopt);
    }
    const auto incomplete = [&](const QString &fallback) { return recorderMessage.value_or(fallback); };

    if (target.question) {
        appendQuestionTranscript(result.text, *target.question);
        if (result.complete)
            noticeFor(target,
                      QStringLiteral("Transcript added to the answer draft. Review and send your answer."),
                      false);
        else
            noticeFor(target, incomplete(QStringLiteral("Check the recovered answer draft before sending.")),
                      true);
        co_return;
    }

    if (target.note) {
        // An incomplete transcript is always reviewed; the setting is asked only for a complete
        // one.
        const bool review = result.complete ? reviewNotesAfterRecording() : true;
        emit receiveNote(result.text, *target.note, review);
        // Slots run inside the emit and could destroy the model, so this check is needed although
        // nothing was awaited.
        if (!self)
            co_return;
        // Saves unasked only when review is off, the text is more than white space and something
        // is connected to saveNote to carry the save out. Otherwise the note stays a draft and the
        // notices further down apply.
        if (!review && !result.text.trimmed().isEmpty() &&
            isSignalConnected(QMetaMethod::fromSignal(&TeamModel::saveNote))) {
            std::optional<QString> failure;
            bool saved = false;
            try {
                QCoro::Task<bool> saving = requestNoteSave(*target.note);
                saved = co_await std::move(saving);
            } catch (const std::exception &error) {
                failure = failureText(error);
            }
            if (!self)
                co_return;
            if (failure) {
                // The text already went out with the first emit, so this one carries none and only
                // turns review on.
                emit receiveNote(QString(), *target.note, true);
                if (!self)
                    co_return;
                noticeFor(target, *failure + QStringLiteral(" Review the note draft before saving."), true);
            } else {
                // A false result is no failure, since failures arrive as exceptions: the note was
                // saved, but edits made since are still in the draft.
                noticeFor(target,
                          saved ? QStringLiteral("Voice note saved.")
                                : QStringLiteral("Voice note saved. Newer edits remain in the note draft."),
                          false);
            }
            co_return;
        }
        if (result.complete)
            noticeFor(target, QStringLiteral("Transcript added to note draft. Review and save the note."),
                      false);
        else
            noticeFor(target, incomplete(QStringLiteral("Check the recovered note draft before saving.")),
                      true);
        co_return;
    }

    const TeamConversationKey key = target.key;
    appendToDraft(key, result.text);
    if (!self)
        co_return;
    // An incomplete transcript is never sent by itself. What goes out is the whole draft, so words
    // typed before the recording are sent along with the transcript.
    if (sendImmediately && result.complete) {
        co_await sendMessage(draft(key), target, true);
        co_return;
    }
    if (result.complete)
        noticeFor(target, QStringLiteral("Transcript added to draft."), false);
    else
        noticeFor(target, incomplete(QStringLiteral("Check the transcript before sending.")), true);
}

// Follows the same three routes as acceptDictation, but never saves or sends: the text is put in
// place and the notice is always an error that asks for a review.
void TeamModel::recoverDictation(const QString &text, const TeamConversationTarget &target,
                                 const QString &message) {
    QString notice;
    if (target.question) {
        appendQuestionTranscript(text, *target.question);
        notice = message +
                 QStringLiteral(" Text was added to the original answer draft. Review it before sending.");
    } else if (target.note) {
        const QPointer<TeamModel> self(this);
        emit receiveNote(text, *target.note, true);
        if (!self)
            return;
        notice =
            message + QStringLiteral(" Received text was added to the note draft. Review it before saving.");
    } else {
        appendToDraft(target.key, text);
        notice = message +
                 QStringLiteral(" Text received so far was added to your draft. Review it before sending.");
    }
    noticeFor(target, notice, true);
}

QCoro::Task<void> TeamModel::refreshDictation() {
    const QPointer<TeamModel> self(this);
    // Watched apart from the model, as both are used after the wait.
    const QPointer<TeamDictation> recorder(m_dictation);
    if (m_dictation->phase() == TeamDictation::Phase::Idle || !m_dictation->serverStarted() ||
        !m_dictation->id() || !m_dictation->target())
        co_return;
    // The id ties the reply to one recording, so a late answer can't update or fail a recording
    // started since.
    const QString recording = *m_dictation->id();
    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<TeamState> state;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.state"), pollParams(m_dictation->target()->key));
        const QByteArray bytes = co_await std::move(call);
        // Spares decoding a stale reply. The same check after the try block is still needed,
        // because an exception from the call skips this one.
        if (!self || !recorder || recorder->id() != recording)
            co_return;
        state.emplace(decodeRecord<TeamState>(bytes));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !recorder || recorder->id() != recording)
        co_return; // the recording ended or was replaced meanwhile
    // A failed poll ends up with the recorder rather than in the model's own error. Without a
    // failure, state was filled in the try block, so reading it is valid.
    if (failure)
        recorder->fail(*failure, std::nullopt);
    else
        recorder->update(state->dictation);
}

} // namespace kelm
