#include "accessible_events.h"
#include "collections/entry_history.h"
#include "collections/trash_sheet.h"
#include "entry_sheets_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kelm;
using namespace kelm::test;

namespace {

class TrashSheetTest : public EntrySheetsTest {
protected:
    QString trash(const QString &id, const QString &batch, const QString &when = "2024-05-02T08:00:00Z") {
        QJsonObject *entry = find(id);
        entry->insert("deletedAt", when);
        if (!batch.isEmpty())
            entry->insert("trashBatch", batch);
        return id;
    }

    QStringList shown(const TrashSheet &sheet) const {
        QStringList rows;
        for (const TrashRow &row : sheet.rows()->rows())
            rows.append(row.title);
        return rows;
    }
};

TEST_F(TrashSheetTest, ListsTrashedCollectionsThenEntryRootsAndFollowsTheSnapshot) {
    publish();
    TrashSheet sheet(model());
    sheet.show();
    EXPECT_TRUE(sheet.showsEmptyState());

    const QString parent = trash(addEntry("Parent"), "b1");
    const QString child = addEntry("Child");
    find(child)->insert("parentId", parent);
    trash(child, "b1");
    const QString loose = trash(addEntry("Loose"), "b2");
    addEntry("Live");
    publish();
    EXPECT_FALSE(sheet.showsEmptyState());
    EXPECT_EQ(shown(sheet), (QStringList{"Parent", "Loose"})) << "entries only: no Collections section";

    QJsonObject old = collectionJson("C9", "P1", "Old", 5);
    old.insert("revision", 6);
    old.insert("deletedAt", "2024-05-02T08:00:00Z");
    trashedCollections.append(old);
    publish();
    EXPECT_EQ(shown(sheet),
              (QStringList{"Collections", "Old",
                           "Restored collections keep their workflow. Review their Intake links in Loops.",
                           "Parent", "Loose"}));

    // A refresh that drops one row removes that row alone.
    QSignalSpy removed(sheet.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(sheet.rows(), &QAbstractItemModel::modelReset);
    entries.removeIf([&](const QJsonObject &entry) { return entry.value("id").toString() == loose; });
    publish();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(shown(sheet).last(), "Parent");
}

TEST_F(TrashSheetTest, RestoreSendsWhatIsListedAndWaitsForTheRunningRestore) {
    const QString entryID = trash(addEntry("Binned", "", 4), "b1");
    QJsonObject old = collectionJson("C9", "P1", "Old", 5);
    old.insert("revision", 6);
    trashedCollections.append(old);
    publish();
    TrashSheet sheet(model());
    sheet.resize(570, 460);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_EQ(sheet.rows()->rowCount(), 4);

    core().reply("collection.restore", FakeReply::ok("{}"));
    core().reply("entry.restore", FakeReply::ok("{}"));
    core().hold("collection.restore");
    // A click on the collection's button, a button of its own drawn where the row leaves room for it.
    ASSERT_NE(sheet.restoreButton(1), nullptr);
    EXPECT_EQ(sheet.restoreButton(1)->geometry(), sheet.restoreButtonRect(1));
    EXPECT_EQ(sheet.restoreButton(0), nullptr) << "the heading has no button";
    QTest::mouseClick(sheet.restoreButton(1), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return core().heldCount() == 1; }));
    EXPECT_EQ(core().paramsOf("collection.restore").first(),
              (QJsonObject{{"id", "C9"}, {"expectedRevision", 6}}));
    EXPECT_TRUE(sheet.rows()->restoring());
    EXPECT_FALSE(sheet.rows()->flags(sheet.rows()->index(3)).testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(sheet.restoreButton(3)->isEnabled());

    // While it runs, another Restore does nothing.
    sheet.restoreButton(3)->click();
    sheet.restore(3);
    ASSERT_TRUE(spinPastPosted()) << "what the second Restore handed on never ran";
    EXPECT_EQ(core().count("entry.restore"), 0);

    const int snapshots = core().count("system.snapshot");
    core().releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !sheet.rows()->restoring(); }));
    EXPECT_TRUE(sheet.restoreButton(3)->isEnabled());
    EXPECT_GT(core().count("system.snapshot"), snapshots) << "the restore ends after its refresh";
    EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";

    sheet.restore(3);
    ASSERT_TRUE(spinUntil([&] { return core().count("entry.restore") == 1; }));
    EXPECT_EQ(core().paramsOf("entry.restore").first(),
              (QJsonObject{{"id", entryID}, {"expectedRevision", 4}}));
    ASSERT_TRUE(spinUntil([&] { return !sheet.rows()->restoring(); }));
}

