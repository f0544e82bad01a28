// The laid-out bundle on a private X display with a window manager, quit and started again: its window opens
// where the person left it, and so the sheets it opens open where they did before.
#include "e2e_support.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

class WindowPlace : public kelm::e2e::BundleTest {
protected:
    QString xdotool(const QStringList &arguments) {
        return QString::fromUtf8(kelm::e2e::run(QStringLiteral("xdotool"), arguments, environment)).trimmed();
    }

    // Where the window `id` stands on the screen (its inside, less the window manager's frame) and how large
    // it is.
    QRect geometry(const QString &id) {
        static const QRegularExpression shape(
            QStringLiteral("Absolute upper-left X:\\s*(-?\\d+).*Absolute upper-left Y:\\s*(-?\\d+).*"
                           "Width:\\s*(\\d+).*Height:\\s*(\\d+)"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = shape.match(QString::fromUtf8(
            kelm::e2e::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment)));
        if (!match.hasMatch())
            return {};
        return QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                     match.captured(4).toInt());
    }

    // `read` once it gives the same twice in a row: the window manager may still be placing the window.
    QRect settled(const std::function<QRect()> &read) {
        QRect last;
        kelm::test::spinUntilOrTimeout(
            [&] {
                const QRect now = read();
                const bool same = now == last && now.isValid();
                last = now;
                return same;
            },
            10s);
        return last;
    }

    // The window titled exactly `title`, once it shows.
    QString titled(const QString &title) {
        if (!waitForTitled(title))
            return {};
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
            .split(QLatin1Char('\n'))
            .value(0);
    }

    // The window manager's frame around the window `id`: its left, right, top and bottom widths.
    QMargins frameOf(const QString &id) {
        static const QRegularExpression extents(
            QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
        const QRegularExpressionMatch match = extents.match(QString::fromUtf8(
            kelm::e2e::run(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}, environment)));
        if (!match.hasMatch())
            return {};
        return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                        match.captured(4).toInt());
    }

    // The window `id` as it shows, frame and all.
    QRect framed(const QString &id) { return geometry(id).marginsAdded(frameOf(id)); }

    bool maximized(const QString &id) {
        return QString::fromUtf8(kelm::e2e::run(QStringLiteral("xprop"),
                                                {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")},
                                                environment))
            .contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"));
    }

    // Whether the program has taken the window manager's word that its window is maximized, or not, as it
    // keeps it for the next start: a window restored before the program has seen it maximized never tells
    // it so, as the toolkit reads the state only when told it changed.
    bool recordedMaximized(bool maximized) {
        QFile file(root.filePath(QStringLiteral("config/corvanta-kelm/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        return QJsonDocument::fromJson(file.readAll())
                   .object()
                   .value(QStringLiteral("mainWindow.maximized")) == QJsonValue(maximized);
    }

    // Maximizes or restores the window `id` as a person does, with a double click on its title bar, and
    // waits for the window manager to have done it. A loaded machine may take the two clicks for two single
    // ones: the person then clicks twice again.
    void toggleMaximized(const QString &id) {
        const bool was = maximized(id);
        for (int attempt = 0; attempt < 3 && maximized(id) == was; ++attempt) {
            const QRect inside = settled([&] { return geometry(id); });
            const int titleBar = frameOf(id).top();
            ASSERT_GT(titleBar, 0) << "the window has no title bar to double-click";
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                     QString::number(inside.center().x()), QString::number(inside.top() - titleBar / 2)});
            xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            kelm::test::spinUntilOrTimeout([&] { return maximized(id) != was; }, 10s);
        }
        ASSERT_NE(maximized(id), was) << "three double clicks on the title bar never "
                                      << (was ? "restored" : "maximized") << " the window";
    }

    // New project, as Ctrl+Shift+N opens it over the main window: where it stands and how large it is.
    QRect newProjectSheet() {
        focusWindow();
        key({QStringLiteral("ctrl+shift+n")});
        const QString sheet = titled(QStringLiteral("New project"));
        EXPECT_FALSE(sheet.isEmpty())
            << "New project never opened"
            << (app.state() == QProcess::NotRunning
                    ? " (the program had ended, exit code " + std::to_string(app.exitCode()) + ")"
                    : std::string());
        if (sheet.isEmpty())
            return {};
        const QRect shown = settled([&] { return geometry(sheet); });
        key({QStringLiteral("Escape")});
        EXPECT_TRUE(kelm::test::spinUntil(
            [&] {
                return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^New project$")})
                    .isEmpty();
            },
            10s))
            << "New project never closed";
        return shown;
    }
};

TEST_F(WindowPlace, AfterARestartTheWindowAndItsSheetsOpenWhereTheyWere) {
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const QString first = waitForWindow();
    ASSERT_FALSE(first.isEmpty()) << "no main window appeared";
    const QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";

    // Away from where the window manager put it, as a person drags it.
    const QRect placed = settled([&] { return geometry(first); });
    ASSERT_TRUE(placed.isValid());
    const QPoint moved(placed.x() > 200 ? 40 : 260, placed.y() > 100 ? 30 : 120);
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), first, QString::number(moved.x()),
             QString::number(moved.y())});
    const QRect before = settled([&] { return geometry(first); });
    ASSERT_NE(before.topLeft(), placed.topLeft()) << "the window never moved";
    const QRect sheetBefore = newProjectSheet();
    ASSERT_TRUE(sheetBefore.isValid());
    quitAndCheck(core);
    ASSERT_FALSE(HasFatalFailure());

    launch();
    ASSERT_FALSE(HasFatalFailure());
    const QString again = waitForWindow();
    ASSERT_FALSE(again.isEmpty()) << "no main window appeared after the restart";
    const QList<qint64> coreAgain = waitForCore();
    const QRect after = settled([&] { return geometry(again); });
    EXPECT_EQ(after, before) << "the window stood at " << before.x() << "," << before.y() << " "
                             << before.width() << "x" << before.height() << " and opens at " << after.x()
                             << "," << after.y() << " " << after.width() << "x" << after.height();
    const QRect sheetAfter = newProjectSheet();
    EXPECT_EQ(sheetAfter, sheetBefore)
        << "New project opened at " << sheetAfter.x() << "," << sheetAfter.y() << " " << sheetAfter.width()
        << "x" << sheetAfter.height() << ", not at " << sheetBefore.x() << "," << sheetBefore.y() << " "
        << sheetBefore.width() << "x" << sheetBefore.height();
    quitAndCheck(coreAgain);
}

