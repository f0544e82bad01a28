// The core's list of conversation worktrees ("team.storage.list"): the clean-up policy, the projects the
// list names, every worktree with its sizes, and the rules the storage window derives from them.
#pragma once

#include "model/json_decoder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelm {

struct WorktreeStorageProject {
    QString id;
    QString name;
};

struct WorktreeStoragePolicyException {
    QString mode; // "inherit", "off" or "custom"
    qint64 days = 0;

    bool operator==(const WorktreeStoragePolicyException &) const = default;
};

struct WorktreeStoragePolicy {
    static constexpr qint64 minimumDays = 1;
    static constexpr qint64 maximumDays = 3650;

    qint64 revision = 1;
    bool enabled = false;
    qint64 days = 5;
    QString enabledAt; // empty until clean-up was first switched on
    QMap<QString, WorktreeStoragePolicyException> projects;

    // The earliest time global clean-up may start: enabledAt plus the day count, while enabled.
    std::optional<QDateTime> graceEndsAt() const;
    // "team.storage.configure" for this policy, every exception included.
    QJsonObject configureParams() const;

    bool operator==(const WorktreeStoragePolicy &) const = default;
};

struct StoredWorktree {
    QString id; // the conversation's id
    QString memberId;
    QString memberName;
    QString title;
    QString path;
    QString lastUsedAt;
    QString detail;
    QString state;
    std::optional<QString> projectId;
    bool kept = false;
    bool removed = false;
    bool restorable = false;
    bool canClean = false;
    bool busy = false;
    std::optional<qint64> checkoutBytes;
    qint64 recoveryBytes = 0;
    std::optional<QList<QString>> ignoredFiles;
    std::optional<QList<QString>> excluded;
};

struct WorktreeStorageSnapshot {
    WorktreeStoragePolicy policy;
    QList<WorktreeStorageProject> projects;
    QList<StoredWorktree> worktrees;
    QString recoveryPath;

    // The name of the project, or "No project" when the worktree names none the list knows.
    QString projectName(const std::optional<QString> &projectId) const;
};

// The storage window's filters over a snapshot.
struct WorktreeStorageFilter {
    QString project = QStringLiteral("all");
    bool onlyInactive = true;
    bool showFreed = false;
    qint64 days = 5; // the edited policy's day count, saved or not
};

// Whether the window lists `worktree` at `now`.
bool worktreeListed(const StoredWorktree &worktree, const WorktreeStorageFilter &filter,
                    const QDateTime &now);

// Where the worktrees the window lists sit in `snapshot.worktrees`, in the core's order.
QList<qsizetype> listedWorktreeIndexes(const WorktreeStorageSnapshot &snapshot,
                                       const WorktreeStorageFilter &filter, const QDateTime &now);
// The worktrees of `snapshot` the window lists, in the core's order.
QList<StoredWorktree> listedWorktrees(const WorktreeStorageSnapshot &snapshot,
                                      const WorktreeStorageFilter &filter, const QDateTime &now);

// Byte counts as the file-size style shows them: decimal units ("1.2 GB").
QString formattedBytes(qint64 bytes);

// The clean summary: "2 cleaned · 1 kept · approximately 1.2 GB freed". `results` are the objects of every
// reply's "results"; a missing or non-numeric "freedBytes" counts 0.
QString storageCleanSummary(const QList<QJsonObject> &results, qsizetype targets);

void decode(const JsonValue &value, WorktreeStorageProject &out);
void decode(const JsonValue &value, WorktreeStoragePolicyException &out);
void decode(const JsonValue &value, WorktreeStoragePolicy &out);
// Within one list, a worktree whose ignored or excluded files equal those of one decoded shortly before
// shares that list's strings.
void decode(const JsonValue &value, StoredWorktree &out);
void decode(const JsonValue &value, WorktreeStorageSnapshot &out);

} // namespace kelm
