// Work records built in code for the tests of the Work rules and views: every field at a plain value
// until a test sets it.
#pragma once

#include "model/project.h"
#include "model/queued_work_item.h"
#include "model/task_run.h"
#include "model/work_summary.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelm::test {

// The moment most tests look from.
inline QDateTime workNow() {
    // Fixed and in UTC, so results do not vary with the machine's clock or zone. The default
    // update time of a run lies two hours before it.
    return QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC);
}

// The default run is active but has no lease, so it reads as ready, not running; a test that needs
// a running one sets claimExpiresAt. Runs share one default update time, which leaves their order
// to the id.
inline TaskRun workRun(const QString &id, const QString &status = QStringLiteral("active"),
                       const QString &collectionId = QStringLiteral("c1"),
                       const QString &updatedAt = QStringLiteral("2025-03-03T10:00:00Z")) {
    TaskRun run;
    run.id = id;
    run.entryId = QStringLiteral("entry-") + id;
    run.collectionId = collectionId;
    run.title = QStringLiteral("Run ") + id;
    run.status = status;
    run.actorName = QStringLiteral("Ada Lovelace");
    run.startedAt = QStringLiteral("2025-03-01T09:00:00Z");
    run.updatedAt = updatedAt;
    run.revision = 1;
    return run;
}

// The approval is left unset and the group is none by default. The position has no default because
// it decides the order of the steps and, with their statuses, which one is current.
inline RunStep workStep(const QString &id, const QString &runId, qint64 position,
                        const QString &status = QStringLiteral("pending"),
                        const std::optional<QString> &groupId = std::nullopt) {
    RunStep step;
    step.id = id;
    step.runId = runId;
    step.position = position;
    step.title = QStringLiteral("Step ") + id;
    step.status = status;
    step.groupId = groupId;
    return step;
}

// The id is the same for every approval, so tests can tell them apart by status only.
inline StepApproval workApproval(const QString &status) {
    StepApproval approval;
    approval.id = QStringLiteral("approval");
    approval.status = status;
    return approval;
}

inline RunGroup workGroup(const QString &id, const QString &runId, const QString &title) {
    RunGroup group;
    group.id = id;
    group.runId = runId;
    group.title = title;
    return group;
}

// Without a group id the project belongs to no group.
inline Project workProject(const QString &id, const QString &name,
                           const std::optional<QString> &groupId = std::nullopt) {
    Project project;
    project.id = id;
    project.name = name;
    project.groupId = groupId;
    return project;
}

inline ProjectGroup workProjectGroup(const QString &id, const QString &name) {
    ProjectGroup group;
    group.id = id;
    group.name = name;
    return group;
}

// The position is a double, so a collection can be placed between two others, such as 0.5 before
// 1. With the default of 0, collections tie on position.
inline Collection workCollection(const QString &id, const QString &projectId, const QString &name,
                                 double position = 0) {
    Collection collection;
    collection.id = id;
    collection.projectId = projectId;
    collection.name = name;
    collection.position = position;
    return collection;
}

// The collection name stays "Backlog" whatever collection id is passed, and the member and
// conversation ids are the same for every record. A test that compares these across items has to
// set them itself.
inline QueuedWorkItem queuedWork(const QString &id, const QString &state = QStringLiteral("queued"),
                                 const QString &collectionId = QStringLiteral("c1"),
                                 const QString &projectId = QStringLiteral("p1")) {
    QueuedWorkItem item;
    item.id = id;
    item.title = QStringLiteral("Queued ") + id;
    item.collectionId = collectionId;
    item.collectionName = QStringLiteral("Backlog");
    item.projectId = projectId;
    item.actorName = QStringLiteral("Grace Hopper");
    item.memberId = QStringLiteral("11111111-2222-3333-4444-555555555555");
    item.conversationId = QStringLiteral("66666666-7777-8888-9999-aaaaaaaaaaaa");
    item.state = state;
    item.detail = QStringLiteral("Waiting for a free agent");
    // One hour before workNow, so a queued item is already waiting at the moment the tests look
    // from.
    item.createdAt = QStringLiteral("2025-03-03T11:00:00Z");
    return item;
}

} // namespace kelm::test
