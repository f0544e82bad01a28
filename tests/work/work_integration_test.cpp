// The Work screen over AppModel and the stand-in core, on the data folder of the core's work fixture.
#include "core/core_client.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"
#include "work/work_board.h"
#include "work/work_view.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

TEST(WorkIntegrationTest, ShowsTheFixturesWorkFromTheRealCore) {
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    QTemporaryDir data, config;
    QProcess writer;
    // The script fills the data folder and must have ended before the client below opens the same
    // folder. A failed script stops the test with its error output, rather than leaving the later
    // lists to fail without a cause.
    writer.start(node, {localCorePath("test-support/work.cjs"), data.path()});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    // Settings live in a second temporary folder, so the view starts without stored choices and
    // leaves none behind on the machine.
    Defaults defaults(config.filePath("defaults.json"));
    auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("normal");
    AppModel app(client, nullptr, settings);
    // The view is made before the app starts; that is what allows the loading state to be seen
    // below.
    WorkView view(app, std::nullopt, std::nullopt, false);
    view.resize(1200, 800);
    EXPECT_EQ(view.content(), WorkView::Content::Loading);

    await(app.start());
    ASSERT_EQ(app.errorMessage(), std::nullopt) << app.errorMessage()->toStdString();
    // The start having finished without an error is not taken to mean that the work is there, so
    // its arrival is awaited separately before the content is checked.
    ASSERT_TRUE(spinUntil([&] { return app.workLoaded(); }));
    ASSERT_EQ(view.content(), WorkView::Content::List);

    // Headers and attention counts as the list shows them.
    QStringList headers;
    const WorkListModel &rows = *view.listModel();
    for (int i = 0; i < rows.rowCount(); ++i) {
        const WorkListRow &row = rows.row(i);
        // Each header becomes one line of text, so a single comparison covers order, titles and
        // counts. Task rows fall to the default and are left out. "Backlog 2 (1)" stands for two
        // tasks, one of them needing attention.
        switch (row.kind) {
        case WorkListRow::Kind::QueuedHeader:
            headers.append("Queued sessions");
            break;
        case WorkListRow::Kind::GroupHeader:
            headers.append("group " + row.title);
            break;
        case WorkListRow::Kind::ProjectHeader:
            headers.append(row.title + " " + WorkListRow::taskCountText(row.count));
            break;
        case WorkListRow::Kind::CollectionHeader:
            headers.append(QStringLiteral("%1 %2 (%3)").arg(row.title).arg(row.count).arg(row.attention));
            break;
        case WorkListRow::Kind::Queued:
            headers.append("queued " + row.queued->state);
            break;
        default:
            break;
        }
    }
    // The counts agree between levels: Website's 4 tasks are Backlog's 2 plus Review board's 2,
    // and Mobile's 3 are all in Ideas.
    EXPECT_EQ(headers, QStringList({"Queued sessions", "queued attention", "queued stopped", "queued queued",
                                    "group Clients", "Website 4 tasks", "Backlog 2 (1)", "Review board 2 (2)",
                                    "Mobile 3 tasks", "Ideas 3 (2)", "group Ungrouped", "Docs 1 task",
                                    "Guides 1 (1)"}));

    // Switched on before the board is read, because the done and cancelled lanes are expected to
    // hold tasks.
    view.setShowCompleted(true);
    view.setShowCancelled(true);
    view.setWorkLayout("board");
    ASSERT_EQ(view.content(), WorkView::Content::Board);
    // Reads a lane from top to bottom, so the comparisons below check the order of the cards as
    // well as which lane they are in.
    const auto titles = [&](WorkBoardLane lane) {
        QStringList result;
        const WorkListModel *model = view.board()->laneModel(lane);
        for (int i = 0; i < model->rowCount(); ++i)
            result.append(model->row(i).content().title);
        return result;
    };
    EXPECT_EQ(titles(WorkBoardLane::ready), QStringList({"Dark mode", "Glossary", "Offline mode"}));
    EXPECT_EQ(titles(WorkBoardLane::progress), QStringList({"Build the pricing page", "App store listing"}));
    EXPECT_EQ(
        titles(WorkBoardLane::attention),
        QStringList({"Review the onboarding emails", "Design review of the landing page", "Migrate the blog",
                     "Fix the broken links", "Push notifications", "Install guide"}));
    EXPECT_EQ(titles(WorkBoardLane::done), QStringList({"API reference", "Retire the old theme"}));
    EXPECT_EQ(titles(WorkBoardLane::cancelled), QStringList({"Translate the docs"}));
    // The lane's label has to match the six titles just listed.
    EXPECT_EQ(view.board()->laneCountText(WorkBoardLane::attention), "6");

    // Three of the six cards stay, in the same order as before. "Fix the broken links" does not
    // have the word in its title, so it shows that the search looks at more than titles.
    view.setSearch("review");
    EXPECT_EQ(titles(WorkBoardLane::attention),
              QStringList({"Review the onboarding emails", "Design review of the landing page",
                           "Fix the broken links"}))
        << "by title, by the Review board collection and by the queued status text";

    app.stop();
}

} // namespace
