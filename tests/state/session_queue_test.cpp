// The order of the checks by which an outline entry joins the queue of tasks to start together.
#include "app_model_fixture.h"
#include "state/app_model.h"
#include "state/session_queue.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

Entry entry(const QString &id) {
    Entry made;
    made.id = id;
    made.title = "Task " + id;
    return made;
}

// The run is tied to its entry by entryId alone; the id is derived from it just to be distinct.
TaskRun runOf(const QString &entryID, const QString &status) {
    TaskRun run;
    run.id = "run-" + entryID;
    run.entryId = entryID;
    run.status = status;
    return run;
}

// Several rows meet more than one condition, and the expected kind shows which check wins. The
// order is: no project, a filled queue of another project, history, duplicate, and then added.
TEST(SessionQueueRule, ChecksInOrder) {
    using Kind = SessionQueueOutcome::Kind;
    Snapshot inA;
    inA.projectId = "A";
    // One cancelled run is enough to give "old" a history in project A, so rows that use this id
    // test the history check and its place in the order.
    inA.runs = {runOf("old", "cancelled")};
    Snapshot none;
    struct Case {
        const char *name;
        // The table stores references, so both snapshots are declared before it and outlive it.
        const Snapshot &snapshot;
        QList<Entry> queue;
        std::optional<QString> queueProject;
        QString entry;
        Kind kind;
    };
    const Case cases[] = {
        {"no project: ignored, even with history", none, {}, std::nullopt, "old", Kind::ignored},
        {"an empty queue takes any project", inA, {}, QString("B"), "e1", Kind::added},
        {"another project's queue refuses first",
         inA,
         {entry("e1")},
         QString("B"),
         "old",
         Kind::otherProject},
        {"a queue without project counts as another",
         inA,
         {entry("e1")},
         std::nullopt,
         "e2",
         Kind::otherProject},
        {"history refuses, whatever the run's status", inA, {}, QString("A"), "old", Kind::hasHistory},
        {"history comes before the duplicate check",
         inA,
         {entry("old")},
         QString("A"),
         "old",
         Kind::hasHistory},
        {"a duplicate is ignored", inA, {entry("e1")}, QString("A"), "e1", Kind::ignored},
        {"a new entry of the same project is added", inA, {entry("e1")}, QString("A"), "e2", Kind::added},
    };
    for (const Case &c : cases) {
        const SessionQueueOutcome outcome =
            SessionQueueOutcome::of(c.snapshot, c.queue, c.queueProject, entry(c.entry));
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        // An added entry brings the snapshot's project, not the one passed for the queue. In the
        // second row the queue is empty but still labelled B, and the outcome says A.
        if (c.kind == Kind::added) {
            EXPECT_EQ(outcome.projectID, "A") << c.name;
        }
    }
}

TEST(SessionQueueRule, TheModelAddsOrSaysWhy) {
    AppModelFixture fixture;
    SnapshotJson snapshot;
    snapshot.projectId = "A";
    snapshot.projects = {projectJson("A", "Website")};
    fixture.serve(snapshot);
    AppModel &model = fixture.make();
    await(model.start());
    // The repeated "e1" is dropped without a message, so three calls leave two entries.
    model.queueForSession(entry("e1"));
    model.queueForSession(entry("e1"));
    model.queueForSession(entry("e2"));
    EXPECT_EQ(model.sessionQueue().size(), 2);
    EXPECT_EQ(model.sessionQueueProjectID(), "A");
    EXPECT_EQ(model.errorMessage(), std::nullopt);

    // Relabelling the filled queue as B, while the snapshot stays in A, makes the next entry one
    // from another project. It is refused with a message and the queue keeps its two entries.
    model.setSessionQueueProjectID(QString("B"));
    model.queueForSession(entry("e3"));
    EXPECT_EQ(model.errorMessage(),
              "Start or clear the existing queue before selecting tasks from another project.");
    EXPECT_EQ(model.sessionQueue().size(), 2);
    // Once the queue is empty its former label B no longer blocks anything: the same entry is
    // accepted and the queue belongs to A again.
    model.setSessionQueue({});
    model.queueForSession(entry("e3"));
    EXPECT_EQ(model.sessionQueueProjectID(), "A");
    EXPECT_EQ(model.sessionQueue().size(), 1);
    model.stop();
}

} // namespace
} // namespace kelm
