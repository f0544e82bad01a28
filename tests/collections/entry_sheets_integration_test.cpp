// The entry, trash and removal sheets against the real stand-in core: notes saved from the inspector
// show in the entry's history; a branch goes to the trash and comes back from the trash sheet; a
// collection is removed by moving its entries to another, and the screen follows them.
#include "collections/entry_history.h"
#include "collections/entry_inspector.h"
#include "collections/remove_collection_sheet.h"
#include "collections/trash_sheet.h"
#include "core/core_client.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "state/entry_inspector_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Builds the parameters of "entry.create" with an id made here, so a test can read the id back
// from them and need not look in the reply. An entry without a parent carries an explicit JSON
// null for "parentId"; with a parent it carries that entry's id.
QJsonObject createParams(const QString &collectionID, const QString &title,
                         const std::optional<QString> &parent) {
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"collectionId", collectionID},
            {"title", title},
            {"parentId", parent ? QJsonValue(*parent) : QJsonValue(QJsonValue::Null)},
            {"beforeId", QJsonValue::Null},
            {"placement", "backlog"}};
}

// The result points into the list passed in, so it is good only while that list lives unchanged;
// null means no entry has the id.
const Entry *entryWithID(const QList<Entry> &entries, const QString &id) {
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

TEST(EntrySheetsIntegration, SaveNotesTrashAndRestoreABranchThenRemoveACollectionByMovingItsEntries) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModelSettings settings = real.appSettings();
    AppModel app(client, nullptr, settings);
    await(app.start());
    createWebsiteProject(app, *client);
    ASSERT_EQ(app.snapshot().collections.size(), 3);
    // Both collections are copied by value, because the refreshes below replace the snapshot and
    // the removal at the end still needs them.
    const Collection features = app.snapshot().collections.at(0);
    const Collection bugs = app.snapshot().collections.at(1);

    // Three entries go into Features: Checkout, Payment form beneath it, and Receipts beside it.
    // The parameters are kept in a variable because Checkout's id serves as the parent of the
    // second call and is followed to the end of the test.
    const QJsonObject parentParams = createParams(features.id, "Checkout", std::nullopt);
    const QString parentID = parentParams.value("id").toString();
    await(client->call("entry.create", parentParams));
    await(client->call("entry.create", createParams(features.id, "Payment form", parentID)));
    await(client->call("entry.create", createParams(features.id, "Receipts", std::nullopt)));
    // The entries were created through the client, past the model, so the model has to refresh
    // before the inspector can find them.
    await(app.refresh());
    app.setNavigation(QStringLiteral("collections:") + features.id);

    // Notes saved from the inspector, and the history that records them.
    {
        EntryInspector inspector(app);
        inspector.setEntryID(parentID);
        ASSERT_EQ(inspector.form(), EntryInspector::Form::Editor);
        inspector.notesField()->setPlainText("Take cards and vouchers.");
        inspector.saveButton()->click();
        // The click just starts the save. Error, snapshot and revision are read once saving() has
        // dropped back to false.
        ASSERT_TRUE(spinUntil([&] { return !inspector.state()->saving(); }));
        EXPECT_EQ(inspector.state()->error(), std::nullopt);
        const Entry *saved = entryWithID(app.snapshot().entries, parentID);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->notes, "Take cards and vouchers.");
        EXPECT_EQ(inspector.state()->revision(), saved->revision);
        EXPECT_TRUE(app.entryDrafts().isEmpty());

        HistorySheet history(app, {parentID}, saved->title);
        // Creating and then saving the entry account for two rows, and the update has to come
        // first, at row 0.
        ASSERT_GE(history.rows()->rowCount(), 2);
        EXPECT_EQ(history.rows()->index(0).data(ActivityListModel::KindRole).toString(),
                  QStringLiteral("entry \u00B7 updated"));
    }

    // The branch goes to the trash as one queued change and shows in the trash as one row.
    const Entry parent = *entryWithID(app.outlineEntries(), parentID);
    app.entryAction(QStringLiteral("entry.trash"), parent);
    // An empty queue is not enough: the writer must have stopped too before the refresh reads the
    // result.
    ASSERT_TRUE(spinUntil([&] { return app.outlineChanges().isEmpty() && !app.outlineWriterRunning(); }));
    await(app.refresh());
    TrashSheet trash(app);
    ASSERT_EQ(trash.rows()->rowCount(), 1);
    EXPECT_EQ(trash.rows()->rowAt(0).title, "Checkout");
    trash.restore(0);
    ASSERT_TRUE(spinUntil([&] { return !trash.rows()->restoring(); }));
    EXPECT_EQ(app.errorMessage(), std::nullopt);
    EXPECT_TRUE(trash.showsEmptyState());
    qsizetype live = 0;
    // Counts the entries of Features that are not deleted: Checkout, Payment form and Receipts
    // make 3. Had the restore brought back the parent alone, the count would be 2.
    for (const Entry &entry : app.snapshot().entries)
        live += entry.collectionId == features.id && !entry.deletedAt ? 1 : 0;
    EXPECT_EQ(live, 3) << "the child came back with its parent";

    // Removing the collection on screen by moving its entries to Bugs.
    RemoveCollectionSheet removal(app, features);
    EXPECT_EQ(removal.disposition(), "move");
    removal.setTargetID(bugs.id);
    removal.remove();
    // An error ends the wait as well, so a refusal is reported with its message by the next line
    // and not as a timeout.
    ASSERT_TRUE(spinUntil([&] { return removal.result() == QDialog::Accepted || removal.error(); }));
    ASSERT_EQ(removal.error(), std::nullopt) << removal.error().value_or("").toStdString();
    EXPECT_EQ(app.navigation(), QStringLiteral("collections:") + bugs.id);
    EXPECT_EQ(app.snapshot().collections.size(), 2);
    const Entry *moved = entryWithID(app.snapshot().entries, parentID);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->collectionId, bugs.id);
    // Deleted entries are not skipped here: nothing in the snapshot may still name the removed
    // collection.
    for (const Entry &entry : app.snapshot().entries)
        EXPECT_NE(entry.collectionId, features.id) << entry.title.toStdString();
    app.stop();
}

} // namespace
