// Conversation tabs and dictated notes: what the Team model hands back to the application state.
#include "state/app_model.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "team/model/team_tabs.h"
#include "team/model/team_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kelm {

// Builds a tab from the member and the state's current conversation. If either can't be found, no
// tab is touched.
void AppModel::recordConversationTab(const QString &memberID, const TeamState &state, bool activate,
                                     bool keepOpen) {
    const QList<TeamMember> &members = m_team->members();
    const auto member = std::find_if(members.cbegin(), members.cend(),
                                     [&](const TeamMember &candidate) { return candidate.id == memberID; });
    if (member == members.cend())
        return;
    const auto conversation =
        std::find_if(state.conversations.cbegin(), state.conversations.cend(),
                     [&](const TeamConversation &candidate) { return candidate.id == state.conversationId; });
    if (conversation == state.conversations.cend())
        return;

    TeamTab tab;
    tab.memberID = memberID;
    tab.conversationID = conversation->id;
    tab.memberName = member->name;
    tab.title = conversation->title;
    tab.projectID = member->projectId;
    // Stays in place for a member without a project, and also when the member's project is not in
    // the snapshot.
    tab.projectName = QString::fromUtf8("Organization");
    if (member->projectId) {
        for (const Project &project : m_snapshot.projects) {
            if (project.id == *member->projectId) {
                tab.projectName = project.name;
                break;
            }
        }
    }
    // Without activation the tab's data is only passed on as an update; nothing is opened.
    if (!activate) {
        m_conversationTabs->update(tab);
        return;
    }
    // An unsent draft counts like keepOpen.
    const bool keep = keepOpen || m_team->hasUnsentDraft({memberID, conversation->id});
    m_conversationTabs->open(tab, keep);
}

// Adds the text to the entry's draft without saving it; saveDictatedNote() sends it later.
void AppModel::appendDictatedNote(const QString &text, const TeamNoteTarget &target, bool review) {
    const auto found = std::find_if(m_snapshot.entries.cbegin(), m_snapshot.entries.cend(),
                                    [&](const Entry &entry) { return entry.id == target.entryID; });
    const bool entryFound = found != m_snapshot.entries.cend();
    // Blank text changes no draft, but the review step below still applies.
    if (!text.trimmed().isEmpty()) {
        EntryDraft draft;
        // The existing draft comes first so that unsaved edits survive, then the entry in the
        // snapshot. The copy carried by the target serves when the entry is not in the snapshot.
        if (const auto existing = m_entryDrafts.constFind(target.entryID);
            existing != m_entryDrafts.constEnd())
            draft = *existing;
        else if (entryFound)
            draft = EntryDraft{found->title, found->notes, found->revision};
        else
            draft = EntryDraft{target.title, target.notes, target.revision};
        // The newline goes only between two texts: "a" and "b" give "a\nb", while an empty note
        // becomes just "b".
        if (draft.notes.isEmpty())
            draft.notes = text;
        else
            draft.notes += QLatin1Char('\n') + text;
        QMap<QString, EntryDraft> drafts = m_entryDrafts;
        drafts.insert(target.entryID, draft);
        setEntryDrafts(std::move(drafts));
    }
    // Details open only for an entry of the project on show that the snapshot contains.
    if (review && m_snapshot.projectId && *m_snapshot.projectId == target.projectID && entryFound)
        showEntryDetails(*found);
}

// Returns true when no draft is left to save and false when newer text remains; failures are
// thrown. The target is taken by value because the coroutine still needs it after suspending.
QCoro::Task<bool> AppModel::saveDictatedNote(TeamNoteTarget target) {
    const QPointer<AppModel> self(this);
    const auto gone = [] { return CoreError(QString::fromUtf8("The note editor is no longer available.")); };
    commitInlineDrafts();
    const bool alive = co_await waitForOutlineWriter();
    if (!alive)
        throw gone();
    if (!m_outlineChanges.isEmpty())
        throw CoreError(
            QString::fromUtf8("Save or discard pending outline changes first. The note draft is preserved."));
    // Looked up after the wait, since drafts may change during it. No draft means there is nothing
    // to send.
    const auto existing = m_entryDrafts.constFind(target.entryID);
    if (existing == m_entryDrafts.constEnd())
        co_return true;
    // A copy of what is sent, needed later to tell whether the user went on typing during the
    // call.
    const EntryDraft submitted = *existing;

    const std::shared_ptr<DesktopCoreCalling> client = m_client;
    QJsonObject params;
    params.insert(QString::fromUtf8("id"), target.entryID);
    // Names the revision the draft is based on, so the core can tell whether the entry has changed
    // since.
    params.insert(QString::fromUtf8("expectedRevision"), submitted.revision);
    params.insert(QString::fromUtf8("title"), submitted.title);
    params.insert(QString::fromUtf8("notes"), submitted.notes);
    const QByteArray bytes = co_await client->call(QString::fromUtf8("entry.update"), params);
    if (!self)
        throw gone();
    QJsonParseError error;
    const QJsonDocument reply = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw CoreError(error.errorString());
    const QJsonValue revision = reply.object().value(QString::fromUtf8("revision"));
    // Without a numeric revision the draft is not touched, because completeNoteSave() is never
    // reached.
    if (!revision.isDouble())
        throw CoreError(
            QString::fromUtf8("The note save could not be confirmed. Review the preserved draft."));

    // Done before the refresh, so that the draft is already removed or on its new revision when
    // the new snapshot rebases the drafts.
    const std::optional<EntryDraft> newer = completeNoteSave(target.entryID, submitted, revision.toInteger());
    co_await refresh();
    // The save has already succeeded, so a vanished model is no error here and the result comes
    // from the local value.
    if (!self)
        co_return !newer;
    if (newer)
        co_return false;
    // The user may have opened another entry meanwhile; that one stays open.
    if (m_detailEntryID == target.entryID)
        setDetailEntryID(std::nullopt);
    co_return true;
}

// Settles the draft after a save. If "abc" was sent at revision 4, the reply says 5 and the draft
// now reads "abcd", it is kept with revision 5 and returned. An unchanged draft is removed.
std::optional<EntryDraft> AppModel::completeNoteSave(const QString &entryID, const EntryDraft &submitted,
                                                     qint64 revision) {
    QMap<QString, EntryDraft> drafts = m_entryDrafts;
    const auto current = drafts.find(entryID);
    if (current != drafts.end() && (current->title != submitted.title || current->notes != submitted.notes)) {
        // Text typed during the save now builds on the saved version, so the next save must expect
        // the new revision.
        current->revision = revision;
        const EntryDraft newer = *current;
        setEntryDrafts(std::move(drafts));
        return newer;
    }
    // Does nothing if the draft had already been dropped.
    drafts.remove(entryID);
    setEntryDrafts(std::move(drafts));
    return std::nullopt;
}

} // namespace kelm
