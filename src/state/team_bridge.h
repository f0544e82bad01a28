// What passes between the application state and the Team model: conversation tabs recorded from the
// conversations it opens, notes dictated into entry drafts and saved, its refreshes following the snapshot
// and the core, and the knowledge model built over it.
#pragma once

#include "model/team_note_target.h"
#include "model/team_records.h"
#include "outline/outline_change.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kelm {

class Defaults;
class KnowledgeModel;
class OutlineEditor;
class SnapshotStore;
class TeamModel;
class TeamTabs;

// The "entry.update" params that save a draft's title and notes over the revision the draft began from.
QJsonObject entryDraftSaveParams(const QString &entryID, const EntryDraft &draft);

class TeamBridge final : public QObject {
    Q_OBJECT
public:
    TeamBridge(SnapshotStore &store, OutlineEditor &outline, TeamModel &team, TeamTabs &tabs,
               QObject *parent = nullptr);

    // Built on first use.
    KnowledgeModel &knowledge();
    // Where that model keeps the space chosen last, across runs; given before its first use.
    void rememberKnowledgeSpace(Defaults &defaults, QString key);

    // Turns the conversation the Team model loaded into a conversation tab.
    void recordConversationTab(const QString &memberID, const TeamState &state, bool activate, bool keepOpen);
    // Appends dictated text to the entry's draft, and with `review` opens the entry's details.
    void appendDictatedNote(const QString &text, const TeamNoteTarget &target, bool review);
    // Writes the entry's draft after pending outline writes; true when nothing newer is left to save.
    // Throws CoreError.
    QCoro::Task<bool> saveDictatedNote(TeamNoteTarget target);
    // Drops the entry's note draft when it still holds what was saved, else moves it to `revision`.
    std::optional<EntryDraft> completeNoteSave(const QString &entryID, const EntryDraft &submitted,
                                               qint64 revision);

signals:
    // The owner clicked a Team notification for this conversation link.
    void conversationLinkActivated(const QString &link);

private:
    void followSnapshot();
    void updateNotifications();
    // Drops the tabs of members the overview no longer lists.
    void dropGoneMemberTabs();

    SnapshotStore &m_store;
    OutlineEditor &m_outline;
    TeamModel &m_team;
    TeamTabs &m_tabs;
    KnowledgeModel *m_knowledge = nullptr;
    Defaults *m_knowledgeMemory = nullptr;
    QString m_knowledgeMemoryKey;
};

} // namespace kelm
