// The outline editor part: which collections hear of a change, one projection shared by every reader,
// and callers waiting for the writer when the editor goes away.
#include "bare_state_fixture.h"

#include "../outline/outline_model_fixture.h"
#include "app_model_probe.h"
#include "platform/detached_task.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Puts changes through an outline editor whose core is a fake and watches its signals, its work
// counters and the end of its writer. A change enters the queue through enqueueOutline(), shows at
// once in outlineEntries() as a projection over the snapshot, and is then written to the core; a
// refresh brings a new snapshot to project from. Tests put a method's name into the core's held
// set to keep a change queued, and clear the set and settle to let it through. Counters are read
// before and after a step, since only the difference belongs to that step.
Entry in(const QString &collection, const QString &id, double position = 0) {
    return outlineEntry(id, std::nullopt, position, QStringLiteral("backlog"), collection);
}

class OutlineEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        core->collections = {fakeCollection(QStringLiteral("c1")), fakeCollection(QStringLiteral("c2"))};
        core->entries = {in("c1", "A", 0), in("c1", "B", 1), in("c2", "X", 0)};
        await(state.store.refresh());
        // Connected after the first refresh, so the signals of loading are not in the list and
        // each test starts with it empty.
        QObject::connect(&state.outline, &OutlineEditor::collectionOutlineChanged,
                         [this](const QString &id) { heard.append(id); });
        // Goes into the same list as the collection ids, so a comparison also checks which signal
        // came first.
        QObject::connect(&state.outline, &OutlineEditor::outlineChangesChanged,
                         [this] { heard.append(QStringLiteral("queue")); });
    }
    void TearDown() override {
        // A test may end with a write still held. It is let go above and waited for here, while
        // the editor and the core still exist.
        core->held.clear();
        EXPECT_TRUE(settle()) << "the outline writer or a refresh never ended";
    }
    [[nodiscard]] bool settle() {
        return spinUntil([&] { return !state.outline.outlineWriterRunning() && !state.store.refreshing(); });
    }

    std::shared_ptr<FakeOutlineCore> core = std::make_shared<FakeOutlineCore>();
    BareState state{core};
    QStringList heard;
};

TEST_F(OutlineEditorTest, OnlyTheCollectionWhoseOutlineMovedHearsOfIt) {
    core->held.insert("entry.rename");
    state.outline.enqueueOutline(OutlineChange::Rename{"A", "A", "Ay"});
    EXPECT_EQ(heard, (QStringList{"c1", "queue"})) << "shown at once, before the queue's own signal";

    heard.clear();
    core->held.clear();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(heard.contains("c2")) << "the write touched c1 alone";
    EXPECT_TRUE(heard.contains("c1")) << "the written entry comes back with its new revision";

    heard.clear();
    // Changes X, the one entry of c2, behind the editor's back; only the refresh can bring it in.
    core->entries[2].title = QStringLiteral("Ex");
    await(state.store.refresh());
    EXPECT_EQ(heard, QStringList{"c2"});

    heard.clear();
    await(state.store.refresh());
    state.outline.setSelectedEntryID(QStringLiteral("A"));
    state.outline.setInlineTitleDraft(QStringLiteral("B"), {QStringLiteral("Bee"), QStringLiteral("B")});
    state.outline.setEntryDrafts({{QStringLiteral("X"), EntryDraft{"X", "notes", 1}}});
    EXPECT_EQ(heard, QStringList{}) << "an equal snapshot and state beside the outline move nothing";

    // Only the inline title of B becomes a queued change. The draft of X, set just before, stays a
    // draft, so c2 is not heard.
    state.outline.commitInlineDrafts();
    EXPECT_EQ(heard, (QStringList{"c1", "queue"}));
}

