/*
 * Turns one queued outline change into a method name with JSON parameters, and folds the entry
 * that a reply returns back into a list of entries. The type held by the change's action picks the
 * branch and with it the method. Creating and renaming need nothing from the snapshot, while
 * moving and trashing read revisions out of it. No state is kept between calls, so the result is
 * only as fresh as the snapshot passed in.
 */
#include "outline/outline_request.h"

#include "model/project.h"

#include <QHash>
#include <QJsonArray>

namespace kelm {

namespace {

QJsonValue orNull(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// These are the actions for which outlineRequest reads the snapshot. The two must agree: an action
// added there with an expectedRevision has to be added here as well.
bool outlineChangeNeedsRevisions(const OutlineChange &change) {
    return std::holds_alternative<OutlineChange::Move>(change.action) ||
           std::holds_alternative<OutlineChange::MoveSelection>(change.action) ||
           std::holds_alternative<OutlineChange::Trash>(change.action);
}

std::optional<OutlineRequest> outlineRequest(const OutlineChange &change,
                                             const QList<Entry> &snapshotEntries) {
    if (const auto *insert = std::get_if<OutlineChange::Insert>(&change.action)) {
        const Entry &entry = insert->entry;
        // The entry's position is not sent; parentId and beforeId say where it goes.
        return OutlineRequest{QStringLiteral("entry.create"),
                              QJsonObject{{QStringLiteral("id"), entry.id},
                                          {QStringLiteral("collectionId"), entry.collectionId},
                                          {QStringLiteral("title"), entry.title},
                                          {QStringLiteral("parentId"), orNull(entry.parentId)},
                                          {QStringLiteral("beforeId"), orNull(insert->beforeID)},
                                          {QStringLiteral("placement"), entry.placement}},
                              true};
    }
    if (const auto *rename = std::get_if<OutlineChange::Rename>(&change.action)) {
        // The title the rename started from stands in for a revision, so the request is built even
        // when the snapshot lacks the entry.
        return OutlineRequest{QStringLiteral("entry.rename"),
                              QJsonObject{{QStringLiteral("id"), rename->id},
                                          {QStringLiteral("expectedTitle"), rename->from},
                                          {QStringLiteral("title"), rename->to}},
                              true};
    }
    if (const auto *move = std::get_if<OutlineChange::Move>(&change.action)) {
        const std::optional<Entry> entry = findEntry(snapshotEntries, move->id);
        if (!entry)
            return std::nullopt;
        return OutlineRequest{QStringLiteral("entry.move"),
                              QJsonObject{{QStringLiteral("id"), move->id},
                                          {QStringLiteral("expectedRevision"), entry->revision},
                                          {QStringLiteral("parentId"), orNull(move->parentID)},
                                          {QStringLiteral("beforeId"), orNull(move->beforeID)},
                                          {QStringLiteral("placement"), move->placement}}};
    }
    if (const auto *selection = std::get_if<OutlineChange::MoveSelection>(&change.action)) {
        // One pass over the snapshot gathers the revisions, so the loop over the selection finds
        // each by hash. When an id is repeated, its first entry counts.
        QHash<QString, qint64> revisions;
        for (const Entry &entry : snapshotEntries) {
            if (selection->ids.contains(entry.id) && !revisions.contains(entry.id))
                revisions.insert(entry.id, entry.revision);
        }
        QJsonArray entries;
        // Walking the selection rather than the snapshot keeps the selection's order in the array.
        // One missing id voids the whole batch: for a, b and c with b not in the snapshot, the
        // result is nullopt, not a move of two entries.
        for (const QString &id : selection->ids) {
            const auto found = revisions.constFind(id);
            if (found == revisions.cend())
                return std::nullopt;
            entries.append(
                QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("expectedRevision"), *found}});
        }
        return OutlineRequest{QStringLiteral("entry.batch"),
                              QJsonObject{{QStringLiteral("action"), QStringLiteral("move")},
                                          {QStringLiteral("entries"), entries},
                                          {QStringLiteral("parentId"), orNull(selection->parentID)},
                                          {QStringLiteral("beforeId"), orNull(selection->beforeID)},
                                          {QStringLiteral("placement"), selection->placement}}};
    }
    // Trash is the last case and has no test of its own: std::get throws std::bad_variant_access
    // for an action that is neither handled above nor a Trash.
    const auto &trash = std::get<OutlineChange::Trash>(change.action);
    const std::optional<Entry> entry = findEntry(snapshotEntries, trash.id);
    if (!entry)
        return std::nullopt;
    return OutlineRequest{
        QStringLiteral("entry.trash"),
        QJsonObject{{QStringLiteral("id"), trash.id}, {QStringLiteral("expectedRevision"), entry->revision}}};
}

QList<Entry> mergeWrittenEntry(const OutlineChange &written, const QList<Entry> &snapshotEntries,
                               const Entry &returned) {
    // A rename moves nothing, and the core's entry replaces the renamed one whole: projecting it first
    // would only index every entry for nothing.
    QList<Entry> merged = std::holds_alternative<OutlineChange::Rename>(written.action)
                              ? snapshotEntries
                              : OutlineChange::project({written}, snapshotEntries);
    // The returned entry takes the place of the local one at the same index, so the order of the
    // list does not change.
    for (Entry &entry : merged) {
        if (entry.id == returned.id) {
            entry = returned;
            return merged;
        }
    }
    // Reached when no entry has the returned id, such as a rename whose entry is no longer in the
    // snapshot.
    merged.append(returned);
    return merged;
}

} // namespace kelm
