// The snapshot store alone: the order in which an applied snapshot is announced, the narrow signal of the
// sidebar's lists, the entries' version the outline cache keys on, and the core's events.
#include "app_model_fixture.h"
#include "bare_state_fixture.h"

#include "../outline/outline_fake_core.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Each call gives the same projects, collections and groups, so a test can alter one part of a
// second copy and know that the rest of the lists is equal.
Snapshot listed() {
    Snapshot snapshot = SnapshotStore::emptySnapshot();
    Project project;
    project.id = QStringLiteral("p1");
    project.name = QStringLiteral("Alpha");
    snapshot.projects = {project};
    snapshot.projectId = project.id;
    snapshot.collections = {fakeCollection(QStringLiteral("c1")), fakeCollection(QStringLiteral("c2"))};
    snapshot.entries = {outlineEntry(QStringLiteral("A")), outlineEntry(QStringLiteral("B"))};
    return snapshot;
}

class SnapshotStoreTest : public ::testing::Test {
protected:
    // Shared with the store built by make(), so a test can still set replies, count calls and emit
    // events once the store exists.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};

    // The work summary reply is set before the store is built, so a summary request finds an
    // answer in each test. A test that depends on a delayed step passes its own timings with that
    // delay cut to 5 ms.
    std::unique_ptr<SnapshotStore> make(SnapshotStore::Timings timings = BareState::quietTimings()) {
        core->reply("system.workSnapshot", FakeReply::ok(workSummaryJson(workJson(), velocityJson())));
        return std::make_unique<SnapshotStore>(core, defaults, timings);
    }
};

// The first refresh changes everything, so each signal is heard once. The second brings equal
// data, and only the replacement, the snapshot and the applied signal remain. A follower can thus
// count on the old entries in entriesReplacing and on the new selection in snapshotApplied.
TEST_F(SnapshotStoreTest, AppliedSnapshotIsAnnouncedInTheOrderItsFollowersRelyOn) {
    const ProjectJson alpha("Alpha");
    SnapshotJson json = alpha.snapshot();
    json.entries = QJsonArray{entryJson(newID(), alpha.collections.first(), "One")};
    core->reply("system.snapshot", FakeReply::ok(json.bytes()));
    const std::unique_ptr<SnapshotStore> store = make();

    QStringList heard;
    // The returned slot keeps its own copy of the pointer, because the parameter is gone by the
    // time a signal fires.
    const auto note = [&](const char *what) {
        return [&heard, what] { heard.append(QString::fromLatin1(what)); };
    };
    QObject::connect(
        store.get(), &SnapshotStore::entriesReplacing, [&](const QList<Entry> &from, const QList<Entry> &to) {
            heard.append(QStringLiteral("replacing %1 by %2").arg(from.size()).arg(to.size()));
            // isSharedWith compares the underlying data and not the contents, so an equal copy
            // would not pass: from has to be the very list the store still holds.
            EXPECT_TRUE(from.isSharedWith(store->snapshot().entries)) << "still the old snapshot";
        });
    QObject::connect(store.get(), &SnapshotStore::projectsAndCollectionsChanged, note("lists"));
    QObject::connect(store.get(), &SnapshotStore::snapshotChanged, note("snapshot"));
    QObject::connect(store.get(), &SnapshotStore::selectedProjectIDChanged, note("selected"));
    // The rest of the state follows the snapshot before the connection is marked live.
    QObject::connect(store.get(), &SnapshotStore::snapshotApplied, [&] {
        // Records the connection state at the moment of the signal: still offline on the first
        // refresh, already connected on the second.
        heard.append(store->connected() ? QStringLiteral("applied") : QStringLiteral("applied offline"));
        EXPECT_EQ(store->selectedProjectID(), alpha.id);
    });
    QObject::connect(store.get(), &SnapshotStore::connectedChanged, note("connected"));
    QObject::connect(store.get(), &SnapshotStore::loadingChanged, note("loading"));

    await(store->refresh());
    EXPECT_EQ(heard, (QStringList{"replacing 0 by 1", "lists", "snapshot", "selected", "applied offline",
                                  "connected", "loading"}));
    EXPECT_EQ(defaults.string("selectedProject"), alpha.id);

    heard.clear();
    await(store->refresh());
    EXPECT_EQ(heard, (QStringList{"replacing 1 by 1", "snapshot", "applied"})) << "nothing else moved";
}

