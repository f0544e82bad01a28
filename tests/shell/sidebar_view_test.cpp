#include "shell/sidebar_collection_section.h"
#include "ui/sidebar_list.h"
#include "ui/sidebar_row.h"
#include "shell/sidebar_view.h"
#include "ui/switch_button.h"
#include "core/development_context.h"
#include "main_window_fixture.h"
#include "platform/pasteboard_types.h"
#include "ui/native_order_row.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::FakeReply;
using test::WindowHarness;

const QString kEntryInC1 = QStringLiteral("5f0c1a52-2b7e-4f4e-9a77-0e3c4a1b0001");

QByteArray busySnapshot() {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    snapshot.entries = {test::entryJson(kEntryInC1, "C1", "Login", 0)};
    return WindowHarness::withRuns(snapshot,
                                   {WindowHarness::runJson("waiting"), WindowHarness::runJson("blocked"),
                                    WindowHarness::runJson("completed"),
                                    WindowHarness::runJson("waiting", "C1", QStringLiteral("external")),
                                    WindowHarness::runJson("active", "C2", std::nullopt, std::nullopt)});
}

class SidebarViewTest : public ::testing::Test {
protected:
    WindowHarness harness{busySnapshot()};
    std::unique_ptr<SidebarView> sidebar;

    void SetUp() override {
        sidebar = std::make_unique<SidebarView>(*harness.model);
        sidebar->resize(235, 900);
        sidebar->show();
        harness.start();
        sidebar->rebuildNow();
    }

    AppModel &model() { return *harness.model; }
    SidebarRow *row(const QString &tag) { return sidebar->list()->rowForTag(tag); }
    NativeOrderRow *collectionRow(const QString &tag) { return qobject_cast<NativeOrderRow *>(row(tag)); }
    QStringList tags() {
        QStringList out;
        for (SidebarRow *r : sidebar->list()->rows())
            out.append(r->tag());
        return out;
    }
    static QString attention(SidebarRow *r) {
        auto *label = r ? r->findChild<QLabel *>(QStringLiteral("attentionCount")) : nullptr;
        return label ? label->text() : QString();
    }
};

TEST_F(SidebarViewTest, ListsTheSectionsInOrder) {
    EXPECT_EQ(tags(), (QStringList{"collections:C1", "collections:C2", "collections:C3", "roadmap:C1",
                                   "roadmap:C2", "roadmap:C3", "work:all", "work:project", "work:C1",
                                   "work:C2", "work:C3", "releases", "maintenance", "knowledge"}));
    EXPECT_EQ(row("collections:C1")->title(), QStringLiteral("Features"));
    EXPECT_EQ(row("work:C1")->title(), QStringLiteral("Features  2"));
    EXPECT_EQ(row("work:C2")->title(), QStringLiteral("Bugs  1")) << "active without a claim";
    EXPECT_EQ(row("work:C3")->title(), QStringLiteral("Ideas  0"));
    EXPECT_EQ(attention(row("work:project")), QStringLiteral("3"));
    EXPECT_EQ(attention(row("work:all")), QString()) << "no run of the work summary needs attention";
    EXPECT_TRUE(row("collections:C1")->isSelected());
    EXPECT_EQ(row("releases")->title(), QStringLiteral("Releases"));
    EXPECT_EQ(row("maintenance")->title(), QStringLiteral("Loops"));
    EXPECT_EQ(row("knowledge")->title(), QStringLiteral("Company Docs"));
    EXPECT_EQ(collectionRow("roadmap:C1")->toolTip(),
              QStringLiteral("Drag to reorder. Drop an item onto a collection to move it."));
}

