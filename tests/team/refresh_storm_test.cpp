// Screens open while the core repeats the same Team records: twenty unchanged refreshes and then one with
// another member changed leave each screen's focus, open menu, scroll position, expanded sections and row
// widgets as they were, and the Team model announces only what changed. One row a screen: a new screen adds
// a row that opens it and names what it holds.
#include "refresh_storm_fixture.h"
#include "test_support.h"

#include "integrations/integrations_sheet.h"
#include "integrations/model/integration_credential_journal.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "shell/sidebar_view.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

// What one screen holds before the storm; empty parts are not checked.
struct StormScreen {
    std::shared_ptr<QWidget> window; // kept open through the storm
    QPointer<QWidget> focus;         // has the keyboard focus
    QPointer<QMenu> menu;            // open
    QPointer<QScrollBar> scroll;     // scrolled away from the top
    QList<QPointer<QWidget>> rows;   // row widgets that must stay the same objects
    std::function<bool()> expanded;  // true while the expanded parts are expanded
    std::function<bool()> chosen;    // true while what the person chose is still the choice shown
    std::shared_ptr<void> keep;      // anything else the screen needs alive
};

struct StormCase {
    const char *name;
    std::function<StormScreen(RefreshStormFixture &)> open;
};

// Shows the window, lets it lay out, focuses `focus` and scrolls `scroll` to `value`.
void stormSettle(QWidget &window, QWidget *focus, QScrollBar *scroll, int value) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    if (scroll) {
        ASSERT_TRUE(spinUntil([&] { return scroll->maximum() >= value; })) << "too little to scroll";
        scroll->setValue(value);
    }
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(spinUntil([&] { return focus->hasFocus(); }));
    }
}

template <class Widget> QList<Widget *> stormChildren(QWidget &parent, const QString &name = QString()) {
    return parent.findChildren<Widget *>(name);
}

QMenu *stormOpenMenu(QToolButton *button) {
    // showMenu() would run the menu's own loop; a popup leaves the test in charge.
    QMenu *menu = button->menu();
    menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
    return menu;
}

StormScreen stormTeamModel(RefreshStormFixture &) {
    return {};
}

StormScreen stormAccountsSheet(RefreshStormFixture &fixture) {
    StormScreen screen;
    auto sheet = std::make_shared<CodexAccountsSheet>(fixture.team());
    screen.window = sheet;
    EXPECT_TRUE(spinUntil([&] { return !sheet->busy(); }));
    QList<QFrame *> rows;
    for (QFrame *frame : stormChildren<QFrame>(*sheet))
        if (frame->objectName().startsWith(QStringLiteral("account_")))
            rows.append(frame);
    EXPECT_EQ(rows.size(), 8);
    for (QFrame *row : rows)
        screen.rows.append(row);
    QScrollArea *area = nullptr;
    for (QScrollArea *candidate : stormChildren<QScrollArea>(*sheet))
        area = candidate;
    if (!area || rows.size() < 8)
        return screen;
    screen.scroll = area->verticalScrollBar();
    // The "Use automatically" box of the sixth account, scrolled into view.
    QCheckBox *automatic = rows.at(5)->findChild<QCheckBox *>();
    screen.focus = automatic;
    stormSettle(*sheet, automatic, screen.scroll, 120);
    QToolButton *actions = nullptr;
    for (QToolButton *button : rows.at(4)->findChildren<QToolButton *>())
        if (button->menu())
            actions = button;
    EXPECT_TRUE(actions);
    if (actions)
        screen.menu = stormOpenMenu(actions);
    return screen;
}

