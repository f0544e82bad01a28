/*
 * Turns outline changes into JSON objects tagged by a `kind` string, and reads such objects back
 * into actions. The array functions apply the single-record functions to each element in order, so
 * a format change has to be made in both `outlineChangeRecord` and `outlineChangeFromRecord`, with
 * the same keys. A change's own `id` is not written, which is why reading gives bare actions
 * rather than whole changes. Reading is strict about what a kind needs and lenient about optional
 * ids, and a refused record does not stop the ones after it.
 */
#include "outline/outline_change_record.h"

#include "outline/quick_add.h"

#include <QJsonValue>
#include <QStringList>

namespace kelm {

namespace {

// Keeps the key in the record with an explicit null when there is no value. A present but empty
// string stays "", so the two remain distinct when read back.
QJsonValue recordNull(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A missing key, a null and a value of another type such as 7 all read as absent. That suits
// optional ids, where absent means top level or last; callers that need the value must check for
// it.
std::optional<QString> recordString(const QJsonObject &record, const char *key) {
    const QJsonValue value = record.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A key every record of its kind must have: a string, and not empty.
std::optional<QString> requiredString(const QJsonObject &record, const char *key) {
    std::optional<QString> value = recordString(record, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// For an insert, just these fields of the entry are kept; anything else it carries is lost,
// because reading builds the entry again through `quickAddEntry`. A new field that must survive
// has to be added here and in the reader.
QJsonObject outlineChangeRecord(const OutlineChange &change) {
    if (const auto *insert = std::get_if<OutlineChange::Insert>(&change.action)) {
        const Entry &entry = insert->entry;
        return {{"kind", "insert"},
                {"id", entry.id},
                {"collectionId", entry.collectionId},
                {"parentId", recordNull(entry.parentId)},
                {"beforeId", recordNull(insert->beforeID)},
                {"placement", entry.placement},
                {"title", entry.title}};
    }
    if (const auto *rename = std::get_if<OutlineChange::Rename>(&change.action))
        return {{"kind", "rename"}, {"id", rename->id}, {"from", rename->from}, {"to", rename->to}};
    if (const auto *move = std::get_if<OutlineChange::Move>(&change.action))
        return {{"kind", "move"},
                {"id", move->id},
                {"parentId", recordNull(move->parentID)},
                {"beforeId", recordNull(move->beforeID)},
                {"placement", move->placement}};
    if (const auto *selection = std::get_if<OutlineChange::MoveSelection>(&change.action))
        return {{"kind", "moveSelection"},
                {"ids", QJsonArray::fromStringList(selection->ids)},
                {"parentId", recordNull(selection->parentID)},
                {"beforeId", recordNull(selection->beforeID)},
                {"placement", selection->placement}};
    // Trash is what remains once the other four kinds are ruled out. `std::get` throws on any
    // other alternative, so a kind added to `Action` needs its own branch above.
    return {{"kind", "trash"}, {"id", std::get<OutlineChange::Trash>(change.action).id}};
}

std::optional<OutlineChange::Action> outlineChangeFromRecord(const QJsonObject &record,
                                                             const QString &timestamp) {
    const QString kind = record.value(QLatin1String("kind")).toString();
    // Read before the kind is known, so an absent value is not yet an error: a rename has no
    // `placement` and a move selection has no `id`. Each branch checks the ones it needs.
    const std::optional<QString> id = requiredString(record, "id");
    const std::optional<QString> placement = requiredString(record, "placement");
    if (kind == QLatin1String("insert")) {
        const std::optional<QString> collection = requiredString(record, "collectionId");
        // The title must be there but may be empty, so an entry inserted and not yet named is
        // still restored.
        const std::optional<QString> title = recordString(record, "title");
        if (!id || !collection || !placement || !title)
            return std::nullopt;
        Entry entry =
            quickAddEntry(*id, *collection, recordString(record, "parentId"), *placement, timestamp);
        entry.title = *title;
        return OutlineChange::Insert{entry, recordString(record, "beforeId")};
    }
    if (kind == QLatin1String("rename")) {
        // Either title may be an empty string, hence `recordString` and not `requiredString`; a
        // record lacking one of them is refused.
        const std::optional<QString> from = recordString(record, "from");
        const std::optional<QString> to = recordString(record, "to");
        if (!id || !from || !to)
            return std::nullopt;
        return OutlineChange::Rename{*id, *from, *to};
    }
    if (kind == QLatin1String("move")) {
        if (!id || !placement)
            return std::nullopt;
        return OutlineChange::Move{*id, recordString(record, "parentId"), recordString(record, "beforeId"),
                                   *placement};
    }
    if (kind == QLatin1String("moveSelection")) {
        QStringList ids;
        // One bad id refuses the whole selection instead of moving part of it: ["a", 3, "c"] gives
        // nothing, not a move of a and c. When `ids` is missing or not an array the loop sees an
        // empty array, and the check after it refuses the record.
        for (const QJsonValue &value : record.value(QLatin1String("ids")).toArray()) {
            if (!value.isString() || value.toString().isEmpty())
                return std::nullopt;
            ids.append(value.toString());
        }
        if (ids.isEmpty() || !placement)
            return std::nullopt;
        return OutlineChange::MoveSelection{ids, recordString(record, "parentId"),
                                            recordString(record, "beforeId"), *placement};
    }
    // A trash record without an id falls through to the same refusal as a missing or unknown kind.
    if (kind == QLatin1String("trash") && id)
        return OutlineChange::Trash{*id};
    return std::nullopt;
}

QJsonArray outlineChangeRecords(const QList<OutlineChange> &changes) {
    QJsonArray records;
    for (const OutlineChange &change : changes)
        records.append(outlineChangeRecord(change));
    return records;
}

QList<OutlineChange::Action> outlineChangesFromRecords(const QJsonArray &records, const QString &timestamp) {
    QList<OutlineChange::Action> actions;
    // An element that is not an object becomes an empty one, whose kind matches nothing, so it is
    // skipped. The result can be shorter than `records`, and positions in the two need not match.
    for (const QJsonValue &record : records) {
        if (std::optional<OutlineChange::Action> action =
                outlineChangeFromRecord(record.toObject(), timestamp))
            actions.append(std::move(*action));
    }
    return actions;
}

} // namespace kelm
