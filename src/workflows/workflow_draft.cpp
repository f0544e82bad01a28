/*
 * Keeps the editable copy of a collection's workflow and turns it into the JSON that a save sends
 * or a draft store keeps. load() or restoreKept() fills the steps, groups and selection, and the
 * edits then change them in place, starting from selectedID, which names either a step or a group.
 * Where a group stands is not stored: blocks() derives it from the order of the steps, and
 * reordering and workflowObject() build on those blocks. Edits that may leave a group without
 * steps call pruneGroups() afterwards.
 */
#include "workflows/workflow_draft.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace kelm {

QString WorkflowDraft::newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The revision is looked up in the snapshot because the steps come from there too: a save has to
// name the revision that belongs to the steps it replaces.
void WorkflowDraft::load(const Snapshot &snapshot, const Collection &collection) {
    revision = collection.revision;
    for (const Collection &listed : snapshot.collections) {
        if (listed.id == collection.id) {
            revision = listed.revision;
            break;
        }
    }

    QList<WorkflowGroup> storedGroups;
    for (const WorkflowGroup &group : snapshot.groups) {
        if (group.collectionId == collection.id)
            storedGroups.append(group);
    }
    // Order is stored in position. The stable sort leaves steps or groups of equal position in
    // snapshot order.
    std::stable_sort(storedGroups.begin(), storedGroups.end(),
                     [](const WorkflowGroup &a, const WorkflowGroup &b) { return a.position < b.position; });
    groups.clear();
    for (const WorkflowGroup &group : storedGroups)
        groups.append({group.id, group.title});

    QList<WorkflowStep> storedSteps;
    for (const WorkflowStep &step : snapshot.steps) {
        if (step.collectionId == collection.id)
            storedSteps.append(step);
    }
    std::stable_sort(storedSteps.begin(), storedSteps.end(),
                     [](const WorkflowStep &a, const WorkflowStep &b) { return a.position < b.position; });
    steps.clear();
    for (const WorkflowStep &step : storedSteps) {
        steps.append({step.id, step.title, step.instructions, true, step.groupId, step.fields,
                      step.requiresApproval()});
    }
    selectedID = steps.isEmpty() ? std::nullopt : std::optional<QString>(steps.first().id);
}

std::optional<qsizetype> WorkflowDraft::selectedIndex() const {
    if (!selectedID)
        return std::nullopt;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps.at(i).id == *selectedID)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> WorkflowDraft::selectedGroup() const {
    if (!selectedID)
        return std::nullopt;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups.at(i).id == *selectedID)
            return i;
    }
    return std::nullopt;
}

// The pointer leads into groups, so it must not be kept across a change to that list.
const GroupDraft *WorkflowDraft::group(const QString &id) const {
    for (const GroupDraft &candidate : groups) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// The last block grows while the group id stays the same; ungrouped steps never merge, since the
// test needs an id. Group ids A, A, none, none, B give [0,2), [2,3), [3,4), [4,5). The blocks
// cover the steps without gaps, which reorder() relies on, and go stale once steps changes.
QList<WorkflowDraft::Block> WorkflowDraft::blocks() const {
    QList<Block> result;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const std::optional<QString> &groupId = steps.at(i).groupId;
        if (groupId && !result.isEmpty() && result.last().groupId == groupId)
            result.last().end = i + 1;
        else
            result.append({i, i + 1, groupId});
    }
    return result;
}

// Trimming serves the test only: a title of blanks fails, but a good title keeps its outer spaces.
// The first loop also collects the group ids the second needs.
bool WorkflowDraft::valid() const {
    if (steps.isEmpty())
        return false;
    QSet<QString> named;
    for (const StepDraft &step : steps) {
        if (step.title.trimmed().isEmpty())
            return false;
        if (step.groupId)
            named.insert(*step.groupId);
    }
    for (const GroupDraft &candidate : groups) {
        if (named.contains(candidate.id) && candidate.title.trimmed().isEmpty())
            return false;
    }
    return true;
}

