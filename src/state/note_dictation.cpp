// Voice notes on entries: starting one for an entry through a member's conversation, and opening the
// entry a note is for from the dictation strip.
#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/reply_object.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/model/team_model.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace kelm {

namespace {

// Serves both ways the wait can end badly: the model pointer has become null, or the writer wait
// returned false.
CoreError editorGone() {
    return CoreError(QString::fromUtf8("The note editor is no longer available."));
}

// The values are positional, so their order must match the members of TeamNoteTarget. The notes
// copied here are also what openNote shows when the entry can't be found and has no draft.
TeamNoteTarget noteTargetOf(const Entry &entry, const QString &projectID) {
    return TeamNoteTarget{entry.id, projectID, entry.collectionId, entry.title, entry.notes, entry.revision};
}

QJsonObject targetParams(const QString &memberID) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    return params;
}

// Finds the conversation the note goes to once pending outline edits are written, and takes the entry as
// it is then.
QCoro::Task<std::optional<TeamConversationTarget>> resolveNoteTarget(QPointer<AppModel> model,
                                                                     QString memberID, Entry entry,
                                                                     QString projectID,
                                                                     TeamConversationTarget target) {
    if (!model)
        throw editorGone();
    // This comes before the wait so that renames made from open title edits are queued in time for
    // the writer to send them.
    model->commitInlineDrafts();
    QCoro::Task<bool> waiting = model->waitForOutlineWriter();
    const bool alive = co_await std::move(waiting);
    if (!model || !alive)
        throw editorGone();
    // The writer also stops when a write fails, leaving its changes queued. Going on then would
    // take the entry without those edits.
    if (!model->outlineChanges().isEmpty())
        throw CoreError(QStringLiteral("Save or discard pending outline changes before recording a note."));
    // The shared pointer stays in the coroutine's frame, so the client outlives the call even if
    // the model is destroyed meanwhile.
    const std::shared_ptr<CoreCalling> client = model->team().sharedClient();
    QCoro::Task<QByteArray> calling =
        client->call(QStringLiteral("team.dictation.target"), targetParams(memberID));
    const QByteArray reply = co_await std::move(calling);
    if (!model)
        throw editorGone();
    const QJsonValue conversation = readReplyObject(reply).value(QStringLiteral("conversationId"));
    // A reply without the key gives an undefined value, which fails this test just as a null does.
    if (!conversation.isString())
        throw CoreError(QStringLiteral("Open a conversation with this Team member first."));

    const QList<Entry> &entries = model->snapshot().entries;
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](const Entry &candidate) { return candidate.id == entry.id; });
    // The snapshot may have moved on during the waits: an entry passed in at revision 4 and now at
    // 5 gives a note for 5. If it has left the snapshot, the original copy is used.
    const Entry &latest = found != entries.cend() ? *found : entry;
    target.key.conversationID = conversation.toString();
    target.note = noteTargetOf(latest, projectID);
    co_return target;
}

// Both parameters are taken by value because the task runs on after its caller has returned.
// Failures go to the error message instead of being thrown, and a vanished model ends it quietly.
QCoro::Task<void> openNote(QPointer<AppModel> model, TeamNoteTarget note) {
    if (!model)
        co_return;
    QCoro::Task<bool> waiting = model->waitForOutlineWriter();
    const bool alive = co_await std::move(waiting);
    if (!model || !alive)
        co_return;
    if (!model->outlineChanges().isEmpty()) {
        model->setErrorMessage(
            QStringLiteral("Save or discard pending outline changes before opening the note."));
        co_return;
    }
    model->setSelectedProjectID(note.projectID);
    QCoro::Task<void> refreshing = model->refresh();
    co_await std::move(refreshing);
    if (!model)
        co_return;
    const QList<Entry> &entries = model->snapshot().entries;
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const Entry &candidate) {
        return candidate.id == note.entryID && !candidate.deletedAt;
    });
    if (found != entries.cend()) {
        // Copied because `found` points into the snapshot's list, and the calls below should not
        // depend on that list staying in place.
        const Entry entry = *found;
        model->setNavigation(QStringLiteral("collections:") + entry.collectionId);
        model->showEntryDetails(entry);
        co_return;
    }
    // An unsaved draft for the entry takes precedence over the text carried by the note, even when
    // the draft's notes are empty.
    const auto draft = model->entryDrafts().constFind(note.entryID);
    const QString notes = draft != model->entryDrafts().constEnd() ? draft->notes : note.notes;
    model->setErrorMessage(QStringLiteral("This item is no longer available. Recovered note:\n") + notes);
}

} // namespace

void AppModel::beginNoteDictation(const Entry &entry) {
    TeamDictation &recorder = team().dictation();
    if (recorder.phase() != TeamDictation::Phase::Idle) {
        setErrorMessage(QStringLiteral("Finish or cancel the current recording first."));
        return;
    }
    const std::optional<Project> selected = project();
    if (!snapshot().agentAccess || !selected)
        return;
    const QList<TeamMember> &members = team().members();
    std::optional<TeamMember> chosen;
    // The first member not revoked is the fallback, and the current member replaces it if not
    // revoked. With A revoked, then B and C, a current member C gives C, while a current member A
    // gives B.
    for (const TeamMember &member : members) {
        if (member.revoked)
            continue;
        if (!chosen)
            chosen = member;
        if (member.id == team().memberId()) {
            chosen = member;
            break;
        }
    }
    if (!chosen) {
        setErrorMessage(QStringLiteral("Voice notes need an available Team member and ChatGPT sign-in. Add a "
                                       "Team member first."));
        return;
    }
    TeamConversationTarget target;
    // The conversation ID stays empty until resolveNoteTarget fills it in from the core's reply.
    target.key = TeamConversationKey{chosen->id, QString()};
    target.memberName = chosen->name;
    target.projectName = selected->name;
    target.conversationTitle = entry.title;
    target.note = noteTargetOf(entry, selected->id);
    target.projectID = selected->id;

    // The resolver holds copies and a guarded pointer, so it can still be called after this method
    // has returned or the model has gone.
    const QPointer<AppModel> self(this);
    const QString memberID = chosen->id;
    const QString projectID = selected->id;
    TeamDictation::TargetResolver resolve = [self, memberID, entry, projectID, target] {
        return resolveNoteTarget(self, memberID, entry, projectID, target);
    };
    // The recording belongs to the window that shows its strip, not to a sheet it was started from: closing
    // the sheet (an entry's Details) must not end it.
    QWindow *window = QGuiApplication::focusWindow();
    // Climbs from a sheet to the window that has no transient parent. Without a focused window the
    // loop is skipped and null is passed on.
    while (window && window->transientParent())
        window = window->transientParent();
    recorder.begin(&team(), target, window, std::move(resolve));
}

void AppModel::openNoteDestination(const TeamNoteTarget &note) {
    commitInlineDrafts();
    detach(openNote(QPointer<AppModel>(this), note), "opening a note's entry");
}

} // namespace kelm
