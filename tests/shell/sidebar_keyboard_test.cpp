// The sidebar by keyboard alone, over the stand-in core: every control a screen reader finds in it is
// reached by Tab or by the arrow keys, and what the mouse does there (adding a member, hiding and showing
// a shortcut again) the keys do too.
#include "accessible_events.h"
#include "collections/name_sheet.h"
#include "real_core_fixture.h"
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "shell/sidebar_view.h"
#include "state/sidebar_visibility.h"
#include "tab_walk.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// A control as a screen reader reads it out: its role and name.
QString spoken(QAccessibleInterface *node) {
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())) +
           QStringLiteral(" \"") + node->text(QAccessible::Name) + QStringLiteral("\"");
}

// What in the sidebar can be used: every shown, enabled object with an action of its own, found by
// walking its accessibility tree (so a control added later is found too).
void collectControls(QAccessibleInterface *node, QList<QAccessibleInterface *> &controls) {
    if (!node || !node->isValid() || node->state().invisible || node->state().disabled)
        return;
    QAccessibleActionInterface *actions = node->actionInterface();
    if ((actions && !actions->actionNames().isEmpty()) || node->state().focusable)
        controls.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectControls(node->child(i), controls);
}

// The objects in `node`'s tree that read as focused.
void collectFocused(QAccessibleInterface *node, QList<QAccessibleInterface *> &focused) {
    if (!node || !node->isValid())
        return;
    if (node->state().focused)
        focused.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectFocused(node->child(i), focused);
}

class SidebarKeyboard : public ::testing::Test {
protected:
    QString node = test::nodeProgram();
    QTemporaryDir repositories;
    std::unique_ptr<test::RealCore> real;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    SidebarView *sidebar = nullptr;

    void SetUp() override {
        ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
        real = std::make_unique<test::RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        test::await(app->start());
        test::createWebsiteProject(*app, *real->client);
        const QString projectID = app->snapshot().projectId.value_or(QString());
        ASSERT_FALSE(
            test::saveMember(*real->client, {.projectId = projectID, .repositoryPath = repositories.path()})
                .isEmpty());
        test::await(app->refresh());
        app->team().scheduleRefresh();
        ASSERT_TRUE(test::spinUntil([&] { return app->team().members().size() == 1; }));
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        sidebar = window->findChild<SidebarView *>();
        ASSERT_TRUE(sidebar);
        sidebar->refreshRowsNow();
    }
    void TearDown() override {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        app.reset();
        real.reset();
    }

    SidebarListView *list() const { return sidebar->list(); }
    QString currentKey() const { return list()->currentIndex().data(SidebarModel::KeyRole).toString(); }
    void press(Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
    }
    // Moves the keyboard down the list from its top until it rests on `key`; false when it never does.
    bool arrowTo(const QString &key) {
        // The offscreen platform hands the window no activation back after a sheet, as a window manager does.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        list()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Home);
        for (int step = 0; step < list()->model()->rowCount() && currentKey() != key; ++step)
            press(Qt::Key_Down);
        return currentKey() == key;
    }
    // Picks the item of the open menu named `text` with the arrow keys and Return.
    bool chooseInMenu(const QString &text) {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (int step = 0; step < menu->actions().size() * 2; ++step) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() && menu->activeAction()->text() == text) {
                QTest::keyClick(menu, Qt::Key_Return);
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }
};

