/*
 * Carries events between the snapshot store, the outline editor, the Team model and its tabs. An
 * applied snapshot sets the Team model's access and project and schedules its refresh; the model's
 * signals in turn update tabs and notifications. A dictated note takes two steps: its text is
 * appended to the entry's draft, and a later save request writes that draft to the core. The draft
 * stays until the core answers with a revision, so a save that fails before then keeps the text.
 * The saving coroutine can outlive the bridge and checks for it after its waits.
 */
#include "state/team_bridge.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "dictation/team_dictation.h"
#include "knowledge/knowledge_model.h"
#include "platform/detached_task.h"
#include "services/team_notifications.h"
#include "state/outline_editor.h"
#include "state/snapshot_store.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace kelm {

namespace {

const QString noteSaveMethod = QStringLiteral("entry.update");

CoreError editorGone() {
    return CoreError(QString::fromUtf8("The note editor is no longer available."));
}

} // namespace

QJsonObject entryDraftSaveParams(const QString &entryID, const EntryDraft &draft) {
    QJsonObject params;
    params.insert(QString::fromUtf8("id"), entryID);
    // The revision comes from the draft, not from the shown entry. That is why saveDictatedNote()
    // waits for current revisions before it reads the draft, and completeNoteSave() renews the
    // revision of text typed meanwhile.
    params.insert(QString::fromUtf8("expectedRevision"), draft.revision);
    params.insert(QString::fromUtf8("title"), draft.title);
    params.insert(QString::fromUtf8("notes"), draft.notes);
    return params;
}

