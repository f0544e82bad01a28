/*
 * Tests the sheet that removes a collection, with a scripted core behind the model. Each test sets
 * up entries, runs or canned replies, calls publish() so that the model has a snapshot, and then
 * opens the sheet on a collection copied from it. The tests check what the sheet offers and
 * counts, what blocks it, what it sends as "collection.remove", and where the navigation ends up.
 * Order matters: replies and holds have to be in place before the action that makes the call.
 */
#include "collections/remove_collection_sheet.h"
#include "entry_sheets_fixture.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace kelm;
using namespace kelm::test;

namespace {

class RemoveCollectionSheetTest : public EntrySheetsTest {
protected:
    // Returns a copy, so it outlasts later snapshots. ASSERT macros need a function returning
    // void, hence ADD_FAILURE and an empty Collection: the test is marked failed but runs on. The
    // model is reached through harness because model() is not const.
    Collection collection(const QString &id) const {
        for (const Collection &candidate : harness.model->snapshot().collections) {
            if (candidate.id == id)
                return candidate;
        }
        ADD_FAILURE() << "no collection " << id.toStdString();
        return {};
    }
};

TEST_F(RemoveCollectionSheetTest, OpensOnMoveToTheFirstOtherCollectionAndCountsLiveEntries) {
    addEntry("One");
    addEntry("Two");
    // find() returns a pointer into the fixture's list, used at once because a later addEntry()
    // may move the elements. The deletion date keeps this entry out of the count.
    find(addEntry("Binned"))->insert("deletedAt", "2024-05-02T08:00:00Z");
    addEntry("Elsewhere", "", 1, "C2");
    publish();
    // An entry whose creation is still queued counts too.
    core().hold("entry.create");
    // The held call keeps this creation queued, so C1 counts One, Two and the queued entry, which
    // makes 3; Binned is left out.
    model().insertOutlineEntry("C1", "backlog", std::nullopt, false);

    // C2 holds one entry, Elsewhere, and has two possible destinations, C1 and C3.
    RemoveCollectionSheet sheet(model(), collection("C2"));
    EXPECT_EQ(sheet.disposition(), "move");
    EXPECT_EQ(sheet.targetID(), "C1") << "the first other collection in snapshot order";
    EXPECT_EQ(sheet.destinationChoice()->count(), 2);
    EXPECT_EQ(sheet.destinationChoice()->currentText(), "Features");
    EXPECT_EQ(sheet.confirmButton()->text(), "Move Entries and Remove");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.countLabel()->text(),
              QStringLiteral("This collection contains 1 entry. Choose what happens to them."));

    RemoveCollectionSheet features(model(), collection("C1"));
    EXPECT_EQ(features.countLabel()->text(),
              QStringLiteral("This collection contains 3 entries. Choose what happens to them."));
    features.trashOption()->click();
    EXPECT_EQ(features.disposition(), "trash");
    EXPECT_EQ(features.confirmButton()->text(), "Move to Trash");
}

TEST_F(RemoveCollectionSheetTest, AProjectsOnlyCollectionStaysOnTrash) {
    SnapshotJson lone = WindowHarness::alpha();
    lone.collections = {collectionJson("C1", "P1", "Features", 0)};
    // A fixed reply takes the place of the fixture's own snapshot handler, so the model sees a
    // project with C1 alone. It must be set before publish(), which makes the model read the
    // snapshot.
    core().reply("system.snapshot", FakeReply::ok(lone.bytes()));
    publish();
    RemoveCollectionSheet sheet(model(), collection("C1"));
    // A widget inside a window that was never shown reports isVisible() as false, so without
    // show() the check on the destination choice would pass whatever the sheet did.
    sheet.show();
    EXPECT_EQ(sheet.disposition(), "trash");
    EXPECT_FALSE(sheet.moveOption()->isEnabled());
    EXPECT_FALSE(sheet.destinationChoice()->isVisible());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
}