// A group can go even when it holds every step, because removeSelection() only ungroups them. A
// step needs another beside it, since valid() refuses an empty workflow.
bool WorkflowDraft::canRemoveSelection() const {
    if (selectedGroup())
        return true;
    return selectedIndex() && steps.size() > 1;
}

StepDraft WorkflowDraft::newStep(std::optional<QString> groupId) {
    return {makeID(), QStringLiteral("New step"), QString(), false, std::move(groupId), {}, false};
}

// The moving step must already be out of steps, so that the result is the index to insert at. With
// A, A, A and the first taken out, two remain and the result is 2, the end. The fallback is the
// step's old index.
qsizetype WorkflowDraft::placeAfterGroup(const std::optional<QString> &key, qsizetype fallback) const {
    if (key) {
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            if (steps.at(i).groupId == key)
                return i + 1;
        }
    }
    return std::min(fallback, steps.size());
}

// The new step joins the selected group, or the selected step's group, behind its last step: with
// A, A, B and the first selected, it lands at index 2. An ungrouped selection gets it directly
// behind. With nothing selected, or a group without steps, it goes to the end.
void WorkflowDraft::addStep() {
    std::optional<QString> target;
    const std::optional<qsizetype> index = selectedIndex();
    if (const std::optional<qsizetype> groupIndex = selectedGroup())
        target = groups.at(*groupIndex).id;
    else if (index)
        target = steps.at(*index).groupId;

    StepDraft step = newStep(target);
    qsizetype position = steps.size();
    bool inGroup = false;
    if (target) {
        for (qsizetype i = steps.size() - 1; i >= 0 && !inGroup; --i) {
            if (steps.at(i).groupId == target) {
                position = i + 1;
                inGroup = true;
            }
        }
    }
    if (!inGroup && index)
        position = *index + 1;
    selectedID = step.id;
    steps.insert(position, std::move(step));
}

// A selected step moves into the new group. Otherwise the group gets a fresh step, because without
// one it would not survive pruneGroups().
void WorkflowDraft::addGroup() {
    const GroupDraft created{makeID(), QStringLiteral("New group")};
    groups.append(created);
    if (const std::optional<qsizetype> index = selectedIndex()) {
        StepDraft step = steps.takeAt(*index);
        // Left in the middle of its former group, the step would split that group in two blocks.
        const qsizetype position = placeAfterGroup(step.groupId, *index);
        step.groupId = created.id;
        steps.insert(position, std::move(step));
    } else {
        steps.append(newStep(created.id));
    }
    // Must wait until a step names the new group, or that group would be dropped as well. The
    // former group goes here if this was its last step.
    pruneGroups();
    selectedID = created.id;
}

void WorkflowDraft::assignGroup(const std::optional<QString> &groupId) {
    const std::optional<qsizetype> index = selectedIndex();
    if (!index || steps.at(*index).groupId == groupId)
        return;
    StepDraft step = steps.takeAt(*index);
    const std::optional<QString> former = step.groupId;
    step.groupId = groupId;
    // A step that joins a group goes behind that group's last step, one that leaves goes behind
    // the rest of its former group. With A, A, A and the first ungrouped, it ends at index 2.
    const qsizetype position = placeAfterGroup(groupId ? groupId : former, *index);
    steps.insert(position, std::move(step));
    pruneGroups();
}

// After a step is removed, the one that takes its index is selected, or the new last one: of three
// steps, removing index 2 selects index 1. Removing a group keeps its steps and clears their group
// id.
void WorkflowDraft::removeSelection() {
    if (const std::optional<qsizetype> index = selectedIndex()) {
        steps.removeAt(*index);
        pruneGroups();
        if (steps.isEmpty())
            selectedID.reset();
        else
            selectedID = steps.at(std::min(*index, steps.size() - 1)).id;
        return;
    }
    if (const std::optional<qsizetype> groupIndex = selectedGroup()) {
        const QString removed = groups.takeAt(*groupIndex).id;
        for (StepDraft &step : steps) {
            if (step.groupId == removed)
                step.groupId.reset();
        }
        selectedID = steps.isEmpty() ? std::nullopt : std::optional<QString>(steps.first().id);
    }
}

