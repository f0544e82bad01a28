// The storage window's rows from the mouse and from the keyboard alike: the arrow keys reach a row, and
// its drawn controls (select, Keep, "Free up space…", "Restore") run from a click, from Return and Space,
// and from the menu the menu key opens, each named for assistive technology.
#include "../work/return_key_cases.h"
#include "fake_core_fixture.h"
#include "storage_json.h"
#include "test_support.h"

#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "team/model/team_model.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

using namespace kelm::test;

// Drives a StorageView over a scripted FakeCore and checks that a click, a key and a menu item for
// the same control end in the same outcome. SetUp scripts the replies before a window opens,
// because openWindow refreshes the list at once: c1 is row 0 and can be freed, c2 is row 1 and is
// already freed and restorable. The static helpers turn a row number into a gesture, and the tests
// then read the view's state and the core's request counts. The core and the team model outlive
// the windows opened within a test, so requests are judged by how far a count has risen.
class StorageRowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        for (const char *method : {"team.storage.preview", "team.storage.keep", "team.workspace.restore",
                                   "team.workspace.inspect", "team.storage.cancel"})
            core->reply(method, FakeReply::ok("{}"));
        // A row to free up, then a freed row to restore.
        core->reply("team.storage.list",
                    FakeReply::ok(storageBytes(storageListJson(
                        {storedWorktreeJson("c1"),
                         withField(withField(withField(storedWorktreeJson("c2"), "removed", true),
                                             "restorable", true),
                                   "canClean", false)}))));
    }

    // Freed rows are turned on before the list is read, because the tests address the freed c2 as
    // row 1. The window is shown and made active last, since Qt gives keyboard focus to a widget
    // in the active window.
    std::unique_ptr<StorageView> openWindow() {
        auto view = std::make_unique<StorageView>(team, false);
        view->model().setShowFreed(true);
        await(view->model().refresh(true));
        view->show();
        QApplication::setActiveWindow(view.get());
        return view;
    }

    // The child is found by its object name and dereferenced at once, so the view must hold a
    // QListView named "worktrees".
    static QListView &rows(StorageView &view) { return *view.findChild<QListView *>("worktrees"); }

    // The arrow keys, from the top of the list, to `row`.
    static void reachRow(StorageView &view, int row) {
        QListView &list = rows(view);
        list.setFocus(Qt::TabFocusReason);
        // Home first makes the start independent of the row that was current before; row 1 is then
        // Home and one Down.
        QTest::keyClick(&list, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(&list, Qt::Key_Down);
        // A fatal assertion ends just this helper, so a caller carries on after a miss and its own
        // checks must cope with the wrong row.
        ASSERT_EQ(list.currentIndex().row(), row);
    }

    // The control is a pointer to one of the layout's rectangles, so one helper serves the select
    // box, Keep and the action. The rectangles are worked out from the row's own visualRect, and
    // the click lands in the middle of the chosen one.
    static void clickIn(StorageView &view, int row, QRect StorageRowDelegate::Layout::*control) {
        QListView &list = rows(view);
        const QRect rect = list.visualRect(view.listModel().index(row));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          (StorageRowDelegate::layout(rect).*control).center());
    }

    // The menu key on the row the arrow keys reached, as the platform sends it.
    static QMenu *openMenu(StorageView &view, int row) {
        reachRow(view, row);
        // The position is the same whichever row is meant, so the current row set by reachRow is
        // what tells the rows apart.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                rows(view).mapToGlobal(QPoint(0, 0)));
        // sendEvent delivers the event before it returns, so the menu can be read on the next line
        // and the event can live on the stack.
        QApplication::sendEvent(&rows(view), &event);
        return view.rowMenu();
    }

    static void chooseInMenu(StorageView &view, int row, const QString &text) {
        QMenu *menu = openMenu(view, row);
        ASSERT_TRUE(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // Triggering a disabled action does nothing, so this check reports the real cause
                // instead of a missing outcome later.
                ASSERT_TRUE(action->isEnabled()) << text.toStdString();
                action->trigger();
                // trigger does not close an open menu, so it is closed here before the caller
                // looks at the view.
                menu->close();
                return;
            }
        }
        FAIL() << "no menu item " << text.toStdString();
    }

    // Must stay declared before the team model, which is initialised from it.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
};