TEST_F(RemoveCollectionSheetTest, BlockingWorkIsShownAndFollowsTheSnapshot) {
    QJsonObject active = WindowHarness::runJson("active", "C1");
    runs = {active};
    // The occurrence is active and targets C1, which blocks removal even by moving; the run above
    // blocks the trash option alone.
    occurrences = {QJsonObject{{"id", newID()},
                               {"scheduleId", newID()},
                               {"projectId", "P1"},
                               {"title", "Intake"},
                               {"notes", ""},
                               {"dueAt", "2024-05-01T09:00:00Z"},
                               {"coveredThrough", "2024-05-01T09:00:00Z"},
                               {"status", "active"},
                               {"result", ""},
                               {"targets", QJsonArray{"C1"}},
                               {"revision", 1}}};
    publish();
    ASSERT_TRUE(spinUntil([&] { return model().snapshot().runs.size() == 1; }));
    RemoveCollectionSheet sheet(model(), collection("C1"));
    sheet.show();
    EXPECT_TRUE(sheet.intakeError()->isVisible());
    EXPECT_EQ(sheet.intakeError()->text(),
              QStringLiteral("Finish or release the running Intake task before removing this collection."));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "an intake blocks a move";

    // The intake ends: the move is possible; the trash stays blocked by the run.
    occurrences = {};
    // The sheet stays open across this refresh, so the checks below show that it follows the model
    // and does not just read it when opened.
    publish();
    EXPECT_FALSE(sheet.intakeError()->isVisible());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    sheet.trashOption()->click();
    EXPECT_TRUE(sheet.unfinishedWorkError()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
}

TEST_F(RemoveCollectionSheetTest, MovingTheCollectionOnScreenSendsTheMoveThenFollowsTheEntries) {
    publish();
    model().setNavigation(QStringLiteral("collections:C1"));
    core().reply("collection.remove", FakeReply::ok("{}"));
    RemoveCollectionSheet sheet(model(), collection("C1"));
    sheet.setTargetID("C3");
    core().hold("collection.remove");
    sheet.confirmButton()->click();
    EXPECT_TRUE(sheet.saving());
    EXPECT_TRUE(ui::isBusy(sheet.confirmButton())) << "one request at a time";
    EXPECT_TRUE(ui::isBusy(sheet.cancelButton()));
    // The sheet is already saving before the request reaches the core, so its parameters are read
    // once the core holds the call.
    ASSERT_TRUE(spinUntil([&] { return core().heldCount() == 1; }));
    // Whole objects are compared, so an extra or missing key fails too.
    EXPECT_EQ(
        core().paramsOf("collection.remove").first(),
        (QJsonObject{
            {"id", "C1"}, {"expectedRevision", 1}, {"disposition", "move"}, {"targetCollectionId", "C3"}}));
    // Counted while the removal is still held, so that any increase comes from a refresh made
    // after the core's answer.
    const int snapshots = core().count("system.snapshot");
    core().releaseNext();
    ASSERT_TRUE(spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
    EXPECT_GT(core().count("system.snapshot"), snapshots);
    EXPECT_EQ(model().navigation(), QStringLiteral("collections:C3"));
}

TEST_F(RemoveCollectionSheetTest, TrashingOrRemovingAnotherCollectionLeavesTheNavigationAlone) {
    publish();
    model().setNavigation(QStringLiteral("collections:C1"));
    core().reply("collection.remove", FakeReply::ok("{}"));
    RemoveCollectionSheet other(model(), collection("C2"));
    // The disposition is left at its default, a move. C2 is not on screen, so the navigation must
    // not follow its entries.
    other.remove();
    ASSERT_TRUE(spinUntil([&] { return other.result() == QDialog::Accepted; }));
    EXPECT_EQ(model().navigation(), QStringLiteral("collections:C1"));

    RemoveCollectionSheet shown(model(), collection("C1"));
    shown.setDisposition("trash");
    shown.remove();
    ASSERT_TRUE(spinUntil([&] { return shown.result() == QDialog::Accepted; }));
    EXPECT_FALSE(core().paramsOf("collection.remove").last().contains("targetCollectionId"));
    // The scripted snapshot still lists C1 after the removal, so the model has no reason to leave
    // it; a change here would come from the sheet.
    EXPECT_EQ(model().navigation(), QStringLiteral("collections:C1")) << "the model's own repair applies";
}

TEST_F(RemoveCollectionSheetTest, RefusalsKeepTheSheetOpenForAnotherTry) {
    const QString id = addEntry("One", "", 1);
    publish();
    RemoveCollectionSheet sheet(model(), collection("C1"));

    // Outline changes that stay queued: nothing is sent.
    core().reply("entry.rename", FakeReply::failure("Refused."));
    // The refused rename leaves this change in the outline queue, and the sheet must stop there
    // without calling the core.
    model().enqueueOutline(OutlineChange::Rename{id, "One", "Uno"});
    sheet.remove();
    ASSERT_TRUE(spinUntil([&] { return sheet.error().has_value(); }));
    EXPECT_EQ(sheet.error(), QStringLiteral("Save or discard the pending outline changes first."));
    EXPECT_EQ(core().count("collection.remove"), 0);
    EXPECT_FALSE(sheet.saving());
    // Clears the queue, so that the second try gets past the outline check and reaches the core.
    ASSERT_TRUE(model().discardOutlineChanges());

    // The core refuses: its message shows and nothing else happens.
    core().reply("collection.remove", FakeReply::failure("This collection changed elsewhere."));
    // A refused removal changed nothing, so the sheet must not refresh; the count has to stay
    // exactly the same.
    const int snapshots = core().count("system.snapshot");
    sheet.remove();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(sheet.error(), QStringLiteral("This collection changed elsewhere."));
    EXPECT_EQ(core().count("system.snapshot"), snapshots);
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
}

} // namespace