// The first step of each block is enough to find an ungrouped step or a group; a split group gives
// its first run. Callers check for a selection first, since an empty selectedID would equal the
// empty group id of an ungrouped step.
std::optional<qsizetype> WorkflowDraft::blockOfSelection() const {
    const QList<Block> all = blocks();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const StepDraft &first = steps.at(all.at(i).begin);
        if (first.groupId == selectedID || first.id == selectedID)
            return i;
    }
    return std::nullopt;
}

// The offset counts steps for a grouped step, which stays within its group, and blocks for an
// ungrouped step or a whole group. With A, A, B the second step cannot go down, as index 2 belongs
// to another group.
bool WorkflowDraft::canReorder(int offset) const {
    if (!selectedID)
        return false;
    if (const std::optional<qsizetype> index = selectedIndex(); index && steps.at(*index).groupId) {
        const qsizetype target = *index + offset;
        return target >= 0 && target < steps.size() && steps.at(target).groupId == steps.at(*index).groupId;
    }
    const std::optional<qsizetype> block = blockOfSelection();
    if (!block)
        return false;
    const qsizetype target = *block + offset;
    return target >= 0 && target < blocks().size();
}

void WorkflowDraft::reorder(int offset) {
    if (!canReorder(offset))
        return;
    if (const std::optional<qsizetype> index = selectedIndex(); index && steps.at(*index).groupId) {
        steps.swapItemsAt(*index, *index + offset);
        return;
    }
    QList<Block> all = blocks();
    const qsizetype block = *blockOfSelection();
    // Only the ranges are swapped. They index the old order, so steps stays untouched until the
    // new list is complete. Swapping [0,2) and [2,3) gives the old steps 2, 0, 1.
    all.swapItemsAt(block, block + offset);
    QList<StepDraft> reordered;
    reordered.reserve(steps.size());
    for (const Block &each : all) {
        for (qsizetype i = each.begin; i < each.end; ++i)
            reordered.append(steps.at(i));
    }
    steps = std::move(reordered);
}

// This also drops stored groups that had no steps when they were loaded.
void WorkflowDraft::pruneGroups() {
    QSet<QString> named;
    for (const StepDraft &step : steps) {
        if (step.groupId)
            named.insert(*step.groupId);
    }
    groups.removeIf([&](const GroupDraft &candidate) { return !named.contains(candidate.id); });
}

QJsonObject WorkflowDraft::workflowObject(const QString &collectionID) const {
    // A group split in two runs is listed once: the core refuses the split with a message saying so.
    QJsonArray groupArray;
    QSet<QString> listed;
    for (const Block &block : blocks()) {
        if (!block.groupId || listed.contains(*block.groupId))
            continue;
        if (const GroupDraft *named = group(*block.groupId)) {
            groupArray.append(
                QJsonObject{{QStringLiteral("id"), named->id}, {QStringLiteral("title"), named->title}});
            listed.insert(named->id);
        }
    }
    QJsonArray stepArray;
    for (const StepDraft &step : steps) {
        QJsonArray fields;
        for (const WorkflowField &field : step.fields) {
            fields.append(
                QJsonObject{{QStringLiteral("id"), field.id},
                            {QStringLiteral("label"), field.label},
                            {QStringLiteral("type"), field.type},
                            {QStringLiteral("required"), field.required},
                            {QStringLiteral("options"), QJsonArray::fromStringList(field.options)}});
        }
        QJsonObject object{
            {QStringLiteral("title"), step.title},
            {QStringLiteral("instructions"), step.instructions},
            {QStringLiteral("requireApproval"), step.requireApproval},
            {QStringLiteral("groupId"), step.groupId ? QJsonValue(*step.groupId) : QJsonValue()},
            {QStringLiteral("fields"), fields}};
        if (step.existing)
            object.insert(QStringLiteral("id"), step.id);
        stepArray.append(object);
    }
    return {{QStringLiteral("collectionId"), collectionID},
            {QStringLiteral("expectedRevision"), revision},
            {QStringLiteral("groups"), groupArray},
            {QStringLiteral("steps"), stepArray}};
}