TEST_F(SidebarKeyboard, EveryControlIsReachedByTheArrowsOrByTab) {
    QList<QAccessibleInterface *> controls;
    collectControls(QAccessible::queryAccessibleInterface(sidebar), controls);
    ASSERT_GT(controls.size(), 10);

    QSet<QAccessibleInterface *> reached;
    for (QWidget *stop : test::chainStops(window.get())) {
        if (stop && sidebar->isAncestorOf(stop))
            reached.insert(QAccessible::queryAccessibleInterface(stop));
    }
    // Down the list from its first stop, one arrow at a time, noting what reads focused at each.
    QAccessibleInterface *listNode = QAccessible::queryAccessibleInterface(list());
    list()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Home);
    for (int step = 0; step <= list()->model()->rowCount(); ++step) {
        // The list reads focused as a whole, as item views do; of what is in it, one at most.
        QList<QAccessibleInterface *> focused;
        for (int i = 0; i < listNode->childCount(); ++i)
            collectFocused(listNode->child(i), focused);
        QStringList names;
        for (QAccessibleInterface *each : focused)
            names.append(spoken(each));
        EXPECT_LE(focused.size(), 1) << "at " << currentKey().toStdString()
                                     << " several read focused: " << names.join(", ").toStdString();
        for (QAccessibleInterface *each : focused)
            reached.insert(each);
        const QModelIndex before = list()->currentIndex();
        press(Qt::Key_Down);
        if (list()->currentIndex() == before)
            break;
    }

    QStringList unreached;
    for (QAccessibleInterface *control : std::as_const(controls)) {
        // The list is a Tab stop of its own; its rows are reached inside it.
        if (!reached.contains(control))
            unreached.append(spoken(control));
    }
    EXPECT_TRUE(unreached.isEmpty()) << "in the sidebar, neither Tab nor the arrow keys reach: "
                                     << unreached.join(QStringLiteral(", ")).toStdString();
}

// From the keyboard on the list to the sheet that adds a member, with the keyboard in its name; the sheet's
// own keys are its own tests'.
TEST_F(SidebarKeyboard, OpensAddTeamMemberByKeyboardAlone) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(arrowTo(QStringLiteral("addTeamMember")))
            << "the arrow keys never reach \"Add team member…\"; they stop at " << currentKey().toStdString();
        const std::optional<QString> before = app->navigation();
        press(key);
        EXPECT_EQ(app->navigation(), before) << "\"Add team member…\" is no place to go";
        QPointer<QWidget> sheet;
        ASSERT_TRUE(test::spinUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowTitle() == QStringLiteral("Add team member"))
                    sheet = top;
            }
            return sheet != nullptr;
        })) << "the key on \"Add team member…\" opened no sheet";
        auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(name && sheet->isAncestorOf(name)) << "the sheet opened without the keyboard in its name";
        QTest::keyClicks(name, QStringLiteral("Grace"));
        EXPECT_EQ(name->text(), QStringLiteral("Grace"));
        QTest::keyClick(name, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return !sheet || !sheet->isVisible(); }));
        app->sheets().setMemberSheet(std::nullopt);
        QCoreApplication::processEvents();
    }
}

// After "Create" in New project the keyboard is on the new project's first collection, having rested on no
// other row on the way, and what happened is said there.
TEST_F(SidebarKeyboard, ANewProjectOpensWithTheKeyboardOnItsFirstCollectionAndSaysSo) {
    // As when "New project…" was chosen from the project switcher's menu.
    sidebar->projectSwitcher()->setFocus(Qt::TabFocusReason);
    app->setShowingNewProject(true);
    QPointer<NameSheet> sheet;
    ASSERT_TRUE(test::spinUntil([&] {
        sheet = window->findChild<NameSheet *>();
        return sheet && sheet->isVisible();
    })) << "New project opened no sheet";
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    test::AccessibleEventLog heard;
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Garden"));
    QStringList rested;
    QObject::connect(list()->selectionModel(), &QItemSelectionModel::currentChanged, list(),
                     [&] { rested.append(currentKey()); });
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !sheet || !sheet->isVisible(); }, 15s))
        << "the sheet did not close: " << (sheet && sheet->error() ? sheet->error()->toStdString() : "");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    const QString said = QString::fromUtf8("Project “Garden” created and opened.");
    const auto heardSaid = [&] {
        qsizetype count = 0;
        for (const test::AccessibleEventLog::Seen &alert : heard.alerts())
            count += alert.reading.contains(said) ? 1 : 0;
        return count;
    };
    QString first;
    const bool arrived = test::spinUntil(
        [&] {
            const Snapshot &shown = app->snapshot();
            if (shown.collections.isEmpty() || app->selectedProjectName() != QStringLiteral("Garden") ||
                shown.projectId != app->selectedProjectID())
                return false;
            first = QStringLiteral("collections:") + shown.collections.first().id;
            return currentKey() == first && QApplication::focusWidget() == list() && heardSaid() > 0;
        },
        15s);
    EXPECT_TRUE(arrived) << "the keyboard is on "
                         << test::accessibleReading(QApplication::focusWidget()).toStdString() << ", row "
                         << currentKey().toStdString() << ", with " << heardSaid()
                         << " announcement(s), waiting for " << first.toStdString();
    EXPECT_EQ(app->navigation(), first);
    EXPECT_EQ(heardSaid(), 1);
    for (const QString &row : rested)
        EXPECT_TRUE(row.isEmpty() || row == first) << "the keyboard rested on " << row.toStdString();
}

