// The store of hidden sidebar shortcuts and the Work navigation repairs built on it.
#include "app_model_fixture.h"
#include "app_model_probe.h"
#include "state/sidebar_visibility.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace kelm;
using namespace kelm::test;

namespace {

// Reads through a second Defaults on the same file path, not through the instance the store wrote
// to, so a change that was never saved would be noticed. Without a stored object the result is an
// empty one, so a test that must prove nothing was written asks contains() instead.
QJsonObject stored(Defaults &defaults) {
    return Defaults(defaults.filePath()).object(SidebarVisibility::defaultsKey).value_or(QJsonObject{});
}

class SidebarVisibilityTest : public ::testing::Test {
protected:
    // Has to be declared before defaults: members are built in this order, and defaults takes its
    // file path from the folder.
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
};

// A key is made of the store's suffix, the project and the section, as in normal|P1|roadmap, and
// holds the ids hidden there. Showing the last hidden item keeps the key with an empty list, while
// showAll removes the key itself.
TEST_F(SidebarVisibilityTest, StoreKeysAndSortedLists) {
    SidebarVisibility store(defaults, "normal");
    store.setVisible(false, "C1", "P1", "roadmap");
    EXPECT_EQ(stored(defaults), (QJsonObject{{"normal|P1|roadmap", QJsonArray{"C1"}}}));
    EXPECT_FALSE(store.isVisible("C1", "P1", "roadmap"));
    EXPECT_TRUE(store.isVisible("C1", "P2", "roadmap")) << "another project's key";
    EXPECT_TRUE(store.isVisible("C1", "P1", "work")) << "another section's key";

    store.setVisible(true, "C1", "P1", "roadmap");
    EXPECT_EQ(stored(defaults), (QJsonObject{{"normal|P1|roadmap", QJsonArray{}}}))
        << "an emptied list stays";

    // C9 is hidden before C2, and C2 twice. The stored list still reads C2, C9, overview:all, so
    // neither the order of the calls nor a repeat shows in it.
    store.setVisible(false, "C9", "P1", "work");
    store.setVisible(false, "C2", "P1", "work");
    store.setVisible(false, "C2", "P1", "work");
    store.setVisible(false, "overview:all", "P1", "work");
    EXPECT_EQ(stored(defaults).value("normal|P1|work"), (QJsonArray{"C2", "C9", "overview:all"}));

    store.showAll("P1", "roadmap");
    EXPECT_FALSE(stored(defaults).contains("normal|P1|roadmap"));
}

// UTF-16 holds U+1F600 as the pair D83D DE00, so a comparison by code unit would place it before
// U+E000. By code point 1F600 is the larger value and has to come last, after B and U+E000.
TEST_F(SidebarVisibilityTest, ListsSortByCodePoint) {
    SidebarVisibility store(defaults, "normal");
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const QString privateUse = QString(QChar(0xE000));
    // The three are hidden in the reverse of the expected order, so a list that merely kept the
    // order of insertion would fail.
    store.setVisible(false, astral, "P1", "work");
    store.setVisible(false, privateUse, "P1", "work");
    store.setVisible(false, "B", "P1", "work");
    EXPECT_EQ(store.hidden().value("normal|P1|work"), (QStringList{"B", privateUse, astral}));
}

// For these sections setVisible does nothing at all: the item still counts as visible right after
// the call, and not even an empty object is stored under the key.
TEST_F(SidebarVisibilityTest, SectionsOutsideTheManagedListAreAlwaysVisibleAndNeverWritten) {
    SidebarVisibility store(defaults, "normal");
    for (const char *section : {"collections", "team", "knowledge"}) {
        store.setVisible(false, "C1", "P1", section);
        EXPECT_TRUE(store.isVisible("C1", "P1", section));
    }
    EXPECT_FALSE(defaults.contains(SidebarVisibility::defaultsKey));
}

// Stores with different suffixes share one stored object, so each has to write back the keys it
// does not own. They are kept as found, with C4, C3 left unsorted. Dropping them would lose the
// other workspace's hidden items on the first write made here.
TEST_F(SidebarVisibilityTest, OtherWorkspacesKeysAreCarriedUnchanged) {
    defaults.setValue(SidebarVisibility::defaultsKey,
                      QJsonObject{{"/tmp/other|P1|work", QJsonArray{"C4", "C3"}}});
    SidebarVisibility store(defaults, "normal");
    EXPECT_TRUE(store.isVisible("C4", "P1", "work")) << "this copy forms keys with its own suffix";
    store.setVisible(false, "C1", "P1", "work");
    EXPECT_EQ(stored(defaults), (QJsonObject{{"/tmp/other|P1|work", QJsonArray{"C4", "C3"}},
                                             {"normal|P1|work", QJsonArray{"C1"}}}));

    // A store with the other suffix finds its own list again after the foreign write, and an
    // unsorted list is still looked up correctly.
    SidebarVisibility other(defaults, "/tmp/other");
    EXPECT_FALSE(other.isVisible("C3", "P1", "work"));
}

// A malformed value counts as no list at all: the array with "C1" and 3 does not even hide C1. The
// two sound keys are loaded, one of them from another workspace, hence the size of 2.
TEST_F(SidebarVisibilityTest, MalformedStoredValueDropsOnlyItsOwnKey) {
    struct Case {
        const char *name;
        QJsonValue bad;
    };
    const Case cases[] = {
        {"a number", 7},
        {"an array holding a number", QJsonArray{"C1", 3}},
        {"an object", QJsonObject{{"C1", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file named after it, so no value saved by an earlier case is read.
        Defaults store(folder.filePath(QStringLiteral("%1.json").arg(c.name)));
        store.setValue(SidebarVisibility::defaultsKey, QJsonObject{{"normal|P1|roadmap", c.bad},
                                                                   {"normal|P1|work", QJsonArray{"C5"}},
                                                                   {"/tmp/other|P2|work", QJsonArray{"C6"}}});
        SidebarVisibility visibility(store, "normal");
        EXPECT_TRUE(visibility.isVisible("C1", "P1", "roadmap"));
        EXPECT_FALSE(visibility.isVisible("C5", "P1", "work")) << "the other keys survive";
        EXPECT_EQ(visibility.hidden().size(), 2);
    }
}

// An array under the key is not searched for anything usable. The store starts empty, and its next
// write replaces the array with an object.
TEST_F(SidebarVisibilityTest, StoredValueThatIsNotADictionaryStartsEmpty) {
    defaults.setValue(SidebarVisibility::defaultsKey, QJsonArray{"normal|P1|work"});
    SidebarVisibility store(defaults, "normal");
    EXPECT_TRUE(store.hidden().isEmpty());
    store.setVisible(false, "C1", "P1", "work");
    EXPECT_EQ(stored(defaults), (QJsonObject{{"normal|P1|work", QJsonArray{"C1"}}}));
}

// An overview has two text forms: shortcutID, with the prefix "overview:", is what the hidden
// lists hold, and navigationValue, with "work:", is what the app's navigation holds. Raw values
// are matched by case, so "Project" gives nullopt.
TEST(WorkOverviewTest, Cases) {
    EXPECT_EQ(workoverview::allCases(), (QList<WorkOverview>{WorkOverview::All, WorkOverview::Project}));
    EXPECT_EQ(workoverview::shortcutID(WorkOverview::All), "overview:all");
    EXPECT_EQ(workoverview::navigationValue(WorkOverview::Project), "work:project");
    EXPECT_EQ(workoverview::title(WorkOverview::All), "All projects");
    EXPECT_EQ(workoverview::title(WorkOverview::Project), "This project");
    EXPECT_EQ(workoverview::fromRawValue("project"), WorkOverview::Project);
    EXPECT_EQ(workoverview::fromRawValue("Project"), std::nullopt);
}

// AppModel's operations over the store, with a project of three collections.
class WorkShortcutsTest : public ::testing::Test, public AppModelFixture {
protected:
    ProjectJson project{"Alpha", 3};

    // Waits for the first refresh before setting the navigation, so the value is applied to a
    // model that already has its project. With emptyProject the snapshot has no collections, which
    // leaves the navigation without a page to fall back on.
    AppModel &loaded(const std::optional<QString> &navigation = std::nullopt, bool emptyProject = false) {
        SnapshotJson snapshot = project.snapshot();
        if (emptyProject)
            snapshot.collections = {};
        serve(snapshot);
        AppModel &app = make();
        await(app.refresh());
        if (navigation)
            app.setNavigation(*navigation);
        return app;
    }
    const QString &collection(int index) const { return project.collections.at(index); }
    // Fills in the collection and project ids alone, which are the parts that the hidden lists are
    // keyed on.
    Collection collectionRecord(int index) const {
        Collection record;
        record.id = collection(index);
        record.projectId = project.id;
        return record;
    }
};

TEST_F(WorkShortcutsTest, HidingTheShownOverviewMovesToTheOtherOne) {
    {
        AppModel &app = loaded("work:project");
        app.setWorkOverviewVisible(false, WorkOverview::Project);
        EXPECT_EQ(app.navigation(), "work:all");
        EXPECT_FALSE(app.workOverviewVisible(WorkOverview::Project));
    }
    // A separate fixture is needed because the first model already hides the project overview.
    // Hiding the other one there would leave no overview to move to.
    AppModelFixture other;
    other.serve(project.snapshot());
    AppModel &app = other.make();
    await(app.refresh());
    app.setNavigation("work:all");
    app.setWorkOverviewVisible(false, WorkOverview::All);
    EXPECT_EQ(app.navigation(), "work:project");
}

// The fallback goes step by step: a visible overview, then the first collection still visible in
// work, then the first collection in the collections section. The last step ignores what is hidden
// in work, so collection 0 is chosen although its work shortcut is gone. With both overviews
// visible, the project one is taken.
TEST_F(WorkShortcutsTest, HidingTheShownCollectionInWorkMovesToTheFirstVisibleDestination) {
    struct Case {
        const char *name;
        bool hideOverviews;
        QList<int> alsoHidden;
        QString expected;
    };
    const Case cases[] = {
        {"overview visible", false, {}, "work:project"},
        {"overviews hidden", true, {}, "work:" + collection(0)},
        {"first collection hidden too", true, {0}, "work:" + collection(1)},
        {"nothing visible", true, {0, 1}, "collections:" + collection(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, or the items hidden by one case would change the fallback
        // of the next.
        AppModelFixture fixture;
        fixture.serve(project.snapshot());
        AppModel &app = fixture.make();
        await(app.refresh());
        if (c.hideOverviews) {
            app.setWorkOverviewVisible(false, WorkOverview::All);
            app.setWorkOverviewVisible(false, WorkOverview::Project);
        }
        // Hidden before the navigation is set to collection 2, so the move being checked is caused
        // by the last hide alone.
        for (int index : c.alsoHidden)
            app.setCollectionVisible(false, collectionRecord(index), "work");
        app.setNavigation("work:" + collection(2));
        app.setCollectionVisible(false, collectionRecord(2), "work");
        EXPECT_EQ(app.navigation(), c.expected);
    }
}

// The first call hides the overview that is not shown, the second the one that is. By then there
// is neither an overview nor a collection to go to, so the navigation becomes nullopt.
TEST_F(WorkShortcutsTest, HidingTheShownShortcutWithNothingLeftClearsNavigation) {
    AppModel &app = loaded(std::nullopt, true);
    app.setNavigation("work:project");
    app.setWorkOverviewVisible(false, WorkOverview::All);
    app.setWorkOverviewVisible(false, WorkOverview::Project);
    EXPECT_EQ(app.navigation(), std::nullopt);
}

// Collection 2 is still visible in the roadmap at the end, yet the fallback is not its roadmap
// page but collection 0 in the collections section.
TEST_F(WorkShortcutsTest, HidingARoadmapShortcutMovesOnlyOffItsOwnPage) {
    AppModel &app = loaded("roadmap:" + collection(0));
    app.setCollectionVisible(false, collectionRecord(1), "roadmap");
    EXPECT_EQ(app.navigation(), "roadmap:" + collection(0)) << "another page is shown";
    app.setCollectionVisible(false, collectionRecord(0), "roadmap");
    EXPECT_EQ(app.navigation(), "collections:" + collection(0));
}

// Setting an item's visibility directly stores the change and leaves the navigation alone, so the
// app can go on showing a hidden overview. The next applied snapshot makes the move, which is why
// a refresh is awaited in between.
TEST_F(WorkShortcutsTest, AppliedSnapshotMovesOffAHiddenWorkOverview) {
    AppModel &app = loaded("work:all");
    app.setSidebarItemVisible(false, "overview:all", project.id, "work"); // no reconcile on its own
    EXPECT_EQ(app.navigation(), "work:all");
    await(app.refresh());
    EXPECT_EQ(app.navigation(), "work:project");
}

// Hidden lists are keyed by project, so without one the call has no key to write to and leaves the
// defaults untouched. The releases row goes the other way and counts as not visible.
TEST_F(WorkShortcutsTest, WithoutAProjectOverviewsCountAsVisibleAndCannotBeHidden) {
    SnapshotJson none;
    serve(none);
    AppModel &app = make();
    await(app.refresh());
    app.setWorkOverviewVisible(false, WorkOverview::All);
    EXPECT_TRUE(app.workOverviewVisible(WorkOverview::All));
    EXPECT_FALSE(defaults->contains(SidebarVisibility::defaultsKey));
    EXPECT_FALSE(app.releasesVisible());
}

// The row is stored as the item "overview" in the section "releases". Hiding it while its page is
// shown moves to the first collection, and opening the page again through showReleases brings the
// row back.
TEST_F(WorkShortcutsTest, ReleasesRowVisibility) {
    AppModel &app = loaded();
    EXPECT_TRUE(app.releasesVisible());
    app.showReleases();
    EXPECT_EQ(app.navigation(), "releases");
    app.setReleasesVisible(false);
    EXPECT_FALSE(app.releasesVisible());
    EXPECT_EQ(app.navigation(), "collections:" + collection(0));
    EXPECT_EQ(app.sidebarVisibility().hidden().value("normal|" + project.id + "|releases"),
              QStringList{"overview"});
    app.showReleases();
    EXPECT_TRUE(app.releasesVisible());
}

} // namespace