// The existing flag is kept so that new steps are still sent without an id after a restore. The
// revision is not kept, and restoreKept() leaves the current one alone, so load() has to set it.
QJsonObject WorkflowDraft::keptObject() const {
    QJsonArray stepArray;
    for (const StepDraft &step : steps) {
        QJsonArray fieldArray;
        for (const WorkflowField &field : step.fields) {
            fieldArray.append(
                QJsonObject{{QStringLiteral("id"), field.id},
                            {QStringLiteral("label"), field.label},
                            {QStringLiteral("type"), field.type},
                            {QStringLiteral("required"), field.required},
                            {QStringLiteral("options"), QJsonArray::fromStringList(field.options)}});
        }
        stepArray.append(
            QJsonObject{{QStringLiteral("id"), step.id},
                        {QStringLiteral("title"), step.title},
                        {QStringLiteral("instructions"), step.instructions},
                        {QStringLiteral("existing"), step.existing},
                        {QStringLiteral("groupId"), step.groupId ? QJsonValue(*step.groupId) : QJsonValue()},
                        {QStringLiteral("requireApproval"), step.requireApproval},
                        {QStringLiteral("fields"), fieldArray}});
    }
    QJsonArray groupArray;
    for (const GroupDraft &group : groups)
        groupArray.append(
            QJsonObject{{QStringLiteral("id"), group.id}, {QStringLiteral("title"), group.title}});
    return {{QStringLiteral("steps"), stepArray},
            {QStringLiteral("groups"), groupArray},
            {QStringLiteral("selectedId"), selectedID ? QJsonValue(*selectedID) : QJsonValue()}};
}

void WorkflowDraft::restoreKept(const QJsonObject &kept) {
    const auto text = [](const QJsonObject &object, const char *key) {
        return object.value(QLatin1String(key)).toString();
    };
    QList<StepDraft> keptSteps;
    for (const QJsonValue &value : kept.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject object = value.toObject();
        StepDraft step;
        step.id = text(object, "id");
        if (step.id.isEmpty())
            step.id = makeID();
        step.title = text(object, "title");
        step.instructions = text(object, "instructions");
        step.existing = object.value(QStringLiteral("existing")).toBool();
        // A null or missing id has to leave the step ungrouped; read as text it would become an
        // empty id, which still counts as a group.
        if (const QJsonValue group = object.value(QStringLiteral("groupId")); group.isString())
            step.groupId = group.toString();
        step.requireApproval = object.value(QStringLiteral("requireApproval")).toBool();
        for (const QJsonValue &fieldValue : object.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject fieldObject = fieldValue.toObject();
            WorkflowField field;
            field.id = text(fieldObject, "id");
            field.label = text(fieldObject, "label");
            field.type = text(fieldObject, "type");
            field.required = fieldObject.value(QStringLiteral("required")).toBool();
            for (const QJsonValue &option : fieldObject.value(QStringLiteral("options")).toArray())
                field.options.append(option.toString());
            step.fields.append(field);
        }
        keptSteps.append(step);
    }
    QList<GroupDraft> keptGroups;
    for (const QJsonValue &value : kept.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject object = value.toObject();
        keptGroups.append(GroupDraft{text(object, "id"), text(object, "title")});
    }
    // Both lists are assigned before the selection is checked, because group() searches the
    // member.
    steps = keptSteps;
    groups = keptGroups;
    const QString selected = text(kept, "selectedId");
    const bool names = std::any_of(steps.cbegin(), steps.cend(),
                                   [&](const StepDraft &step) { return step.id == selected; }) ||
                       group(selected);
    // The test for an empty id matters because a kept group may have an empty id, which a missing
    // selection would match.
    if (!selected.isEmpty() && names)
        selectedID = selected;
    else
        selectedID = steps.isEmpty() ? std::nullopt : std::optional<QString>(steps.first().id);
}

} // namespace kelm
