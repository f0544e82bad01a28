/*
 * Decodes the preview of a project deletion, words its counts, and answers the questions a rename,
 * delete or reorder control asks. The checks are free functions without state: deletion needs a
 * decoded preview first, and the reorder helpers turn a position in the id list into the id to
 * insert before.
 */
#include "model/project_deletion_preview.h"

#include "model/count_text.h"
#include "model/task_closure.h"
#include "model/text_parts.h"

namespace kelm {

QString ProjectDeletionPreview::countsText() const {
    const auto count = [](qint64 n, const char *one, const char *many) {
        return countText(n, QString::fromUtf8(one), QString::fromUtf8(many));
    };
    // The task count sits inside the item text because tasks are included in the items, not added
    // to them.
    return joinedParts({count(counts.collections, "collection", "collections"),
                        count(counts.entries, "item", "items") + QStringLiteral(", including ") +
                            count(counts.tasks, "task", "tasks")}) +
           QLatin1Char('\n') +
           joinedParts({count(counts.members, "team member", "team members"),
                        count(counts.conversations, "conversation", "conversations"),
                        count(counts.schedules, "schedule", "schedules")});
}

void decode(const JsonValue &value, ProjectDeletionPreview::Counts &out) {
    const JsonObject object(value);
    object.read("collections", out.collections);
    object.read("entries", out.entries);
    object.read("tasks", out.tasks);
    object.read("conversations", out.conversations);
    object.read("members", out.members);
    object.read("schedules", out.schedules);
}

void decode(const JsonValue &value, ProjectDeletionPreview &out) {
    const JsonObject object(value);
    object.read("project", out.project);
    object.read("counts", out.counts);
    object.read("blocker", out.blocker);
}

bool projectNameAcceptable(const QString &name) {
    const QString trimmed = name.trimmed();
    // Trimming serves the test only; the caller's name keeps its outer spaces.
    return !trimmed.isEmpty() && graphemeCount(trimmed, kProjectNameLimit) <= kProjectNameLimit;
}

bool projectDeletionConfirmed(const std::optional<ProjectDeletionPreview> &preview, const QString &name,
                              const QString &confirmation) {
    return preview && !preview->blocker && confirmation == name;
}

std::optional<QString> beforeIdForArrow(const QList<QString> &ids, qsizetype index, bool up) {
    // Going down skips the next item: in A, B, C, D, moving B (index 1) down gives index 3, so B
    // lands before D. Moving C down gives 4, past the end, hence no id.
    const qsizetype at = up ? index - 1 : index + 2;
    if (at < 0 || at >= ids.size())
        return std::nullopt;
    return ids[at];
}

std::optional<QString> beforeIdForDrop(const QList<QString> &ids, qsizetype targetIndex, bool after) {
    if (targetIndex < 0 || targetIndex >= ids.size())
        return std::nullopt;
    if (!after)
        return ids[targetIndex];
    // The lower half of a row means before the following row: in A, B, C, dropping below A gives
    // B, and below C gives no id.
    if (targetIndex + 1 >= ids.size())
        return std::nullopt;
    return ids[targetIndex + 1];
}

} // namespace kelm