TeamBridge::TeamBridge(SnapshotStore &store, OutlineEditor &outline, TeamModel &team, TeamTabs &tabs,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_outline(outline)
    , m_team(team)
    , m_tabs(tabs) {
    connect(&team, &TeamModel::conversationOpened, this,
            [this](const QString &memberID, const TeamState &state) {
                recordConversationTab(memberID, state, true, false);
            });
    connect(&team, &TeamModel::conversationUpdated, this,
            [this](const QString &memberID, const TeamState &state) {
                recordConversationTab(memberID, state, false, false);
            });
    connect(&team, &TeamModel::draftEdited, this,
            [this](const TeamConversationKey &key) { m_tabs.keep(key.tabID()); });
    connect(&team, &TeamModel::overviewUpdated, this, &TeamBridge::updateNotifications);
    connect(&team, &TeamModel::overviewUpdated, this, &TeamBridge::dropGoneMemberTabs);
    connect(&team, &TeamModel::receiveNote, this, &TeamBridge::appendDictatedNote);
    // Answered during the emission; with no bridge connected the Team model reports the editor gone.
    connect(&team, &TeamModel::saveNote, this,
            [this](const TeamNoteTarget &target, const std::shared_ptr<TeamNoteSave> &reply) {
                // If another receiver has answered already, no save is started, so one request
                // does not write the note twice.
                if (!reply->answered())
                    reply->answer(saveDictatedNote(target));
            });

    connect(&store, &SnapshotStore::snapshotApplied, this, &TeamBridge::followSnapshot);
    connect(&store, &SnapshotStore::coreExited, this, [this] {
        m_team.dictation().cancel();
        m_team.coreStopped();
    });
    // A core that never opened the workspace has no Team to show either.
    connect(&store, &SnapshotStore::coreStateChanged, this, [this] {
        // The signal also comes when the workspace opens and when the core ends later. The first
        // has no business here, and the second is handled through coreExited.
        if (!m_store.workspaceOpened() && m_store.coreFailure())
            m_team.coreStopped();
    });
    connect(&store, &SnapshotStore::teamChangeReported, this, [this] { m_team.scheduleRefresh(); });
}

KnowledgeModel &TeamBridge::knowledge() {
    if (!m_knowledge) {
        // Created on first use and owned by the bridge as its parent. The remembered space is
        // handed over only here, so rememberKnowledgeSpace() has to be called before the first
        // knowledge().
        m_knowledge = new KnowledgeModel(m_team, this);
        if (m_knowledgeMemory)
            m_knowledge->rememberSpace(*m_knowledgeMemory, m_knowledgeMemoryKey);
    }
    return *m_knowledge;
}

void TeamBridge::rememberKnowledgeSpace(Defaults &defaults, QString key) {
    // Only the address is kept, so the defaults must still exist when knowledge() creates the
    // model.
    m_knowledgeMemory = &defaults;
    m_knowledgeMemoryKey = std::move(key);
}

void TeamBridge::followSnapshot() {
    const Snapshot &snapshot = m_store.snapshot();
    if (!snapshot.agentAccess)
        m_team.dictation().cancel();
    // Access and project are set before the refresh is scheduled, so it cannot start from the
    // previous ones.
    m_team.setAgentAccess(snapshot.agentAccess);
    m_team.selectProject(snapshot.projectId);
    m_team.scheduleRefresh();
    // Company Docs names its libraries after their projects and loses one with its project.
    if (m_knowledge)
        detach(m_knowledge->followProjects(snapshot.projects,
                                           snapshot.projectGroups.value_or(QList<ProjectGroup>())),
               "following the projects in Company Docs");
}

void TeamBridge::updateNotifications() {
    // The link handler may run after the bridge is gone, so it holds a weak pointer.
    const QPointer<TeamBridge> self(this);
    m_team.notifications().update(m_team.overviewMembers(), m_store.snapshot().projects,
                                  [self](const QString &link) {
                                      if (self)
                                          emit self->conversationLinkActivated(link);
                                  });
}

void TeamBridge::dropGoneMemberTabs() {
    // Only a loaded overview speaks for every member: a failed one keeps the last and never reaches here.
    if (!m_team.overviewLoaded() || m_tabs.tabs().isEmpty())
        return;
    QSet<QString> listed;
    for (const TeamOverviewMember &member : m_team.overviewMembers())
        listed.insert(member.id);
    // A member made since the overview was asked for is in the project's own list already.
    for (const TeamMember &member : m_team.members())
        listed.insert(member.id);
    // Collected first and closed after the loop, because closing changes the list being walked.
    // Two tabs of member "a" and one of "b", with only "b" listed, give the set {"a"}.
    QSet<QString> gone;
    for (const TeamTab &tab : m_tabs.tabs()) {
        if (!listed.contains(tab.memberID))
            gone.insert(tab.memberID);
    }
    if (!gone.isEmpty())
        m_tabs.closeMembers(gone);
}

void TeamBridge::recordConversationTab(const QString &memberID, const TeamState &state, bool activate,
                                       bool keepOpen) {
    const QList<TeamMember> &members = m_team.members();
    const auto member = std::find_if(members.cbegin(), members.cend(),
                                     [&](const TeamMember &candidate) { return candidate.id == memberID; });
    // A tab needs both the member and the state's current conversation; if either is not in its
    // list, nothing is recorded.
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
    // Stays for a member without a project, and also when the member's project is not in the shown
    // snapshot.
    tab.projectName = QString::fromUtf8("Organization");
    if (member->projectId) {
        for (const Project &project : m_store.snapshot().projects) {
            if (project.id == *member->projectId) {
                tab.projectName = project.name;
                break;
            }
        }
    }
    // A mere update goes no further than m_tabs.update(), so news in a conversation does not open
    // or activate a tab from here.
    if (!activate) {
        m_tabs.update(tab);
        return;
    }
    // The constructor's connections pass false for `keepOpen`, so for them an unsent draft alone
    // decides.
    const bool keep = keepOpen || m_team.hasUnsentDraft({memberID, conversation->id});
    m_tabs.open(tab, keep);
}

void TeamBridge::appendDictatedNote(const QString &text, const TeamNoteTarget &target, bool review) {
    const QList<Entry> &entries = m_store.snapshot().entries;
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](const Entry &entry) { return entry.id == target.entryID; });
    // Copied out, because setEntryDrafts() below may set off changes to the snapshot, which would
    // leave the iterator dangling. The copy is still needed for showEntryDetails().
    const std::optional<Entry> entry = found != entries.cend() ? std::optional<Entry>(*found) : std::nullopt;
    // Blank text leaves the drafts alone, but a review can still open the entry.
    if (!text.trimmed().isEmpty()) {
        const QMap<QString, EntryDraft> &existing = m_outline.entryDrafts();
        EntryDraft draft;
        // An existing draft wins, so unsaved edits are kept. Next comes the entry itself, and last
        // the copy in the target, which serves when the entry is not in the shown snapshot.
        if (const auto current = existing.constFind(target.entryID); current != existing.constEnd())
            draft = *current;
        else if (entry)
            draft = EntryDraft{entry->title, entry->notes, entry->revision};
        else
            draft = EntryDraft{target.title, target.notes, target.revision};
        // Notes "a" and text "b" give "a", a line break and "b"; empty notes take the text without
        // a leading break.
        if (draft.notes.isEmpty())
            draft.notes = text;
        else
            draft.notes += QLatin1Char('\n') + text;
        QMap<QString, EntryDraft> drafts = existing;
        drafts.insert(target.entryID, draft);
        m_outline.setEntryDrafts(std::move(drafts));
    }
    const std::optional<QString> &shownProject = m_store.snapshot().projectId;
    // The target's project may no longer be the one shown; then the text is kept in the draft, but
    // no details open.
    if (review && shownProject && *shownProject == target.projectID && entry)
        m_outline.showEntryDetails(*entry);
}

