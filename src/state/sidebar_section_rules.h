// What the sidebar's collection sections show and accept, free of widgets so it can be checked alone.
#pragma once

#include "model/project.h"
#include "model/snapshot.h"
#include "model/task_run.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelm {

// "collections", "roadmap" or "work".
struct SidebarSectionStyle {
    QString title;     // "Collections", "Roadmap", "Work"
    QString rowSymbol; // "square.stack", "map", "rectangle.3.group"
    bool shortcutMenu; // the header's show/hide menu
    bool overviewRows; // "All projects" and "This project" before the collections

    static SidebarSectionStyle of(const QString &section);
};

// The runs with a step the owner has to act on: a submission awaiting approval, or a failed step.
QSet<QString> runsWithOwnerSteps(const QList<RunStep> &steps);
// A run the owner has to look at: waiting on them, blocked, active without a live claim, or unfinished
// with a step in `ownerSteps` (an agent that waits for an approval keeps its claim alive).
bool runNeedsAttention(const TaskRun &run, const QDateTime &now, const QSet<QString> &ownerSteps = {});
// `steps` are the runs' steps, so that approvals and failed steps count.
int attentionCount(const QList<TaskRun> &runs, const QDateTime &now, const QList<RunStep> &steps = {});
int collectionAttentionCount(const QList<TaskRun> &runs, const QString &collectionID, const QDateTime &now,
                             const QList<RunStep> &steps = {});
// Every collection's count in one pass over the runs, for lists that title many rows at once.
QHash<QString, int> attentionByCollection(const QList<TaskRun> &runs, const QDateTime &now,
                                          const QList<RunStep> &steps = {});

// The row title: the name, and in "work" two spaces and the attention count (0 included).
QString collectionRowTitle(const QString &section, const Collection &collection, const QList<TaskRun> &runs,
                           const QDateTime &now, const QList<RunStep> &steps = {});
QString collectionRowTitle(const QString &section, const Collection &collection, int attention);

// What a drag over a collection row carries.
struct SidebarDrag {
    QStringList entryIDs;                // outline entries, when any
    std::optional<QString> collectionID; // a collection row, when no entries
};

// Whether the row of `rowCollectionID` in `section` takes the drag.
bool sidebarRowAccepts(const QString &section, const QString &rowCollectionID, const SidebarDrag &drag,
                       const Snapshot &snapshot);

// The result of dropping on a row.
struct SidebarDrop {
    enum class Kind {
        Refused,        // the drop fails; nothing is sent
        Transfer,       // move `entries` to the row's collection
        Reorder,        // put `collection` before `beforeID` (none: last)
        AlreadyInPlace, // a reorder that would leave the order as it is; nothing is sent
    };
    Kind kind = Kind::Refused;
    QList<Entry> entries;
    std::optional<Collection> collection;
    std::optional<QString> beforeID;
};

SidebarDrop sidebarRowDrop(const QString &rowCollectionID, const SidebarDrag &drag, bool after,
                           const Snapshot &snapshot);

// A row's context menu.
struct CollectionMenuItem {
    enum class Kind { MoveUp, MoveDown, Hide, Remove, Separator };
    Kind kind = Kind::Separator;
    QString title;
    bool enabled = true;
    std::optional<QString> beforeID; // MoveUp/MoveDown: where the collection goes (none: last)
};

QList<CollectionMenuItem> collectionMenuItems(const QString &section, const QList<Collection> &collections,
                                              const QString &collectionID);

} // namespace kelm