TEST_F(SidebarViewTest, ClickingARowNavigatesAndSelectsIt) {
    QTest::mouseClick(row("roadmap:C2"), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(model().navigation(), QStringLiteral("roadmap:C2"));
    EXPECT_TRUE(row("roadmap:C2")->isSelected());
    EXPECT_FALSE(row("collections:C1")->isSelected());

    QTest::mouseClick(row("knowledge"), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(model().navigation(), QStringLiteral("knowledge"));
    QTest::keyClick(sidebar->list(), Qt::Key_Up);
    EXPECT_EQ(model().navigation(), QStringLiteral("maintenance"));
}

TEST_F(SidebarViewTest, HiddenShortcutsLeaveTheirSectionOnly) {
    const Collection bugs = model().snapshot().collections[1];
    model().setCollectionVisible(false, bugs, QStringLiteral("roadmap"));
    model().setWorkOverviewVisible(false, WorkOverview::All);
    sidebar->rebuildNow();
    EXPECT_TRUE(row("collections:C2"));
    EXPECT_FALSE(row("roadmap:C2"));
    EXPECT_TRUE(row("work:C2"));
    EXPECT_FALSE(row("work:all"));
    EXPECT_TRUE(row("work:project"));

    // The header menu still offers every switch.
    auto *section = row("roadmap:C1")->parentWidget();
    auto *button = section->findChild<QToolButton *>(QStringLiteral("shortcutMenu"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Choose shortcuts shown in Roadmap"));
    QMenu *menu = button->menu();
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            titles.append(action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Features", "Bugs", "Ideas", "Show all"}));
    menu->actions().last()->trigger();
    sidebar->rebuildNow();
    EXPECT_TRUE(row("roadmap:C2")) << "Show all";
    EXPECT_FALSE(
        row("collections:C1")->parentWidget()->findChild<QToolButton *>(QStringLiteral("shortcutMenu")))
        << "Collections has no shortcut menu";
}

TEST_F(SidebarViewTest, ContextMenuMovesAndRemoves) {
    QList<NativeRowMenuItem> items = collectionRow("collections:C2")->config().menuItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].title, QStringLiteral("Move up"));
    items[0].perform();
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 1; }));
    QJsonObject params = harness.core->paramsOf(QStringLiteral("collection.reorder")).last();
    EXPECT_EQ(params.value("id").toString(), QStringLiteral("C2"));
    EXPECT_EQ(params.value("beforeId").toString(), QStringLiteral("C1"));

    items[1].perform(); // second to last moves to the end
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 2; }));
    EXPECT_TRUE(
        harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("beforeId").isNull());

    items[3].perform();
    ASSERT_TRUE(model().collectionForRemoval());
    EXPECT_EQ(model().collectionForRemoval()->id, QStringLiteral("C2"));

    const QList<NativeRowMenuItem> work = collectionRow("work:C3")->config().menuItems();
    ASSERT_EQ(work.size(), 6);
    EXPECT_FALSE(work[1].enabled) << "the last cannot move down";
    EXPECT_EQ(work[3].title, QStringLiteral("Hide from Work"));
}

TEST_F(SidebarViewTest, DropsReorderOrTransfer) {
    QMimeData dragged;
    dragged.setData(collectionPasteboardType, "C3");
    NativeOrderRow *first = collectionRow("work:C1");
    EXPECT_TRUE(first->config().accepts(&dragged));
    EXPECT_TRUE(first->config().drop(&dragged, true)); // lower half of the first row: before C2
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.reorder")) == 1; }));
    EXPECT_EQ(
        harness.core->paramsOf(QStringLiteral("collection.reorder")).last().value("beforeId").toString(),
        QStringLiteral("C2"));

    QMimeData inPlace;
    inPlace.setData(collectionPasteboardType, "C2");
    EXPECT_TRUE(first->config().drop(&inPlace, true)) << "already there: nothing to do, nothing failed";
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.reorder")), 1);

    harness.core->reply(QStringLiteral("entry.batch"), FakeReply::ok("{}"));
    QMimeData entry;
    entry.setData(entryPasteboardType, kEntryInC1.toUtf8());
    EXPECT_FALSE(collectionRow("roadmap:C2")->config().accepts(&entry));
    EXPECT_FALSE(collectionRow("collections:C1")->config().accepts(&entry)) << "its own collection";
    NativeOrderRow *bugs = collectionRow("collections:C2");
    ASSERT_TRUE(bugs->config().accepts(&entry));
    EXPECT_TRUE(bugs->config().drop(&entry, false));
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->count(QStringLiteral("entry.batch")) == 1; }));
    const QJsonObject batch = harness.core->paramsOf(QStringLiteral("entry.batch")).first();
    EXPECT_EQ(batch.value("action").toString(), QStringLiteral("transfer"));
    EXPECT_EQ(batch.value("targetCollectionId").toString(), QStringLiteral("C2"));
    EXPECT_EQ(batch.value("entries").toArray().first().toObject().value("id").toString(), kEntryInC1);
}