// After Save in Add team member the keyboard is on the new member's row once the list has it, and on no
// other member's on the way: Return there opens the new member.
TEST_F(SidebarKeyboard, SavingANewMemberLeavesTheKeyboardOnItsRow) {
    const QString existing = app->team().members().first().id;
    ASSERT_TRUE(arrowTo(QStringLiteral("addTeamMember")));
    press(Qt::Key_Return);
    QPointer<TeamMemberSheet> sheet;
    ASSERT_TRUE(test::spinUntil([&] {
        sheet = window->findChild<TeamMemberSheet *>();
        return sheet && sheet->isVisible();
    })) << "the key on \"Add team member…\" opened no sheet";
    ASSERT_TRUE(QDir(repositories.path()).mkpath(QStringLiteral("second")));
    sheet->setFolder(repositories.filePath(QStringLiteral("second")));
    ASSERT_TRUE(test::spinUntil([&] { return sheet && sheet->canSave(); }, 15s)) << "Save never allowed";
    QStringList rested;
    QObject::connect(list()->selectionModel(), &QItemSelectionModel::currentChanged, list(),
                     [&] { rested.append(currentKey()); });
    sheet->save();
    ASSERT_TRUE(test::spinUntil([&] { return !sheet || !sheet->isVisible(); }, 15s))
        << (sheet && sheet->error() ? sheet->error()->toStdString() : "the sheet did not close");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(test::spinUntil([&] { return app->team().members().size() == 2; }, 15s));
    QString added;
    for (const TeamMember &member : app->team().members()) {
        if (member.id != existing)
            added = member.id;
    }
    EXPECT_TRUE(test::spinUntil(
        [&] { return currentKey() == "team:" + added && QApplication::focusWidget() == list(); }, 15s))
        << "the keyboard is on " << test::accessibleReading(QApplication::focusWidget()).toStdString()
        << ", row " << currentKey().toStdString();
    EXPECT_FALSE(rested.contains("team:" + existing)) << "the keyboard rested on the other member's row";
    press(Qt::Key_Return);
    EXPECT_EQ(app->navigation(), "team:" + added);
}

TEST_F(SidebarKeyboard, HidesAndShowsTheRoadmapShortcutAgainByKeyboard) {
    const Collection features = app->snapshot().collections.first();
    const QString shortcut = QStringLiteral("roadmap:") + features.id;
    auto shown = [&] {
        return app->sidebarVisibility().isVisible(features.id, features.projectId, QStringLiteral("roadmap"));
    };

    ASSERT_TRUE(arrowTo(shortcut));
    press(Qt::Key_Menu);
    ASSERT_TRUE(chooseInMenu(QStringLiteral("Hide from Roadmap")));
    ASSERT_FALSE(shown());
    sidebar->refreshRowsNow();

    ASSERT_TRUE(arrowTo(QStringLiteral("header:roadmap")))
        << "the arrow keys never reach the Roadmap shortcut visibility button: a hidden shortcut cannot be "
           "shown again by keyboard";
    press(Qt::Key_Return);
    ASSERT_TRUE(chooseInMenu(features.name))
        << "the Roadmap shortcut menu did not open, or lists no " << features.name.toStdString();
    EXPECT_TRUE(shown()) << "the shortcut stayed hidden";
    sidebar->refreshRowsNow();
    EXPECT_TRUE(list()->indexForTag(shortcut).isValid());
    // The keyboard is back where the menu was opened from.
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_EQ(currentKey(), QStringLiteral("header:roadmap"))
        << "after the choice, the keyboard went elsewhere";
}

} // namespace
} // namespace kelm