TEST_F(OutlineEditorTest, ReadersShareOneProjectionUntilAnInputMoves) {
    // Asks every kind of reader ten times over, the way a view with many rows would. B is copied
    // first, so it stays valid whatever the calls after it do to the list.
    const auto readAll = [&] {
        const Entry b = state.outline.outlineEntries().at(1);
        state.outline.setDetailEntryID(b.id);
        for (int i = 0; i < 10; ++i) {
            (void)state.outline.selectedEntry();
            (void)state.outline.detailEntry();
            (void)state.outline.canMarkAsTask(b);
            (void)state.outline.outlineSiblings(b, std::nullopt);
            (void)state.outline.nextOutlineSibling(b);
            (void)state.outline.outlineEntries(QStringLiteral("roadmap"));
        }
    };
    const struct {
        const char *name;
        std::function<void(OutlineEditor &, SnapshotStore &)> act;
        bool recomputed;
    } cases[] = {
        {"selection", [](OutlineEditor &o, SnapshotStore &) { o.setSelectedEntryID(QStringLiteral("A")); },
         false},
        {"inline title draft",
         [](OutlineEditor &o, SnapshotStore &) {
             o.setInlineTitleDraft("A", {"Ay", "A"});
         },
         false},
        {"entry drafts",
         [](OutlineEditor &o, SnapshotStore &) {
             o.setEntryDrafts({{"A", EntryDraft{"A", "n", 1}}});
         },
         false},
        {"inline drafts committed",
         [](OutlineEditor &o, SnapshotStore &) {
             // Typing alone leaves the projection as it is, as an earlier case shows; it is the
             // commit that queues a rename and so moves an input.
             o.setInlineTitleDraft("A", {"Ay", "A"});
             o.commitInlineDrafts();
         },
         true},
        {"change queued",
         [](OutlineEditor &o, SnapshotStore &) { o.enqueueOutline(OutlineChange::Trash{"X"}); }, true},
        {"snapshot fetched", [](OutlineEditor &, SnapshotStore &s) { await(s.refresh()); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A write that went through during the count would move the outline by itself and add a
        // projection that the step did not cause.
        core->held.insert("entry.rename");
        core->held.insert("entry.trash");
        // Uses up whatever the previous case left to be worked out, so the count below starts from
        // a current projection.
        readAll();
        const int before = state.outline.queue().projections();
        c.act(state.outline, state.store);
        readAll();
        EXPECT_EQ(state.outline.queue().projections() - before, c.recomputed ? 1 : 0);
        core->held.clear();
        ASSERT_TRUE(settle());
        state.outline.discardOutlineChanges();
    }
}

TEST_F(OutlineEditorTest, TheTaskMarkingRuleIsWorkedOutOncePerOutlineAndFollowsEachChange) {
    // T, a task, names a parent that no entry holds yet.
    Entry orphanTask = outlineEntry("T", "M", 0, "backlog", "c1");
    // The tree is P, C below it and G below C; T stands apart because M is missing. C may become a
    // task as long as the entries below it are in its own pane, have no active run and are not
    // tasks. Once M is put under G, the task T hangs below C as well.
    orphanTask.isTask = true;
    const QList<Entry> base{outlineEntry("P", std::nullopt, 0, "backlog", "c1"),
                            outlineEntry("C", "P", 0, "backlog", "c1"),
                            outlineEntry("G", "C", 0, "backlog", "c1"), orphanTask};
    const struct {
        const char *name;
        std::function<void(OutlineEditor &, SnapshotStore &, FakeOutlineCore &)> act;
        bool markable; // whether C may become a task afterwards
        // How many times the index behind the rule may be built for the step, however many rows
        // ask afterwards.
        int builds;
    } cases[] = {
        {"nothing moved", [](auto &, auto &, auto &) {}, true, 0},
        {"selection", [](OutlineEditor &o, auto &, auto &) { o.setSelectedEntryID(QStringLiteral("G")); },
         true, 0},
        {"a queued move of the child to the other pane",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             core.held.insert("entry.move");
             o.enqueueOutline(OutlineChange::Move{"G", "C", std::nullopt, "roadmap"});
         },
         false, 1},
        {"a run of the child",
         [](auto &, SnapshotStore &s, auto &) {
             // The run goes straight into the store on a copy of its snapshot; the core never
             // learns of it, so the refresh that opens the next case takes it away again.
             Snapshot next = s.snapshot();
             TaskRun run;
             run.id = QStringLiteral("r1");
             run.entryId = QStringLiteral("G");
             run.status = QStringLiteral("active");
             next.runs.append(run);
             s.setSnapshot(next);
         },
         false, 1},
        // What the rule does not read keeps the index: a typed rename, queued and then written.
        {"a queued rename of the child",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             core.held.insert("entry.rename");
             o.enqueueOutline(OutlineChange::Rename{"C", "C", "Renamed"});
         },
         true, 0},
        {"a rename of the child, written",
         [this](OutlineEditor &o, auto &, auto &) {
             o.enqueueOutline(OutlineChange::Rename{"C", "C", "Renamed"});
             ASSERT_TRUE(settle());
         },
         true, 0},
        // The core's copy of an entry it renamed is looked at for what the rule reads.
        {"a written rename of the grandchild, which the core made a task meanwhile",
         [this](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             // Entry 2 is G. The rename itself would keep the index, but the entry that the core
             // returns for it is now a task, which rules C out.
             core.entries[2].isTask = true;
             o.enqueueOutline(OutlineChange::Rename{"G", "G", "Renamed"});
             ASSERT_TRUE(settle());
         },
         false, 1},
        {"the child renamed by a refresh",
         [](auto &, SnapshotStore &s, FakeOutlineCore &core) {
             core.entries[1].title = QStringLiteral("Renamed");
             ++core.entries[1].revision;
             await(s.refresh());
         },
         true, 0},
        // An insert is taken into the index; what it adds still counts for the entries above it.
        {"a queued entry under the grandchild",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             core.held.insert("entry.create");
             o.enqueueOutline(
                 OutlineChange::Insert{outlineEntry("N", "G", 0, "backlog", "c1"), std::nullopt});
         },
         true, 0},
        {"a queued entry under the grandchild that the orphaned task names as its parent",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             // The orphaned T gets its place through this insert: P, C, G, M, T. Adding M alone to
             // the index would miss the task below it, so the index is built again.
             core.held.insert("entry.create");
             o.enqueueOutline(
                 OutlineChange::Insert{outlineEntry("M", "G", 0, "backlog", "c1"), std::nullopt});
         },
         false, 1},
        {"a queued task under the grandchild",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             // The new task has no children waiting for it, so it is added to the existing index,
             // and C is ruled out without a build.
             core.held.insert("entry.create");
             Entry task = outlineEntry("N", "G", 0, "backlog", "c1");
             task.isTask = true;
             o.enqueueOutline(OutlineChange::Insert{task, std::nullopt});
         },
         false, 0},
        {"a queued entry under the grandchild, then moved to the other pane",
         [](OutlineEditor &o, auto &, FakeOutlineCore &core) {
             // The question asked between the two changes makes the index take in N first, at no
             // build. Moving N afterwards is then a change to an entry already indexed and costs
             // the one build.
             core.held.insert("entry.create");
             core.held.insert("entry.move");
             o.enqueueOutline(
                 OutlineChange::Insert{outlineEntry("N", "G", 0, "backlog", "c1"), std::nullopt});
             (void)o.canMarkAsTask(*entryWithID(o.outlineEntries(), "C"));
             o.enqueueOutline(OutlineChange::Move{"N", "G", std::nullopt, "roadmap"});
         },
         false, 1},
        {"the child a task after a refresh",
         [](auto &, SnapshotStore &s, FakeOutlineCore &core) {
             core.entries[2].isTask = true;
             await(s.refresh());
         },
         false, 1},
    };
    const auto entry = [&](const QString &id) { return *entryWithID(state.outline.outlineEntries(), id); };
    const auto askEveryRow = [&] {
        // Fifty rounds over three rows make 150 questions, against a permitted cost of one build
        // or none.
        for (int paint = 0; paint < 50; ++paint) {
            for (const QString id : {"P", "C", "G"})
                (void)state.outline.canMarkAsTask(entry(id));
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core->held.clear();
        // Writes of the previous case must end before the core's entries are replaced, or a late
        // answer could bring an old entry back. Only then is the queue emptied and the base
        // fetched.
        ASSERT_TRUE(settle());
        state.outline.discardOutlineChanges();
        core->entries = base;
        await(state.store.refresh());
        // Builds the index for the fresh base before the counter is read; otherwise the first
        // question after the step would be charged for it.
        askEveryRow();
        ASSERT_TRUE(state.outline.canMarkAsTask(entry("C")));
        const int before = state.outline.taskMarkingBuilds();
        c.act(state.outline, state.store, *core);
        askEveryRow();
        EXPECT_EQ(state.outline.taskMarkingBuilds() - before, c.builds);
        EXPECT_EQ(state.outline.canMarkAsTask(entry("C")), c.markable);
    }
}

