// A project whose name runs to hundreds of characters: the picker's menu cuts it with "…" as the picker
// button does, and opens on the screen beside its button instead of as wide as the screen. Every menu that
// shows a name takes it through the one helper that cuts it.
#include "main_window_fixture.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

QString longName() {
    QString name = QStringLiteral("Client portal ");
    while (name.size() < 248)
        name += QStringLiteral("and its many parts ");
    return name.left(248);
}

TEST(ProjectPickerMenu, ALongNameIsCutAndTheMenuStaysBesideItsButton) {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    snapshot.projects = {test::projectJson("P1", longName()), test::projectJson("P2", "Beta")};
    WindowHarness harness(snapshot);
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    auto *picker = window.findChild<QToolButton *>(QStringLiteral("projectSwitcher"));
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->menu());
    QMenu *menu = picker->menu();

    QRect shown;
    QStringList items;
    // The picker's menu runs its own loop while open: it is read there, then closed.
    QTimer::singleShot(50, menu, [&] {
        shown = menu->geometry();
        for (const QAction *action : menu->actions())
            items.append(action->text());
        menu->close();
    });
    picker->showMenu();

    ASSERT_FALSE(items.isEmpty()) << "the project picker's menu did not open";
    const QString first = items.first();
    EXPECT_TRUE(first.endsWith(QChar(0x2026)))
        << "the picker's menu shows the long name whole: " << first.toStdString();
    EXPECT_TRUE(longName().startsWith(first.chopped(1))) << first.toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Beta")));
    const QRect screen = picker->screen()->availableGeometry();
    const QRect button(picker->mapToGlobal(QPoint(0, 0)), picker->size());
    EXPECT_LE(shown.width(), 600) << "the project picker's menu is " << shown.width()
                                  << " wide on a screen of " << screen.width();
    EXPECT_TRUE(screen.contains(shown)) << "the project picker's menu lies off the screen";
    EXPECT_LE(std::abs(shown.left() - button.left()), button.width())
        << "the project picker's menu opens at " << shown.left() << ", away from its button at "
        << button.left();
}

} // namespace
} // namespace kelm
