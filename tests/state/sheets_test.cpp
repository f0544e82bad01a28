// The sheet flags: one signal for all of them in the part, and on AppModel the accessors and per-sheet
// signals the shell's sheet host connects by name.
#include "app_model_fixture.h"
#include "state/sheets.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

TEST(SheetsTest, EachFlagChangesAloneAndIsAnnouncedOnlyWhenItChanges) {
    for (const Sheet sheet : Sheets::all()) {
        SCOPED_TRACE(int(sheet));
        // A new object for each sheet starts with everything hidden, so flags set for an earlier
        // sheet cannot affect the comparison over all sheets below.
        Sheets sheets;
        QList<Sheet> announced;
        QObject::connect(&sheets, &Sheets::sheetChanged, [&](Sheet changed) { announced.append(changed); });

        sheets.setShowing(sheet, false);
        EXPECT_TRUE(announced.isEmpty()) << "already hidden";
        sheets.setShowing(sheet, true);
        // The second call sets the value the flag already has. The list must still hold one
        // announcement, so followers are not told of a change that did not happen.
        sheets.setShowing(sheet, true);
        EXPECT_EQ(announced, QList<Sheet>{sheet});
        for (const Sheet other : Sheets::all())
            EXPECT_EQ(sheets.showing(other), other == sheet);
        sheets.setShowing(sheet, false);
        // The second announcement is for hiding. The outer parentheses are needed because the
        // preprocessor would otherwise split the macro's argument at the comma inside the braces.
        EXPECT_EQ(announced, (QList<Sheet>{sheet, sheet}));
        EXPECT_FALSE(sheets.showing(sheet));
    }
}

// Unlike the flags, this value is announced on every call, even when the same collection is set
// again. Two equal values and one reset therefore give three signals.
TEST(SheetsTest, EveryCollectionForRemovalIsAnnounced) {
    Sheets sheets;
    int announced = 0;
    QObject::connect(&sheets, &Sheets::collectionForRemovalChanged, [&] { ++announced; });
    Collection collection;
    collection.id = QStringLiteral("c1");
    sheets.setCollectionForRemoval(collection);
    sheets.setCollectionForRemoval(collection);
    sheets.setCollectionForRemoval(std::nullopt);
    EXPECT_EQ(announced, 3);
    EXPECT_FALSE(sheets.collectionForRemoval());
}

class AppModelSheetsTest : public ::testing::Test, public AppModelFixture {};

TEST_F(AppModelSheetsTest, EachSheetHasItsOwnAccessorsAndSignal) {
    using Getter = bool (AppModel::*)() const;
    using Setter = void (AppModel::*)(bool);
    using Signal = void (AppModel::*)();
    // Each row ties a sheet to its getter, setter and signal through member pointers. A row that
    // mixes up two sheets fails below, because the named accessors are checked against the general
    // ones.
    const struct {
        Sheet sheet;
        Getter get;
        Setter set;
        Signal changed;
    } cases[] = {
        {Sheet::Feedback, &AppModel::showingFeedback, &AppModel::setShowingFeedback,
         &AppModel::showingFeedbackChanged},
        {Sheet::Integrations, &AppModel::showingIntegrations, &AppModel::setShowingIntegrations,
         &AppModel::showingIntegrationsChanged},
        {Sheet::Connections, &AppModel::showingConnections, &AppModel::setShowingConnections,
         &AppModel::showingConnectionsChanged},
        {Sheet::Companion, &AppModel::showingCompanion, &AppModel::setShowingCompanion,
         &AppModel::showingCompanionChanged},
        {Sheet::CodexSetup, &AppModel::showingCodexSetup, &AppModel::setShowingCodexSetup,
         &AppModel::showingCodexSetupChanged},
        {Sheet::Storage, &AppModel::showingStorage, &AppModel::setShowingStorage,
         &AppModel::showingStorageChanged},
        {Sheet::NewProject, &AppModel::showingNewProject, &AppModel::setShowingNewProject,
         &AppModel::showingNewProjectChanged},
        {Sheet::Projects, &AppModel::showingProjects, &AppModel::setShowingProjects,
         &AppModel::showingProjectsChanged},
        {Sheet::NewCollection, &AppModel::showingNewCollection, &AppModel::setShowingNewCollection,
         &AppModel::showingNewCollectionChanged},
        {Sheet::Trash, &AppModel::showingTrash, &AppModel::setShowingTrash, &AppModel::showingTrashChanged},
        {Sheet::TaskBatch, &AppModel::showingTaskBatch, &AppModel::setShowingTaskBatch,
         &AppModel::showingTaskBatchChanged},
    };
    // A sheet added to Sheets::all() without a row here stops the test at this point instead of
    // going untested.
    ASSERT_EQ(std::size(cases), size_t(Sheets::all().size())) << "every sheet has a row";
    AppModel &app = make();
    QMap<int, int> heard; // row -> signals
    // The row is captured by value because the loop variable changes and ends with the loop, while
    // the map is shared by all the connections.
    for (int row = 0; row < int(std::size(cases)); ++row)
        QObject::connect(&app, cases[row].changed, [&heard, row] { ++heard[row]; });
    QList<Sheet> general;
    QObject::connect(&app, &AppModel::sheetChanged, [&](Sheet sheet) { general.append(sheet); });

    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto &c = cases[row];
        SCOPED_TRACE(int(c.sheet));
        // All the connections stay in place for the whole test, so the records of the previous row
        // are cleared before this one is exercised.
        heard.clear();
        general.clear();
        (app.*c.set)(true);
        EXPECT_TRUE((app.*c.get)());
        EXPECT_TRUE(app.showing(c.sheet));
        // The whole map is compared, not just this row's count: a signal from any other sheet
        // would add a key and fail the check.
        EXPECT_EQ(heard, (QMap<int, int>{{row, 1}})) << "its own signal alone";
        EXPECT_EQ(general, QList<Sheet>{c.sheet});
        // The sheet is shown through its own setter and hidden through the general one. Both must
        // work on the same state and raise the same named signal, which brings its count from one
        // to two.
        app.setShowing(c.sheet, false);
        EXPECT_FALSE((app.*c.get)());
        EXPECT_EQ(heard.value(row), 2);
    }
}

} // namespace