TEST_F(OutlineEditorTest, ALargeSnapshotIsPreparedForProjectionOnAWorkerAndTheNewestOneIsUsed) {
    const auto large = [](const QString &prefix) {
        QList<Entry> entries;
        for (int i = 0; i < 2500; ++i)
            entries.append(in("c1", prefix + QString::number(i), i));
        return entries;
    };
    // Two snapshots in a row: whichever preparation ends last, projections start from the newer one.
    core->entries = large(QStringLiteral("old-"));
    await(state.store.refresh());
    core->entries = large(QStringLiteral("new-"));
    await(state.store.refresh());
    // Without this wait the rename could come before the prepared entries are there, and the main
    // thread would have to do the work that is counted below.
    ASSERT_TRUE(spinUntil([&] { return state.outline.projectionsPreparing() == 0; }));

    // Both counters are read before the first change, because that change is the one that would
    // index and copy the entries.
    const int built = OutlineChange::preparedHere();
    const int copied = OutlineChange::copiedHere();
    core->held.insert("entry.rename");
    state.outline.enqueueOutline(OutlineChange::Rename{"new-7", "new-7", "Seven"});
    const QList<Entry> &projected = state.outline.outlineEntries();
    EXPECT_EQ(OutlineChange::preparedHere(), built) << "the main thread did not index the entries itself";
    EXPECT_EQ(OutlineChange::copiedHere(), copied) << "nor copied them: the first change took the copy made";
    // The projection works on a copy: the snapshot keeps the saved title while the rename is
    // queued.
    EXPECT_EQ(entryWithID(state.store.snapshot().entries, "new-7")->title, QStringLiteral("new-7"));
    ASSERT_EQ(projected.size(), 2500);
    EXPECT_EQ(entryWithID(projected, "new-7")->title, QStringLiteral("Seven"));
    EXPECT_FALSE(entryWithID(projected, "old-7"));
}

