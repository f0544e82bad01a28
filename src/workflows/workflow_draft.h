// The steps editor's working copy of one collection's workflow: the steps in order, their groups and the
// selection, with every edit the editor makes and the workflow object a save sends.
//
// A group gathers consecutive steps; groups have no order of their own, their order is that of their
// steps. Steps are only inserted after the last step of their group, moved within it, or moved with the
// whole group, so a group's steps stay together. A stored workflow whose group is split in two runs is
// taken as it comes: each run is a block of its own.
#pragma once

#include "model/snapshot.h"
#include "model/workflow_template.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelm {

struct StepDraft {
    QString id;
    QString title;
    QString instructions;
    bool existing = false; // loaded from the stored workflow, so saved with its id
    std::optional<QString> groupId;
    QList<WorkflowField> fields;
    bool requireApproval = false;

    bool operator==(const StepDraft &) const = default;
};

struct GroupDraft {
    QString id;
    QString title;

    bool operator==(const GroupDraft &) const = default;
};

class WorkflowDraft {
public:
    // What the add controls allow; a loaded workflow may hold more.
    static constexpr qsizetype maxSteps = 50;
    static constexpr qsizetype maxGroups = 20;

    // A maximal run of consecutive steps of one group, or one ungrouped step: steps [begin, end).
    struct Block {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::optional<QString> groupId;
    };

    QList<StepDraft> steps;            // in workflow order
    QList<GroupDraft> groups;          // in order of creation, not workflow order
    std::optional<QString> selectedID; // a step's or a group's id
    qint64 revision = 0;               // the collection revision the draft was loaded from

    // Makes the ids of new steps and groups; random lower-case UUIDs unless a test sets it.
    std::function<QString()> makeID = &WorkflowDraft::newIdentifier;
    static QString newIdentifier();

    // Replaces steps, groups, selection (the first step) and revision with the collection's stored
    // workflow; the collection's own revision when the snapshot does not list it.
    void load(const Snapshot &snapshot, const Collection &collection);

    std::optional<qsizetype> selectedIndex() const;
    std::optional<qsizetype> selectedGroup() const;
    const GroupDraft *group(const QString &id) const;
    QList<Block> blocks() const;
    // Steps and the groups they name all have a visible title. A stored group no step names is never
    // sent, so its title does not count.
    bool valid() const;

    bool canAddStep() const { return steps.size() < maxSteps; }
    bool canAddGroup() const { return groups.size() < maxGroups && steps.size() < maxSteps; }
    // Something is selected, and it is not the only step.
    bool canRemoveSelection() const;

    void addStep();
    void addGroup();
    void assignGroup(const std::optional<QString> &groupId);
    void removeSelection();
    bool canReorder(int offset) const;
    void reorder(int offset);
    void pruneGroups();

    // {"collectionId", "expectedRevision", "groups", "steps"} as every save sends it: a step carries its
    // id only when it was stored, its group id or an explicit null, and groups are listed in the order
    // their steps stand, those no step names left out.
    QJsonObject workflowObject(const QString &collectionID) const;

    // The steps, every group and the selection as a draft store keeps them, new steps' ids included; and
    // back. What restoreKept() cannot read (a value of the wrong type) reads as empty, and a selection
    // that names nothing kept selects the first step.
    QJsonObject keptObject() const;
    void restoreKept(const QJsonObject &kept);

private:
    StepDraft newStep(std::optional<QString> groupId);
    // Where a step taken out of `former` (or joining `key`) goes: after the last remaining step of the
    // group, else where it was.
    qsizetype placeAfterGroup(const std::optional<QString> &key, qsizetype fallback) const;
    std::optional<qsizetype> blockOfSelection() const;
};

} // namespace kelm