TEST_F(StorageRowKeysTest, EveryRowActionRunsFromAClickAKeyAndTheMenu) {
    using Layout = StorageRowDelegate::Layout;
    // A case names its one expected outcome, and the loop also checks that the others did not
    // happen.
    enum class Outcome { selected, kept, reviewing, restored, measured };
    struct Case {
        const char *gesture;
        std::function<void(StorageView &)> act;
        Outcome outcome;
    };
    const Case cases[] = {
        {"click the select box", [](StorageView &v) { clickIn(v, 0, &Layout::select); }, Outcome::selected},
        {"Space on the row",
         [](StorageView &v) {
             reachRow(v, 0);
             QTest::keyClick(&rows(v), Qt::Key_Space);
         },
         Outcome::selected},
        {"menu: select", [](StorageView &v) { chooseInMenu(v, 0, "Select Chat c1"); }, Outcome::selected},
        {"click Keep", [](StorageView &v) { clickIn(v, 0, &Layout::keep); }, Outcome::kept},
        {"menu: Keep", [](StorageView &v) { chooseInMenu(v, 0, "Keep"); }, Outcome::kept},
        {"click Free up space", [](StorageView &v) { clickIn(v, 0, &Layout::action); }, Outcome::reviewing},
        {"Return on a row to free up",
         [](StorageView &v) {
             reachRow(v, 0);
             QTest::keyClick(&rows(v), Qt::Key_Return);
         },
         Outcome::reviewing},
        {"menu: Free up space", [](StorageView &v) { chooseInMenu(v, 0, "Free up space…"); },
         Outcome::reviewing},
        {"click Restore", [](StorageView &v) { clickIn(v, 1, &Layout::action); }, Outcome::restored},
        {"Return on a freed row",
         [](StorageView &v) {
             reachRow(v, 1);
             // The keypad's Enter has a key code of its own, apart from Key_Return, so this case
             // covers the second of the two keys.
             QTest::keyClick(&rows(v), Qt::Key_Enter, Qt::KeypadModifier);
         },
         Outcome::restored},
        {"menu: Restore", [](StorageView &v) { chooseInMenu(v, 1, "Restore"); }, Outcome::restored},
        {"click Measure space", [](StorageView &v) { v.findChild<QPushButton *>("measure")->click(); },
         Outcome::measured},
        {"Return on Measure space",
         [](StorageView &v) { pressReturnOn(*v.findChild<QPushButton *>("measure")); }, Outcome::measured},
    };
    for (const Case &c : cases) {
        // Counted before the window opens, so a keep, restore or preview sent merely by opening it
        // would show up in the cases that expect none.
        const int keeps = core->count("team.storage.keep");
        const int restores = core->count("team.workspace.restore");
        const int previews = core->count("team.storage.preview");
        // A new window for each case, so a selection or an open review cannot carry over from the
        // last one.
        std::unique_ptr<StorageView> view = openWindow();
        c.act(*view);
        const bool selected = view->model().selected().contains("c1");
        EXPECT_EQ(selected, c.outcome == Outcome::selected) << c.gesture;
        const bool reviewing = view->reviewing().has_value();
        EXPECT_EQ(reviewing, c.outcome == Outcome::reviewing) << c.gesture;
        if (reviewing) {
            EXPECT_EQ(view->reviewing()->conversationID, "c1") << c.gesture;
        }
        // Each request is sent as the gesture is handled, before its reply is awaited.
        EXPECT_EQ(core->count("team.storage.keep") > keeps, c.outcome == Outcome::kept) << c.gesture;
        if (c.outcome == Outcome::kept) {
            EXPECT_EQ(core->paramsOf("team.storage.keep").last().value("kept").toBool(), true) << c.gesture;
        }
        EXPECT_EQ(core->count("team.workspace.restore") > restores, c.outcome == Outcome::restored)
            << c.gesture;
        // The workspace sheet measures its own worktree as it opens.
        if (c.outcome != Outcome::reviewing) {
            EXPECT_EQ(core->count("team.storage.preview") > previews, c.outcome == Outcome::measured)
                << c.gesture;
        }
        // The view is destroyed at the end of this pass, so its model is left to finish its work
        // first.
        ASSERT_TRUE(spinUntil([&] { return !view->model().busy(); })) << c.gesture;
    }
}

TEST_F(StorageRowKeysTest, RowControlsAreNamedAndExplained) {
    std::unique_ptr<StorageView> view = openWindow();
    const QModelIndex first = view->listModel().index(0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Chat c1");
    EXPECT_TRUE(first.data(Qt::AccessibleDescriptionRole).toString().contains("Return: Free up space…"));
    // The spoken name carries the chat's name and no ellipsis, unlike the menu item's text, so
    // that two rows' buttons can be told apart.
    EXPECT_EQ(StorageListModel::actionName(view->listModel().worktree(0)), "Free up space for Chat c1");
    EXPECT_EQ(StorageListModel::actionName(view->listModel().worktree(1)), "Restore worktree for Chat c2");

    QMenu *menu = openMenu(*view, 0);
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{"Select Chat c1", "Keep", "Free up space…"}));
    EXPECT_EQ(menu->actions().last()->toolTip(), "View worktree storage details and archive options.");
    menu->close();

    menu = openMenu(*view, 1);
    ASSERT_TRUE(menu);
    // Unavailable items are disabled, not dropped. These positions count separators too, unlike
    // the filtered texts above.
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "a freed worktree cannot be selected for cleaning";
    EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "nor kept";
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    menu->close();
}

} // namespace
} // namespace kelm