TEST_F(OutlineEditorTest, CallersWaitingForTheWriterReturnWhenTheEditorGoesAway) {
    // An editor of its own on the shared store, so it can be destroyed in the middle of a write
    // while the store and the core live on.
    auto editor = std::make_unique<OutlineEditor>(state.store, state.team);
    core->held.insert("entry.rename");
    editor->enqueueOutline(OutlineChange::Rename{"A", "A", "Ay"});
    ASSERT_TRUE(editor->outlineWriterRunning());

    std::optional<bool> alive;
    // The coroutine takes references as parameters instead of captures, since the lambda object is
    // gone after this statement while the coroutine is still suspended. After a false result the
    // editor no longer exists, so it touches only the flag.
    auto waiting = [](OutlineEditor &outline, std::optional<bool> &alive) -> QCoro::Task<void> {
        const bool result = co_await outline.waitForOutlineWriter();
        alive = result;
    }(*editor, alive);
    ASSERT_TRUE(spinPastPosted()) << "what the wait handed on never ran";
    EXPECT_FALSE(alive);
    editor.reset();
    ASSERT_TRUE(spinUntil([&] { return alive.has_value(); })) << "not left hanging";
    EXPECT_EQ(alive, false);
    // The write outlives its editor: it is still held in the core and now has to finish with
    // nobody left to report to.
    core->held.clear();
    EXPECT_TRUE(spinUntil([&] { return core->allAnswered(); })) << "the orphaned write never unwound";
    EXPECT_TRUE(spinPastPosted()) << "what the orphaned write handed on never ran";
}

class OutlineWriterStopTest : public OutlineModelTest {};