TEST_F(SidebarViewTest, ProjectSwitcherNamesTheProjectAndSwitches) {
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Alpha"));
    QMenu menu;
    sidebar->fillProjectMenu(menu);
    QStringList titles;
    for (QAction *action : menu.actions()) {
        if (!action->isSeparator())
            titles.append(action->text());
    }
    EXPECT_EQ(titles,
              (QStringList{"Alpha", "Beta", "Organization", "New project\u2026", "Manage projects\u2026"}));

    harness.core->hold(QStringLiteral("system.snapshot"));
    menu.actions()[1]->trigger(); // Beta, not cached
    EXPECT_EQ(model().selectedProjectID(), QStringLiteral("P2"));
    sidebar->rebuildNow();
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Beta"));
    EXPECT_TRUE(sidebar->list()->findChild<QWidget *>(QStringLiteral("loadingCollections")));
    EXPECT_FALSE(row("knowledge")) << "no Company Docs while loading";
    EXPECT_TRUE(row("maintenance"));
    EXPECT_FALSE(sidebar->collectionBar()->isVisible());
    harness.core->hold(QStringLiteral("system.snapshot"), false);
    while (harness.core->releaseNext()) {
    }
}

TEST_F(SidebarViewTest, FooterFollowsAccessAndConnection) {
    SwitchButton *access = sidebar->agentAccessSwitch();
    EXPECT_TRUE(access->isChecked());
    harness.core->hold(QStringLiteral("access.set"));
    access->click();
    EXPECT_TRUE(access->isChecked()) << "the switch waits for the snapshot";
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->count(QStringLiteral("access.set")) == 1; }));
    EXPECT_FALSE(harness.core->paramsOf(QStringLiteral("access.set")).first().value("enabled").toBool());

    const bool development = DevelopmentContext::current().label.has_value();
    EXPECT_EQ(sidebar->statusLine()->isVisible(), development);
    harness.core->emitExit(QStringLiteral("The local core stopped."));
    ASSERT_TRUE(test::spinUntil([&] { return !model().connected(); }));
    EXPECT_TRUE(sidebar->statusLine()->isVisible());
    EXPECT_EQ(sidebar->statusText()->text(), QStringLiteral("Core unavailable"));
}

TEST(SidebarViewBeforeStart, ChooseAProjectAndNoCollectionButton) {
    WindowHarness harness;
    SidebarView sidebar(*harness.model);
    sidebar.show();
    EXPECT_EQ(sidebar.projectSwitcher()->text(), QStringLiteral("Choose a project"));
    EXPECT_TRUE(sidebar.collectionBar()->isVisible());
    EXPECT_FALSE(sidebar.newCollectionButton()->isEnabled());
}

TEST_F(SidebarViewTest, OrganizationModeShowsItsOwnSidebar) {
    model().showOrganization();
    ASSERT_TRUE(test::spinUntil([&] { return model().organizationMode(); }));
    sidebar->rebuildNow();
    EXPECT_EQ(sidebar->projectSwitcher()->text(), QStringLiteral("Organization"))
        << "even with a project selected";
    EXPECT_FALSE(row("collections:C1"));
    EXPECT_FALSE(row("maintenance"));
    EXPECT_TRUE(row("knowledge"));
    EXPECT_FALSE(sidebar->collectionBar()->isVisible());
}

} // namespace
} // namespace kelm