// A restore passes over every row twice (its buttons wait, then take presses again): a screen reader is told
// only what changed, which is no button's description.
TEST_F(TrashSheetTest, ARestoreTellsNoRowsButtonItsDescriptionAgain) {
    for (int i = 0; i < 6; ++i)
        trash(addEntry(QStringLiteral("Binned %1").arg(i), "", i), QStringLiteral("b%1").arg(i));
    publish();
    TrashSheet sheet(model());
    sheet.resize(570, 460);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_NE(sheet.restoreButton(1), nullptr);
    AccessibleEventLog heard;
    core().reply("entry.restore", FakeReply::ok("{}"));
    sheet.restoreButton(1)->click();
    ASSERT_TRUE(spinUntil([&] { return core().count("entry.restore") == 1; }));
    ASSERT_TRUE(spinUntil([&] { return !sheet.rows()->restoring(); }));
    EXPECT_EQ(heard.descriptions(), 0);
}

TEST_F(TrashSheetTest, AFailedRestoreGoesToTheAlertAndFreesTheButtons) {
    trash(addEntry("Binned"), "b1");
    publish();
    TrashSheet sheet(model());
    core().reply("entry.restore", FakeReply::failure("Restore the collection first."));
    // From the keyboard: Space on the focused row.
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    sheet.list()->setFocus();
    sheet.list()->setCurrentIndex(sheet.rows()->index(0));
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return core().count("entry.restore") == 1; }));
    ASSERT_TRUE(spinUntil([&] { return !sheet.rows()->restoring(); }));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Restore the collection first."));
    EXPECT_EQ(sheet.rows()->rowCount(), 1);
}

TEST_F(TrashSheetTest, HistoryShowsTheEntitysRecordsInSnapshotOrderAndFollowsRefreshes) {
    const QString id = addEntry("Plan");
    const auto record = [](qint64 recordID, const QString &entity, const QString &kind, const QString &text) {
        return QJsonObject{{"id", recordID},
                           {"projectId", "P1"},
                           {"entityId", entity},
                           {"kind", kind},
                           {"actor", "owner"},
                           {"text", text},
                           {"createdAt", "2024-05-01T09:00:00Z"}};
    };
    activity = {record(7, id, "entry.updated", "Updated “Plan”."),
                record(6, "other", "entry.created", "Other."),
                record(2, id, "entry.created", "Created “Plan”.")};
    publish();
    HistorySheet sheet(model(), {id}, "Plan");
    EXPECT_EQ(sheet.heading()->text(), QStringLiteral("Activity \u00B7 Plan"));
    ASSERT_EQ(sheet.rows()->rowCount(), 2);
    EXPECT_EQ(sheet.rows()->index(0).data(ActivityListModel::TextRole).toString(), "Updated “Plan”.");
    EXPECT_EQ(sheet.rows()->index(0).data(ActivityListModel::KindRole).toString(),
              QStringLiteral("entry \u00B7 updated"));

    QSignalSpy inserted(sheet.rows(), &QAbstractItemModel::rowsInserted);
    activity.prepend(record(8, id, "entry.trashed", "Moved “Plan” to the trash."));
    publish();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(sheet.rows()->rowCount(), 3);
    EXPECT_EQ(sheet.rows()->index(0).data(ActivityListModel::TextRole).toString(),
              "Moved “Plan” to the trash.");

    HistorySheet empty(model(), {"nobody"}, "Nothing");
    EXPECT_EQ(empty.rows()->rowCount(), 0);
    EXPECT_EQ(empty.heading()->text(), QStringLiteral("Activity \u00B7 Nothing"));
}

} // namespace