TEST_F(OutlineWriterStopTest, AFollowerThatThrowsStopsTheWriterAndPausesWhatIsLeft) {
    // Has to be in place before the writer starts, so that the failure is written to stderr, where
    // the test reads it, and the run continues.
    const ScopedDetachFailureHandler goesOn(&reportDetachFailure); // the throw is on purpose
    load({outlineEntry("A"), outlineEntry("B", std::nullopt, 1)});
    bool thrown = false;
    QObject::connect(model.get(), &AppModel::snapshotChanged, model.get(), [&] {
        // Throws once, and only while the writer runs, so the exception rises out of the
        // announcement of a written change and not out of an ordinary refresh.
        if (thrown || !model->outlineWriterRunning())
            return;
        thrown = true;
        throw std::runtime_error("the follower failed");
    });
    int finished = 0;
    QObject::connect(model.get(), &AppModel::outlineWriterFinished, [&] { ++finished; });

    testing::internal::CaptureStderr();
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "Ay"});
    model->enqueueOutline(OutlineChange::Rename{"B", "B", "Bee"});
    std::optional<bool> waited;
    auto waiting = [](AppModel &model, std::optional<bool> &waited) -> QCoro::Task<void> {
        const bool result = co_await model.waitForOutlineWriter();
        waited = result;
    }(*model, waited);
    // Kept in a variable instead of asserted at once: a fatal failure here would leave the test
    // with stderr still captured and the report unread.
    const bool threw = spinUntil([&] { return thrown; });
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(threw) << "the written rename of A is announced";
    EXPECT_NE(report.find("the follower failed"), std::string::npos) << report;

    ASSERT_TRUE(spinUntil([&] { return !model->outlineWriterRunning() && finished == 1; }, 2s));
    ASSERT_TRUE(spinUntil([&] { return waited.has_value(); }, 2s)) << "its waiters go on";
    // True although the writing failed: the result tells that the model is still there, not that
    // everything was saved. The error text and the queue tell the rest.
    EXPECT_EQ(waited, true);
    EXPECT_EQ(core->methods(), QStringList{"entry.rename"});
    ASSERT_EQ(model->outlineChanges().size(), 1) << "the rename of B stays queued";
    EXPECT_EQ(model->outlineWriteError(),
              QStringLiteral("Saving the outline stopped unexpectedly. Retry the pending changes."));
    EXPECT_TRUE(model->discardOutlineChanges());
    EXPECT_TRUE(model->outlineChanges().isEmpty());
}

class AppModelOutlineSignalTest : public OutlineModelTest {};

TEST_F(AppModelOutlineSignalTest, ChangesAreWorkedOutOnlyWhileSomeoneFollows) {
    core->collections = {fakeCollection(QStringLiteral("c1")), fakeCollection(QStringLiteral("c2"))};
    load({in("c1", "A"), in("c2", "X")});
    const int projected = AppModelProbe::outlineProjections(*model);
    core->entries[1].title = QStringLiteral("Ex");
    await(model->refresh());
    EXPECT_EQ(AppModelProbe::outlineProjections(*model), projected) << "nobody follows: nothing projected";

    QStringList heard;
    // The context object of the connection; destroying it ends the connection, and with it the
    // need to work out changes.
    auto follower = std::make_unique<QObject>();
    QObject::connect(model.get(), &AppModel::collectionOutlineChanged, follower.get(),
                     [&](const QString &id) { heard.append(id); });
    core->entries[1].title = QStringLiteral("Eks");
    await(model->refresh());
    // Following began with X titled "Ex", a title fetched while nobody listened. Only the step
    // from there to "Eks" is reported, and c1 stays silent.
    EXPECT_EQ(heard, QStringList{"c2"}) << "told against the outline as it was when following began";

    heard.clear();
    core->held.insert("entry.trash");
    model->enqueueOutline(OutlineChange::Trash{"A"});
    EXPECT_EQ(heard, QStringList{"c1"});

    follower.reset();
    heard.clear();
    // Read after the follower has gone. The held trash is then written and a refresh follows, two
    // events that would each have been compared for a follower, and the count must stand still.
    const int followed = AppModelProbe::outlineProjections(*model);
    core->held.clear();
    ASSERT_TRUE(settle());
    await(model->refresh());
    EXPECT_EQ(heard, QStringList{});
    EXPECT_EQ(AppModelProbe::outlineProjections(*model), followed);
}

} // namespace
