// What a desktop's window manager and keyboard users meet: every window of the application carries its
// icon, F10 opens the menu bar, and "Add team member" takes typing from the start.
#include "main_window_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "state/app_model.h"
#include "team/members/team_member_sheet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <tuple>

namespace kelm {
namespace {

using test::WindowHarness;

QList<QWidget *> shownWindows() {
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible() && widget->windowType() != Qt::ToolTip &&
            widget->windowType() != Qt::Popup)
            windows.append(widget);
    }
    return windows;
}

// What reads as focused in `node`'s accessibility tree, leaving out `except` and what is in it.
void collectFocused(QAccessibleInterface *node, const QObject *except, QStringList &focused) {
    if (!node || !node->isValid() || node->object() == except)
        return;
    if (node->state().focused)
        focused.append(QString::fromLatin1(node->object() ? node->object()->metaObject()->className() : "") +
                       QStringLiteral(" \"") + node->text(QAccessible::Name) + QStringLiteral("\""));
    for (int i = 0; i < node->childCount(); ++i)
        collectFocused(node->child(i), except, focused);
}

QStringList focusedOutside(QWidget *window, const QObject *except) {
    QStringList focused;
    collectFocused(QAccessible::queryAccessibleInterface(window), except, focused);
    return focused;
}

// Closes every window but the main one, as its Cancel or the window manager's close button would.
void closeAllBut(QWidget *main) {
    for (QWidget *window : shownWindows()) {
        if (window == main)
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }
}

TEST(WindowIcon, EveryWindowOfTheApplicationCarriesItsIcon) {
    QGuiApplication::setWindowIcon(QIcon()); // whatever an earlier test left: the application sets its own
    test::AppHarness harness;
    const std::shared_ptr<test::FakeCore> &core = harness.core;
    CorvantaKelmApp kelm(core, harness.settings, QJsonObject{}, DevelopmentContext{});
    kelm.presentMainWindow();
    MainWindow *main = kelm.mainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(test::spinUntil([&] { return !kelm.model().loading(); }));

    // The icon each window hands the window system: the pictures a task bar and Alt+Tab choose from.
    const auto expectIcon = [](QWidget *window, const std::string &opened) {
        ASSERT_TRUE(window->windowHandle()) << opened;
        const QIcon icon = window->windowHandle()->icon();
        EXPECT_FALSE(icon.isNull()) << opened << ": " << window->windowTitle().toStdString();
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << opened;
        EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256))) << opened;
    };
    expectIcon(main, "the main window");

    const QList<std::pair<std::string, std::function<void()>>> openers{
        {"New Project", [&] { main->menuCommands()->action(MenuCommand::NewProject)->trigger(); }},
        {"New Collection", [&] { main->menuCommands()->action(MenuCommand::NewCollection)->trigger(); }},
        {"Storage", [&] { main->menuCommands()->action(MenuCommand::Storage)->trigger(); }},
        {"Companion", [&] { main->menuCommands()->action(MenuCommand::Companion)->trigger(); }},
        {"Codex Setup", [&] { main->menuCommands()->action(MenuCommand::CodexSetup)->trigger(); }},
        {"Send feedback", [&] { main->menuCommands()->action(MenuCommand::SendFeedback)->trigger(); }},
        {"Trash", [&] { main->menuCommands()->action(MenuCommand::Trash)->trigger(); }},
        {"Agent Connections",
         [&] { main->menuCommands()->action(MenuCommand::AgentConnections)->trigger(); }},
        {"Integrations", [&] { main->menuCommands()->action(MenuCommand::Integrations)->trigger(); }},
        {"Open Source Licenses",
         [&] { main->menuCommands()->action(MenuCommand::OpenSourceLicenses)->trigger(); }},
        {"Add team member", [&] { kelm.model().sheets().setMemberSheet(TeamMemberSheetRequest{}); }},
        {"the error alert", [&] { kelm.model().setErrorMessage(QStringLiteral("Something failed.")); }},
    };
    for (const auto &[name, open] : openers) {
        open();
        ASSERT_TRUE(test::spinUntil([&] { return shownWindows().size() >= 2; }))
            << name << " opened no window";
        const QList<QWidget *> windows = shownWindows();
        for (QWidget *window : windows)
            expectIcon(window, name);
        closeAllBut(main);
    }
}

TEST(MainWindowKeys, F10OpensTheMenuBarWhereverTheFocusIs) {
    WindowHarness harness;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);

    QTest::keyClick(focus, Qt::Key_F10);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "F10 opened no menu";
    EXPECT_EQ(menu->title(), QStringLiteral("&File"));
    EXPECT_EQ(window.menuBar()->activeAction(), window.menuBar()->actions().constFirst());

    // The arrow keys go on along the menu bar, as from a click.
    QTest::keyClick(menu, Qt::Key_Right);
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("&Edit"));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([] { return !QApplication::activePopupWidget(); }));
}

// Escape from a menu opened from the keyboard gives the keyboard back to the control that had it: the bar
// keeps nothing, so the next letters typed land there rather than opening a menu.
TEST(MainWindowKeys, EscapeFromAMenuGivesTheKeyboardBack) {
    WindowHarness harness;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    ASSERT_NE(focus, window.menuBar());

    for (const auto &[name, key, modifiers] :
         {std::tuple{"F10", Qt::Key_F10, Qt::NoModifier}, std::tuple{"Alt+F", Qt::Key_F, Qt::AltModifier}}) {
        SCOPED_TRACE(name);
        QTest::keyClick(focus, key, modifiers);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "no menu opened";
        const QStringList alsoFocused = focusedOutside(&window, window.menuBar());
        EXPECT_TRUE(alsoFocused.isEmpty())
            << "with the menu bar active, a screen reader also reads as focused: "
            << alsoFocused.join(QStringLiteral(", ")).toStdString();
        // Along the bar and back: moving between menus keeps the bar's keyboard.
        QTest::keyClick(menu, Qt::Key_Right);
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "the arrow closed the menus";
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([] { return !QApplication::activePopupWidget(); }));
        // The offscreen platform hands the window no activation back after a popup, as a window manager does.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == focus; }))
            << "the keyboard stayed with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        EXPECT_FALSE(window.menuBar()->activeAction()) << "the bar still shows a menu as chosen";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E);
        EXPECT_FALSE(QApplication::activePopupWidget()) << "a letter opened a menu";
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
}

TEST(MemberSheetFocus, AddTeamMemberOpensOnItsFirstField) {
    WindowHarness harness;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    harness.model->sheets().setMemberSheet(TeamMemberSheetRequest{});
    auto *sheet = window.findChild<TeamMemberSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add team member"));
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::activeWindow() == sheet; }));

    auto *focus = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(focus) << "no field has the focus";
    EXPECT_EQ(focus->accessibleName(), QStringLiteral("Name"));
    QTest::keyClicks(focus, QStringLiteral("Ada"));
    EXPECT_EQ(sheet->form().name, QStringLiteral("Ada")) << "typing reached no field";
    sheet->reject();
}

} // namespace
} // namespace kelm
