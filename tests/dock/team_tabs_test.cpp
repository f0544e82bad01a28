// Conversation tabs: what a saved value loads as, the preview rule, closing, wrapping neighbours, moving
// and the bounded memory of dismissed activity, each change saved at once.
#include "platform/defaults.h"
#include "team/model/team_tabs.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kelm;

namespace {

// Checks TeamTabs against a real defaults file in a temporary folder. The helpers build tabs with
// fresh ids and the JSON a saved tab has, so a test can either drive the fixture's TeamTabs or
// plant a saved value by hand. Both ways then go through reload(), which flushes the fixture's
// Defaults and opens the same file again. The fixture's TeamTabs and the tests share the key
// "team.tabs.normal", so a planted value is seen by a reloaded object, not by the one already
// built.
QString tabsTestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Each call makes new ids, so two tabs with the same title are still different tabs; to test
// reopening, copy a tab instead. The member id has to be a UUID because loading drops a tab whose
// member id is not one. Pass std::nullopt for a member without a project.
TeamTab tabsTestTab(const QString &title, std::optional<QString> project = QStringLiteral("p1")) {
    return TeamTab{tabsTestID(), tabsTestID(),       QStringLiteral("Ada"),
                   title,        std::move(project), QStringLiteral("Alpha")};
}

QJsonObject tabsTestJson(const TeamTab &tab) {
    QJsonObject object{{"memberID", tab.memberID},
                       {"conversationID", tab.conversationID},
                       {"memberName", tab.memberName},
                       {"title", tab.title},
                       {"projectName", tab.projectName}};
    // The key is left out rather than written as null, the same form TeamTabs itself saves.
    if (tab.projectID)
        object.insert("projectID", *tab.projectID);
    return object;
}

class TeamTabsTest : public ::testing::Test {
protected:
    QStringList ids(const TeamTabs &tabs) const {
        QStringList out;
        for (const TeamTab &tab : tabs.tabs())
            out.append(tab.id());
        return out;
    }
    // A fresh object over the same defaults file: what the next launch sees.
    std::unique_ptr<TeamTabs> reload() {
        // The new Defaults reads the file, so whatever the first one still holds in memory must be
        // written out before it is made.
        EXPECT_TRUE(defaults->flush());
        // The fixture owns the reopened Defaults because the returned TeamTabs is built on a
        // reference to it. Holding it by pointer keeps its address when a second reload grows the
        // vector.
        later.push_back(std::make_unique<Defaults>(folder.filePath("defaults.json")));
        return std::make_unique<TeamTabs>(*later.back(), QStringLiteral("normal"));
    }