QCoro::Task<bool> TeamBridge::saveDictatedNote(TeamNoteTarget target) {
    // `target` is taken by value, so it lives in the coroutine across the waits; members may be
    // touched only after `self` is checked.
    const QPointer<TeamBridge> self(this);
    // Inline edits are committed before the wait, so that the writer's work includes them and the
    // revisions read afterwards take them into account.
    m_outline.commitInlineDrafts();
    const bool alive = co_await m_outline.waitForOutlineWriter();
    if (!alive || !self)
        throw editorGone();
    // A refresh that follows a written insert moves the draft onto the entry's new revision.
    const bool current = co_await m_outline.outlineRevisionsCurrent();
    if (!self)
        throw editorGone();
    // Checked only after the writer has been waited for, so changes it was just about to write do
    // not refuse the save.
    if (!m_outline.outlineChanges().isEmpty())
        throw CoreError(
            QString::fromUtf8("Save or discard pending outline changes first. The note draft is preserved."));
    if (!current)
        throw CoreError(
            QString::fromUtf8("Could not refresh entry revisions. Try again. The note draft is preserved."));
    const auto existing = m_outline.entryDrafts().constFind(target.entryID);
    // No draft means nothing is left to save, which counts as success.
    if (existing == m_outline.entryDrafts().constEnd())
        co_return true;
    // A copy, because the draft can be edited or removed during the call; completeNoteSave()
    // compares against what was really sent.
    const EntryDraft submitted = *existing;

    // Holds the client through the call even if the store goes away.
    const std::shared_ptr<DesktopCoreCalling> client = m_store.sharedClient();
    const QJsonObject params = entryDraftSaveParams(target.entryID, submitted);
    const QByteArray bytes = co_await client->call(noteSaveMethod, params);
    if (!self)
        throw editorGone();
    QJsonParseError error;
    const QJsonDocument reply = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw CoreError(error.errorString());
    const QJsonValue revision = reply.object().value(QString::fromUtf8("revision"));
    // A reply without a numeric revision confirms nothing. Throwing here skips completeNoteSave(),
    // so the draft is untouched.
    if (!revision.isDouble())
        throw CoreError(
            QString::fromUtf8("The note save could not be confirmed. Review the preserved draft."));

    // Settled before the refresh, so that the refreshed entries do not meet a draft still carrying
    // the old revision.
    const std::optional<EntryDraft> newer = completeNoteSave(target.entryID, submitted, revision.toInteger());
    co_await m_store.refresh();
    // The note is written by now, so a bridge lost during the refresh yields the result rather
    // than an error.
    if (!self)
        co_return !newer;
    // False tells the requester that newer text is still unsaved; the details stay open for it.
    if (newer)
        co_return false;
    // Another entry may have been opened during the save, and that one must not be closed.
    if (m_outline.detailEntryID() == target.entryID)
        m_outline.setDetailEntryID(std::nullopt);
    co_return true;
}

std::optional<EntryDraft> TeamBridge::completeNoteSave(const QString &entryID, const EntryDraft &submitted,
                                                       qint64 revision) {
    QMap<QString, EntryDraft> drafts = m_outline.entryDrafts();
    const auto current = drafts.find(entryID);
    // Example: "a" is sent at revision 4, the user types "ab", and the core returns 5. The draft
    // "ab" stays, now at revision 5, so the next save builds on the one just made. If the text is
    // unchanged, the draft is dropped below.
    if (current != drafts.end() && (current->title != submitted.title || current->notes != submitted.notes)) {
        current->revision = revision;
        // Copied before the map is moved away, since `current` points into it.
        const EntryDraft newer = *current;
        m_outline.setEntryDrafts(std::move(drafts));
        return newer;
    }
    // Does nothing if the draft was discarded during the save; the result is the same as for an
    // unchanged one.
    drafts.remove(entryID);
    m_outline.setEntryDrafts(std::move(drafts));
    return std::nullopt;
}

} // namespace kelm
