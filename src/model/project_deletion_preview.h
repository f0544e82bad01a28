// What deleting a project would remove ("project.deletion"), and the rules of the rename and delete dialog.
#pragma once

#include "model/json_decoder.h"
#include "model/project.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct ProjectDeletionPreview {
    struct Counts {
        qint64 collections = 0;
        qint64 entries = 0;
        qint64 tasks = 0;
        qint64 conversations = 0;
        qint64 members = 0;
        qint64 schedules = 0;
    };
    Project project;
    Counts counts;
    std::optional<QString> blocker;

    // "3 collections · 12 items, including 4 tasks\n2 team members · 5 conversations · 1 schedules"
    QString countsText() const;
};

void decode(const JsonValue &value, ProjectDeletionPreview::Counts &out);
void decode(const JsonValue &value, ProjectDeletionPreview &out);

constexpr qsizetype kProjectNameLimit = 500;

// A new name: not only white space, and at most 500 user-perceived characters once trimmed.
bool projectNameAcceptable(const QString &name);

// Delete only after a preview without blocker, and with the name typed exactly.
bool projectDeletionConfirmed(const std::optional<ProjectDeletionPreview> &preview, const QString &name,
                              const QString &confirmation);

// The id of the item a moved item is to precede, by the arrows (none: last) and by a drop on a row's
// upper or lower half.
std::optional<QString> beforeIdForArrow(const QList<QString> &ids, qsizetype index, bool up);
std::optional<QString> beforeIdForDrop(const QList<QString> &ids, qsizetype targetIndex, bool after);

} // namespace kelm