// The list signal depends on a comparison of contents: names and order of the collections, the
// projects, their groups and the shown project count, while entries, runs and trashed collections
// do not. snapshotChanged comes in each case, even for an equal copy, and follows the list signal.
TEST_F(SnapshotStoreTest, ListSignalFollowsOnlyTheSidebarsPartOfTheSnapshot) {
    // The groups case sets an empty list and still expects the signal, so having no list and
    // having an empty one are different states.
    const struct {
        const char *name;
        std::function<void(Snapshot &)> change;
        bool announced;
    } cases[] = {
        {"an equal copy", [](Snapshot &) {}, false},
        {"entries changed", [](Snapshot &s) { s.entries[0].title = QStringLiteral("Renamed"); }, false},
        {"runs changed", [](Snapshot &s) { s.runs.append(TaskRun{}); }, false},
        {"a trashed collection", [](Snapshot &s) { s.trashedCollections.append(fakeCollection("t")); },
         false},
        {"collection renamed", [](Snapshot &s) { s.collections[1].name = QStringLiteral("Renamed"); }, true},
        {"collection added", [](Snapshot &s) { s.collections.append(fakeCollection("c3")); }, true},
        {"collections reordered", [](Snapshot &s) { s.collections.swapItemsAt(0, 1); }, true},
        {"project renamed", [](Snapshot &s) { s.projects[0].name = QStringLiteral("Beta"); }, true},
        {"project groups appear", [](Snapshot &s) { s.projectGroups = QList<ProjectGroup>{}; }, true},
        {"another project shown", [](Snapshot &s) { s.projectId = QStringLiteral("p2"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SnapshotStore> store = make();
        // Set before the connections are made, so that heard records the second snapshot alone.
        store->setSnapshot(listed());
        QStringList heard;
        QObject::connect(store.get(), &SnapshotStore::projectsAndCollectionsChanged,
                         [&] { heard.append(QStringLiteral("lists")); });
        QObject::connect(store.get(), &SnapshotStore::snapshotChanged,
                         [&] { heard.append(QStringLiteral("snapshot")); });
        Snapshot next = listed();
        c.change(next);
        store->setSnapshot(next);
        EXPECT_EQ(heard, (c.announced ? QStringList{"lists", "snapshot"} : QStringList{"snapshot"}));
    }
}

// The version is only tested for being different, so a user of it may compare for equality but
// should not count on how far it moves.
TEST_F(SnapshotStoreTest, EntriesVersionMovesWithEveryChangeOfTheEntriesOnly) {
    const ProjectJson alpha("Alpha");
    core->reply("system.snapshot", FakeReply::ok(alpha.snapshot().bytes()));
    SnapshotStore::Timings timings = BareState::quietTimings();
    // Short enough for the delayed summary to arrive during the wait in the second half of the
    // test.
    timings.workSummaryDelay = 5ms;
    const struct {
        const char *name;
        std::function<void(SnapshotStore &)> act;
        bool moves;
    } cases[] = {
        {"snapshot set", [](SnapshotStore &s) { s.setSnapshot(listed()); }, true},
        {"entries written", [](SnapshotStore &s) { s.replaceEntries({outlineEntry("W")}); }, true},
        {"snapshot fetched", [](SnapshotStore &s) { await(s.refresh()); }, true},
        {"local write noted", [](SnapshotStore &s) { s.noteLocalWrite(); }, false},
        {"project selected", [](SnapshotStore &s) { s.setSelectedProjectID(QStringLiteral("p9")); }, false},
        {"error shown", [](SnapshotStore &s) { s.setErrorMessage(QStringLiteral("No.")); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SnapshotStore> store = make(timings);
        const quint64 before = store->entriesVersion();
        c.act(*store);
        EXPECT_EQ(store->entriesVersion() != before, c.moves);
    }

    // The work summary changes the snapshot, never its entries.
    const std::unique_ptr<SnapshotStore> store = make(timings);
    await(store->refresh());
    // Taken after the refresh and before the summary arrives, so a later difference could come
    // only from the summary. The counter below starts at the same point and therefore sees a
    // single announcement.
    const quint64 fetched = store->entriesVersion();
    int announced = 0;
    QObject::connect(store.get(), &SnapshotStore::snapshotChanged, [&] { ++announced; });
    ASSERT_TRUE(spinUntil([&] { return store->workLoaded(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store->entriesVersion(), fetched);
}

TEST_F(SnapshotStoreTest, CoreEventsReachTheirSignals) {
    core->reply("system.snapshot", FakeReply::ok(ProjectJson("Alpha").snapshot().bytes()));
    SnapshotStore::Timings timings = BareState::quietTimings();
    timings.changeDebounce = 5ms;
    const std::unique_ptr<SnapshotStore> store = make(timings);
    // Links the core's events to the store; the three events emitted below arrive by this route.
    store->installClientCallbacks();
    await(store->refresh());

    int teamChanges = 0;
    QObject::connect(store.get(), &SnapshotStore::teamChangeReported, [&] { ++teamChanges; });
    core->emitTeamChange();
    ASSERT_TRUE(spinUntil([&] { return teamChanges == 1; }));

    // Counted after the first refresh, so the change must cause one further fetch. The wait also
    // covers the end of that refresh, which keeps it from overlapping with the exit that follows.
    const int fetches = core->count("system.snapshot");
    core->emitChange();
    ASSERT_TRUE(
        spinUntil([&] { return core->count("system.snapshot") == fetches + 1 && !store->refreshing(); }));

    // Has to be captured inside the handler, since the connection is already marked lost when the
    // wait ends. Being optional, it stays empty if the signal never comes, which cannot be
    // mistaken for false.
    std::optional<bool> connectedOnExit;
    QObject::connect(store.get(), &SnapshotStore::coreExited, [&] { connectedOnExit = store->connected(); });
    core->emitExit(QStringLiteral("The local core stopped."));
    ASSERT_TRUE(spinUntil([&] { return !store->connected(); }));
    EXPECT_EQ(connectedOnExit, true) << "announced before the connection is marked lost";
    EXPECT_EQ(store->errorMessage(), QStringLiteral("The local core stopped."));
    EXPECT_TRUE(spinUntil([&] { return !store->refreshing(); })) << "the refresh never ended after the exit";
}

} // namespace