// What a rect is, for a message.
std::string shape(const QRect &rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) +
           "x" + std::to_string(rect.height());
}

// Maximized on a large screen and started again on the smallest the application is made for: it opens
// maximized within that screen, and comes back within it when restored.
TEST_F(WindowPlace, AWindowFromALargerScreenOpensWithinASmallerOneMaximizedAndRestored) {
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const QString large = waitForWindow();
    ASSERT_FALSE(large.isEmpty()) << "no main window appeared";
    QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";
    // Toward the far corner of the large screen, then maximized.
    settled([&] { return geometry(large); });
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), large, QStringLiteral("240"),
             QStringLiteral("140")});
    const QRect normalOnLarge = settled([&] { return geometry(large); });
    ASSERT_GT(normalOnLarge.right(), 1000) << "the window stands at " << shape(normalOnLarge);
    toggleMaximized(large);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kelm::test::spinUntil([&] { return recordedMaximized(true); }, 10s))
        << "the program never kept that its window is maximized";
    quitAndCheck(core);
    ASSERT_FALSE(HasFatalFailure());

    restartDisplay(QSize(1000, 650));
    ASSERT_FALSE(HasFatalFailure());
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    const QRect screen(0, 0, 1000, 650);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const QString small = waitForWindow();
    ASSERT_FALSE(small.isEmpty()) << "no main window appeared on the smaller screen";
    core = waitForCore();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return maximized(small); }, 10s))
        << "the window did not open maximized";
    const QRect maximizedShape = settled([&] { return framed(small); });
    EXPECT_TRUE(screen.contains(maximizedShape))
        << "maximized, the window stands at " << shape(maximizedShape) << " on a 1000x650 screen";
    toggleMaximized(small);
    ASSERT_FALSE(HasFatalFailure());
    const QRect restored = settled([&] { return framed(small); });
    EXPECT_TRUE(screen.contains(restored))
        << "restored, the window stands at " << shape(restored) << " on a 1000x650 screen";
    quitAndCheck(core);
    ASSERT_FALSE(HasFatalFailure());
}

} // namespace