StormScreen stormIntegrationsSheet(RefreshStormFixture &fixture) {
    StormScreen screen;
    auto journal =
        std::make_shared<IntegrationCredentialJournal>(*fixture.harness.defaults, QStringLiteral("normal"));
    screen.keep = journal;
    auto sheet = std::make_shared<IntegrationsSheet>(fixture.app(), fixture.team(), std::nullopt, nullptr,
                                                     journal.get());
    screen.window = sheet;
    EXPECT_TRUE(spinUntil([&] { return sheet->connections().size() == 8; }));
    const QList<QWidget *> rows = stormChildren<QWidget>(*sheet, QStringLiteral("integrationRow"));
    EXPECT_EQ(rows.size(), 8);
    for (QWidget *row : rows)
        screen.rows.append(row);
    QScrollArea *area = sheet->findChild<QScrollArea *>();
    if (!area || rows.size() < 8)
        return screen;
    screen.scroll = area->verticalScrollBar();
    QPushButton *test = nullptr;
    for (QPushButton *button : rows.at(3)->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Test"))
            test = button;
    screen.focus = test;
    stormSettle(*sheet, test, screen.scroll, 100);
    auto *assign = rows.at(3)->findChild<QToolButton *>(QStringLiteral("integrationAssignMenu"));
    EXPECT_TRUE(assign);
    if (assign) {
        screen.menu = stormOpenMenu(assign);
        EXPECT_EQ(screen.menu->actions().size(), 2) << "one entry a member of the organization";
    }
    return screen;
}

StormScreen stormSidebar(RefreshStormFixture &fixture) {
    StormScreen screen;
    auto sidebar = std::make_shared<SidebarView>(fixture.app());
    screen.window = sidebar;
    sidebar->resize(235, 260);
    SidebarListView *list = sidebar->list();
    // Ada's conversation is open: her row is the chosen one, while Grace's row changes in the last refresh.
    const std::optional<QString> chosen = fixture.app().navigation();
    EXPECT_TRUE(chosen && list->indexForTag(*chosen).isValid());
    EXPECT_TRUE(list->indexForTag(QStringLiteral("team:m2")).isValid());
    if (!chosen)
        return screen;
    screen.chosen = [list, &app = fixture.app(), chosen] {
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        return app.navigation() == chosen && selected.size() == 1 &&
               selected.first() == list->indexForTag(*chosen);
    };
    screen.focus = list;
    screen.scroll = list->verticalScrollBar();
    stormSettle(*sidebar, list, screen.scroll, 40);
    screen.menu = list->openRowMenu(list->indexForTag(QStringLiteral("collections:C1")),
                                    list->viewport()->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(screen.menu);
    return screen;
}

class RefreshStormTest : public ::testing::TestWithParam<StormCase> {};

TEST_P(RefreshStormTest, TheScreenHoldsStillAndOnlyTheChangeIsAnnounced) {
    RefreshStormFixture fixture;
    fixture.start();
    StormScreen screen = GetParam().open(fixture);
    if (::testing::Test::HasFatalFailure())
        return;
    const int scrolled = screen.scroll ? screen.scroll->value() : 0;
    QWidget *const focused = screen.focus;
    if (screen.scroll) {
        ASSERT_GT(scrolled, 0) << "the screen did not scroll";
    }
    if (screen.menu) {
        ASSERT_TRUE(screen.menu->isVisible());
    }
    if (screen.expanded) {
        ASSERT_TRUE(screen.expanded());
    }
    if (screen.chosen) {
        ASSERT_TRUE(screen.chosen());
    }
    const auto holdsStill = [&](const char *when) {
        if (screen.window) {
            EXPECT_TRUE(screen.window->isVisible()) << when;
        }
        // The window's focus, which an open popup leaves in place and gives back when it closes.
        EXPECT_TRUE(!focused || (screen.focus && focused->window()->focusWidget() == screen.focus))
            << when << ": the focus moved";
        if (screen.menu) {
            EXPECT_TRUE(screen.menu->isVisible()) << when << ": the open menu closed";
        }
        if (screen.scroll) {
            EXPECT_EQ(screen.scroll->value(), scrolled) << when << ": the list scrolled";
        }
        if (screen.expanded) {
            EXPECT_TRUE(screen.expanded()) << when << ": an expanded section collapsed";
        }
        if (screen.chosen) {
            EXPECT_TRUE(screen.chosen()) << when << ": the choice shown moved";
        }
        for (qsizetype i = 0; i < screen.rows.size(); ++i) {
            EXPECT_FALSE(screen.rows.at(i).isNull()) << when << ": row " << i << " was replaced";
        }
    };

    fixture.countChanges();
    fixture.storm();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    holdsStill("after unchanged refreshes");
    EXPECT_EQ(fixture.counts().total(), 0) << "unchanged records were announced";

    fixture.changeAnotherMember();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    holdsStill("after another member changed");
    const TeamChangeCounts &counts = fixture.counts();
    EXPECT_EQ(counts.member, QStringList{"m2"});
    EXPECT_EQ(counts.members, 1);
    EXPECT_EQ(counts.overviewMember, QStringList{"m2"});
    EXPECT_EQ(counts.overviewConversation, QStringList{"m2/c-m2"});
    EXPECT_EQ(counts.overviewMembers, 1);
    EXPECT_EQ(counts.overviewUpdated, 1);
    if (screen.menu)
        screen.menu->close();
}

INSTANTIATE_TEST_SUITE_P(Screens, RefreshStormTest,
                         ::testing::Values(StormCase{"TeamModel", stormTeamModel},
                                           StormCase{"CodexAccountsSheet", stormAccountsSheet},
                                           StormCase{"IntegrationsSheet", stormIntegrationsSheet},
                                           StormCase{"Sidebar", stormSidebar}),
                         [](const ::testing::TestParamInfo<StormCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
