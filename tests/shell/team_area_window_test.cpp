// The Team area's failure message in the main window at its smallest size: every line of it is shown,
// short or long, above the Retry button.
#include "../team/team_json.h"
#include "main_window_fixture.h"
#include "shell/detail_view.h"
#include "shell/main_window.h"
#include "shell/root_view.h"
#include "team/conversation/team_area.h"
#include "team/model/team_model.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

// The test navigates to a member while the overview reply lists none, then puts each message into
// the team model as its error and measures the label that shows it. The text's wrapped size is
// computed from the label's own font and width and compared with the room the label got, after
// which label and Retry button are placed in window coordinates.
TEST(TeamAreaWindowTest, TheFailureMessageShowsWholeAtTheSmallestWindowSize) {
    WindowHarness harness;
    harness.core->reply("team.list", test::FakeReply::ok(test::compact(test::teamMembersJson({}))));
    harness.core->reply("team.overview", test::FakeReply::ok(R"({"members":[]})"));
    harness.start();
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    window.resize(MainWindow::kMinimumSize);
    harness.model->setNavigation(QStringLiteral("team:m9"));

    const QString messages[] = {
        QStringLiteral("This Team member no longer exists."),
        QStringLiteral("This Team member no longer exists. Choose another member, or ask the owner of the "
                       "conversation for a new link; the one you followed names a member that was removed "
                       "from this project or never belonged to it."),
    };
    for (const QString &message : messages) {
        harness.model->team().setError(message);
        QCoreApplication::processEvents();
        // Waiting for the exact text keeps the second round from measuring the first message,
        // which may still be on display. The area is looked up on each try because it may not
        // exist yet.
        ASSERT_TRUE(test::spinUntil([&] {
            auto *area = window.findChild<TeamArea *>();
            return area && area->missingText() == message;
        }));
        auto *area = window.findChild<TeamArea *>();
        auto *label = area->findChild<QLabel *>(QStringLiteral("missingText"));
        ASSERT_TRUE(label);
        // Laid out as a person sees it once the window has settled.
        QCoreApplication::processEvents();
        const QRect box = label->contentsRect();
        // The height of 1 << 20 (1048576) leaves only the width as a limit, so the result is the
        // full wrapped height. A text needing 51 pixels in a box 40 high fails below; a single
        // word wider than the box fails the width check.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, box.width(), 1 << 20), int(label->alignment()) | Qt::TextWordWrap, message);
        EXPECT_LE(needed.width(), box.width()) << message.toStdString();
        EXPECT_LE(needed.height(), box.height()) << message.toStdString() << ": lines cut off";
        const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << message.toStdString();
        auto *retry = area->retryButton();
        ASSERT_TRUE(retry->isVisible());
        // QRect::bottom() is top + height - 1: a label at y 100, 40 high, ends at 139, so a button
        // starting right below it at 140 passes.
        EXPECT_GE(retry->mapTo(&window, QPoint(0, 0)).y(), inWindow.bottom()) << "Retry covers the message";
    }
}

} // namespace
} // namespace kelm