    // Declaration order matters here: the folder gives the path for defaults, and tabs is built on
    // defaults. Destruction runs the other way, so the folder goes last.
    QTemporaryDir folder;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(folder.filePath("defaults.json"));
    TeamTabs tabs{*defaults, QStringLiteral("normal")};
    std::vector<std::unique_ptr<Defaults>> later;
};

// Two degrees of damage are told apart. A tab with a malformed id, or a repeat of an earlier tab,
// is dropped alone; a missing key or a wrong type empties the whole result, even when the other
// tabs are good.
TEST_F(TeamTabsTest, LoadKeepsOnlyWellFormedTabs) {
    const TeamTab a = tabsTestTab("A"), b = tabsTestTab("B", std::nullopt);
    TeamTab bad = tabsTestTab("Bad");
    bad.memberID = "not-a-uuid";
    const QJsonArray good{tabsTestJson(a), tabsTestJson(b)};
    // A, Bad, B, A must load as A, B: the bad one goes and the first A keeps its place. Its recent
    // list of Bad, A becomes just A; B is open but is not added.
    const QJsonArray withBad{tabsTestJson(a), tabsTestJson(bad), tabsTestJson(b), tabsTestJson(a)};
    QJsonObject missingKey = tabsTestJson(b);
    missingKey.remove("memberName");
    struct Case {
        const char *name;
        QJsonValue saved;
        QStringList tabs;
        QStringList recent;
        std::optional<QString> preview;
    } cases[] = {
        {"whole record",
         QJsonObject{{"tabs", good}, {"recent", QJsonArray{b.id(), a.id()}}, {"previewID", b.id()}},
         {a.id(), b.id()},
         {b.id(), a.id()},
         b.id()},
        {"a bad id and a later duplicate drop alone",
         QJsonObject{{"tabs", withBad}, {"recent", QJsonArray{bad.id(), a.id()}}, {"previewID", bad.id()}},
         {a.id(), b.id()},
         {a.id()},
         std::nullopt},
        {"no recent", QJsonObject{{"tabs", good}}, {}, {}, std::nullopt},
        {"a tab missing a key",
         QJsonObject{{"tabs", QJsonArray{tabsTestJson(a), missingKey}}, {"recent", QJsonArray{}}},
         {},
         {},
         std::nullopt},
        {"preview of the wrong type",
         QJsonObject{{"tabs", good}, {"recent", QJsonArray{}}, {"previewID", 3}},
         {},
         {},
         std::nullopt},
        {"value of the wrong type", QJsonArray{tabsTestJson(a)}, {}, {}, std::nullopt},
        {"a text", QJsonValue("{\"tabs\":[]}"), {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setValue("team.tabs.normal", c.saved);
        const auto loaded = reload();
        EXPECT_EQ(ids(*loaded), c.tabs);
        EXPECT_EQ(loaded->recent(), c.recent);
        EXPECT_EQ(loaded->previewID(), c.preview);
        // Dropped entries stay in the saved value, since loading does not write the repaired form
        // back.
        EXPECT_EQ(defaults->value("team.tabs.normal"), c.saved) << "loading never writes";
    }
}

TEST_F(TeamTabsTest, APreviewIsReplacedUnlessKept) {
    const TeamTab a = tabsTestTab("A"), b = tabsTestTab("B"), c = tabsTestTab("C");
    tabs.open(a, false);
    tabs.open(b, false);
    EXPECT_EQ(ids(tabs), QStringList{b.id()}) << "visiting B replaces the preview A";
    EXPECT_EQ(tabs.recent(), QStringList{b.id()});

    // Keeping B ends its preview state, so the next open adds a tab beside it instead of replacing
    // it.
    tabs.keep(b.id()); // its draft was edited
    tabs.keep(c.id()); // a conversation without a tab opens kept next time
    tabs.open(c, false);
    EXPECT_EQ(ids(tabs), (QStringList{b.id(), c.id()}));
    EXPECT_EQ(tabs.previewID(), std::nullopt) << "C waited in keepOnOpen";

    tabs.open(a, false);
    // The copy has B's ids and only a new title, so opening it refreshes the tab in place. B moves
    // to the front of the recent order, A C B becoming B A C, while A remains the preview.
    TeamTab renamed = b;
    renamed.title = "B2";
    tabs.open(renamed, false);
    EXPECT_EQ(ids(tabs), (QStringList{b.id(), c.id(), a.id()})) << "reopening keeps the position";
    EXPECT_EQ(tabs.tabs().first().title, "B2");
    EXPECT_EQ(tabs.recent(), (QStringList{b.id(), a.id(), c.id()}));
    EXPECT_EQ(tabs.previewID(), a.id());

    const auto next = reload();
    EXPECT_EQ(next->tabs(), tabs.tabs());
    EXPECT_EQ(next->recent(), tabs.recent());
    EXPECT_EQ(next->previewID(), a.id());
}

TEST_F(TeamTabsTest, AMemberWithoutAProjectSavesNoProjectKey) {
    const TeamTab org = tabsTestTab("Org", std::nullopt);
    tabs.open(org, true);
    // Read from memory without a flush, which shows that open() stores the change at once.
    const QJsonObject saved = defaults->object("team.tabs.normal").value_or(QJsonObject{});
    const QJsonObject tab = saved.value("tabs").toArray().first().toObject();
    EXPECT_FALSE(tab.contains("projectID"));
    EXPECT_FALSE(saved.contains("previewID"));
    EXPECT_TRUE(saved.value("dismissedActivity").isObject());
}

TEST_F(TeamTabsTest, CloseReturnsTheMostRecentRemainingTab) {
    const TeamTab a = tabsTestTab("A"), b = tabsTestTab("B"), c = tabsTestTab("C"), d = tabsTestTab("D");
    for (const TeamTab &tab : {a, b, c, d})
        tabs.open(tab, true);
    tabs.open(a, true); // recent: A D C B
    EXPECT_EQ(tabs.close(a.id())->id(), d.id()) << "not the positional neighbour B";
    EXPECT_EQ(tabs.close(c.id())->id(), d.id()) << "closing a tab that is not active keeps the active one";
    // Created after the earlier closes, so it counts only the call that follows.
    QSignalSpy saved(&tabs, &TeamTabs::changed);
    EXPECT_EQ(tabs.close("missing")->id(), d.id());
    EXPECT_EQ(saved.size(), 1) << "closing an id that is not open still saves";
    tabs.close(d.id());
    EXPECT_EQ(tabs.close(b.id()), std::nullopt);
    EXPECT_TRUE(tabs.tabs().isEmpty());
}

TEST_F(TeamTabsTest, NeighborWrapsFromTheActiveTab) {
    EXPECT_EQ(tabs.neighbor(1), std::nullopt) << "no tabs";
    const TeamTab t1 = tabsTestTab("1"), t2 = tabsTestTab("2"), t3 = tabsTestTab("3");
    tabs.open(t1, true);
    EXPECT_EQ(tabs.neighbor(1)->id(), t1.id());
    EXPECT_EQ(tabs.neighbor(-1)->id(), t1.id());
    tabs.open(t2, true);
    tabs.open(t3, true);
    EXPECT_EQ(tabs.neighbor(1)->id(), t1.id());
    EXPECT_EQ(tabs.neighbor(-1)->id(), t2.id());

    // No active tab: the recent order names a tab that is gone, so counting starts at the first tab.
    const QJsonArray saved{tabsTestJson(t1), tabsTestJson(t2), tabsTestJson(t3)};
    // The recent key must be present even when empty, or no tabs would load at all. With nothing
    // active, counting starts at index 0: one step forward is "2", one step back wraps to "3".
    defaults->setValue("team.tabs.normal", QJsonObject{{"tabs", saved}, {"recent", QJsonArray{}}});
    const auto loaded = reload();
    EXPECT_EQ(loaded->active(), std::nullopt);
    EXPECT_EQ(loaded->neighbor(1)->id(), t2.id());
    EXPECT_EQ(loaded->neighbor(-1)->id(), t3.id());
}

TEST_F(TeamTabsTest, MoveReordersOnlyOpenTabs) {
    const TeamTab a = tabsTestTab("A"), b = tabsTestTab("B"), c = tabsTestTab("C");
    for (const TeamTab &tab : {a, b, c})
        tabs.open(tab, true);
    const QStringList recent = tabs.recent();
    QSignalSpy saved(&tabs, &TeamTabs::changed);
    // The rows build on each other, so their order matters. The fifth starts from C A B: taking C
    // out leaves A B, and putting it before B gives A C B. The first three change nothing and must
    // not save.
    struct Case {
        QString id, target;
        QStringList order;
    } cases[] = {
        {c.id(), c.id(), {a.id(), b.id(), c.id()}},    {c.id(), "missing", {a.id(), b.id(), c.id()}},
        {"missing", a.id(), {a.id(), b.id(), c.id()}}, {c.id(), a.id(), {c.id(), a.id(), b.id()}},
        {c.id(), b.id(), {a.id(), c.id(), b.id()}}, // forwards: lands directly before the target
        {a.id(), b.id(), {c.id(), a.id(), b.id()}},
    };
    for (const Case &m : cases) {
        tabs.move(m.id, m.target);
        EXPECT_EQ(ids(tabs), m.order);
    }
    EXPECT_EQ(saved.size(), 3) << "only the three real moves save";
    // Moving a tab is not a visit, so the recent order stays as it was.
    EXPECT_EQ(tabs.recent(), recent);
    EXPECT_EQ(ids(*reload()), (QStringList{c.id(), a.id(), b.id()}));
}

TEST_F(TeamTabsTest, DismissedActivityIsBoundedAndSaved) {
    // Fills the memory exactly to its limit of 500. The next new id does not push out the oldest
    // entry: it clears them all and is left as the only one.
    for (int i = 0; i < 500; ++i)
        tabs.dismissActivity(QString::number(i), "k:");
    EXPECT_EQ(tabs.dismissedActivity().size(), 500);
    tabs.dismissActivity("new", "k2:r");
    EXPECT_EQ(tabs.dismissedActivity(), (QHash<QString, QString>{{"new", "k2:r"}}));
    EXPECT_EQ(reload()->dismissedActivity(), tabs.dismissedActivity());

    const TeamTab a = tabsTestTab("A");
    tabs.dismissActivity(a.id(), "x:");
    // The tab was never opened, so this also covers closing an id without a tab.
    tabs.close(a.id());
    EXPECT_TRUE(tabs.dismissedActivity().contains(a.id())) << "closing keeps the dismissal";
    tabs.open(a, false);
    EXPECT_FALSE(tabs.dismissedActivity().contains(a.id())) << "opening forgets it";
}

} // namespace
