// A long Markdown text: worked out on worker threads while its start shows as plain text, rows built only
// near what is visible, and a newer text superseding the one in flight.
#include "ui/markdown/team_markdown_view.h"

#include "markdown/team_markdown.h"
#include "platform/background_pool.h"
#include "platform/freed_memory.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_layout.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QSemaphore>
#include <QTextDocument>

#include <cmath>

#include <unistd.h>

namespace kelm {
namespace {

using test::spinUntil;

// Layouts run on workers below the application's priority: on a busy machine they are the first to wait,
// so a wait for them allows minutes, and ends as soon as they are done.
constexpr std::chrono::minutes workersDone{2};

QString longText(const QString &word, int sections = 40) {
    QString text = QStringLiteral("# %1 notes\n\n").arg(word);
    for (int n = 1; n <= sections; ++n)
        text += QStringLiteral("## %1 step %2\n\nThe **%1** job runs the `sign` step, see the "
                               "[notes](https://example.com/%2).\n\n"
                               "- read the plan\n- checked the bundle\n  1. the program\n\n"
                               "| File | Lines |\n|:--|--:|\n| src/main.cpp | %2 |\n| src/app.cpp | 240 |\n\n"
                               "```json\n{\"step\": %2}\n```\n\n> Ask before merging step %2.\n\n")
                    .arg(word)
                    .arg(n);
    return text;
}

QList<TeamMarkdownBlock> shownBlocks(const TeamMarkdownView &view) {
    QList<TeamMarkdownBlock> blocks;
    for (const TeamMarkdownRow &row : view.shownRows())
        blocks += row.blocks;
    return blocks;
}

QList<TeamMarkdownBlock> expectedBlocks(const QString &source) {
    QList<TeamMarkdownBlock> blocks;
    for (const TeamMarkdownRow &row : TeamMarkdownView::rows(TeamMarkdown::blocks(source)))
        blocks += row.blocks;
    return blocks;
}

// A quit during a long reply's layout waited for all of it, well over a second; the rows nobody will see
// are left unmeasured instead.
TEST(TeamMarkdownLongText, TheQuitStopsTheLayoutInFlight) {
    TeamMarkdownLayout::Request request;
    request.source = longText(QStringLiteral("Quit"), 600);
    request.width = 600;
    request.style = TeamProseStyle{QFont(), QPalette()};
    // Begun before the quit, as a reply's layout is when the quit comes: a job the quit drops before it
    // starts shows nothing of how a running one stops.
    QSemaphore started;
    QFuture<TeamMarkdownLayout::Result> job = runOn(WorkPool::TextLayout, [request, &started] {
        started.release();
        return TeamMarkdownLayout::run(request);
    });
    ASSERT_TRUE(started.tryAcquire(1, 10000)) << "the layout job never started";
    const QStringList left = finishBackgroundWork();
    EXPECT_TRUE(left.isEmpty()) << "the quit left " << left.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(job.isFinished()) << "the quit returned before the layout in flight had ended";
    ASSERT_FALSE(job.isCanceled()) << "the layout job that had started was dropped";
    const QList<int> heights = job.result().heights;
    EXPECT_TRUE(heights.contains(-1))
        << "all " << heights.size() << " rows were laid out after the quit had begun";
    EXPECT_FALSE(backgroundWorkEnding()) << "work started after the end of the quit's wait stops at once";
}

TEST(TeamMarkdownLongText, ShowsItsStartAsPlainTextAtOnceThenRowsNearTheView) {
    const QString source = longText(QStringLiteral("Release"));
    ASSERT_GE(source.size(), TeamMarkdownView::longLength);
    TeamMarkdownView view(source);
    view.resize(600, 300);
    view.show();
    // Nothing waits for the worker: the start is there as typed, with a height to lay out.
    ASSERT_NE(view.preview(), nullptr);
    EXPECT_TRUE(source.startsWith(view.preview()->text()));
    EXPECT_EQ(view.preview()->textFormat(), Qt::PlainText);
    EXPECT_GT(view.heightForWidth(600), 0);
    EXPECT_TRUE(view.shownRows().isEmpty());
    EXPECT_TRUE(view.workPending());
    EXPECT_TRUE(view.heightProvisional()) << "the preview's height stands in for the text's";

    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the text's layout never finished";
    EXPECT_EQ(view.preview(), nullptr);
    EXPECT_FALSE(view.heightProvisional());
    EXPECT_EQ(shownBlocks(view), expectedBlocks(source));
    const qsizetype rows = view.shownRows().size();
    ASSERT_GT(rows, 10);
    // Only what is near the 300 pixels in sight has widgets.
    EXPECT_NE(view.rowWidget(0), nullptr);
    EXPECT_EQ(view.rowWidget(int(rows) - 1), nullptr);
    const int tall = view.heightForWidth(600);
    EXPECT_GT(tall, 2000);

    // A narrower width is measured in the background and kept, as is the first.
    view.resize(250, 300);
    EXPECT_TRUE(view.heightProvisional()) << "heights counted at a width not measured yet";
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the layout at 250 pixels never finished";
    EXPECT_FALSE(view.heightProvisional());
    EXPECT_GT(view.heightForWidth(250), tall);
    EXPECT_EQ(view.heightForWidth(600), tall);
}

// The nice value of each of this process's threads, by thread id.
QMap<qint64, int> threadNiceValues() {
    QMap<qint64, int> values;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // a thread that ended meanwhile
        // After the command's closing parenthesis come the state (field 3) ... and the nice value (19).
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16)
            values.insert(task.toLongLong(), fields[16].toInt());
    }
    return values;
}

// Consecutive rows with widgets stand one below the other, the layout's spacing apart, and the view's
// height reaches below the last of them.
void expectRowsStacked(const TeamMarkdownView &view, int width) {
    const int spacing = view.layout()->spacing();
    const int rows = int(view.shownRows().size());
    int bottom = 0;
    int built = 0;
    for (int i = 0; i < rows; ++i) {
        const QWidget *row = view.rowWidget(i);
        if (!row)
            continue;
        ++built;
        EXPECT_EQ(row->width(), width) << "row " << i;
        bottom = std::max(bottom, row->geometry().bottom());
        if (const QWidget *next = i + 1 < rows ? view.rowWidget(i + 1) : nullptr) {
            EXPECT_EQ(next->y(), row->y() + row->height() + spacing) << "rows " << i << " and " << i + 1;
        }
    }
    EXPECT_GT(built, 1);
    EXPECT_GT(view.heightForWidth(width), bottom);
}

TEST(TeamMarkdownLongText, RowsStandOneBelowAnotherAsTheyAreMeasuredAtEachWidth) {
    TeamMarkdownView view(longText(QStringLiteral("Stacked"), 60));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the text's layout never finished";
    expectRowsStacked(view, 600);
    const int tall = view.heightForWidth(600);

    // Back at a width whose places were worked out before, the rows measured since then count.
    view.resize(260, 400);
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the layout back at 260 pixels never finished";
    expectRowsStacked(view, 260);
    // As tall as the same text only ever shown at that width.
    TeamMarkdownView narrow(view.source());
    narrow.resize(260, 400);
    narrow.show();
    ASSERT_TRUE(spinUntil([&] { return !narrow.workPending(); }, workersDone))
        << "the narrow copy's layout never finished";
    EXPECT_EQ(view.heightForWidth(260), narrow.heightForWidth(260));
    view.resize(600, 400);
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the layout back at 600 pixels never finished";
    expectRowsStacked(view, 600);
    EXPECT_EQ(view.heightForWidth(600), tall);
}

// Layouts ask a long text for its height at widths it never gets (a window's first pass, a minimum
// size), which measures the rows in sight there: each row is still drawn laid out at the view's width,
// whole, rather than as measured for a width it does not have.
TEST(TeamMarkdownLongText, RowsInSightAreDrawnAtTheViewsWidthAfterAHeightForAnother) {
    TeamMarkdownView view(longText(QStringLiteral("Probed"), 60));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the text's layout never finished";
    const int tall = view.heightForWidth(600);
    for (const int probe : {140, 900}) {
        SCOPED_TRACE(probe);
        EXPECT_NE(view.heightForWidth(probe), tall);
        ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
            << "the view never settled again";
        static_cast<void>(view.grab());
        int checked = 0;
        for (int i = 0; i < view.shownRows().size(); ++i) {
            // What is drawn: rows below the view's bottom are laid out as they come into sight.
            QWidget *row = view.rowWidget(i);
            if (!row || !row->isVisible() || !row->geometry().intersects(view.rect()))
                continue;
            QList<TeamSelectableProse *> proses = row->findChildren<TeamSelectableProse *>();
            if (auto *prose = qobject_cast<TeamSelectableProse *>(row))
                proses.append(prose);
            for (TeamSelectableProse *prose : std::as_const(proses)) {
                const QTextDocument *document = prose->textView()->document();
                EXPECT_EQ(document->textWidth(), prose->textView()->viewport()->width()) << "row " << i;
                EXPECT_EQ(int(std::ceil(document->size().height())), prose->height()) << "row " << i;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1);
        EXPECT_EQ(view.heightForWidth(600), tall);
    }
}

TEST(TeamMarkdownLongText, ThePreviewsHeightIsItsTextsAtEachWidth) {
    TeamMarkdownView view(longText(QStringLiteral("First")));
    view.resize(600, 300);
    view.show();
    ASSERT_NE(view.preview(), nullptr);
    const int first = view.heightForWidth(600);
    EXPECT_EQ(first, view.preview()->heightForWidth(600));
    EXPECT_EQ(view.preview()->height(), first);

    // Another text before any work is done: the preview and its heights are the new text's.
    const QString other = QStringLiteral("A short start.\n\n") + longText(QStringLiteral("Second"));
    view.setSource(other);
    ASSERT_NE(view.preview(), nullptr);
    EXPECT_TRUE(other.startsWith(view.preview()->text()));
    EXPECT_EQ(view.heightForWidth(600), view.preview()->heightForWidth(600));
    EXPECT_EQ(view.preview()->height(), view.heightForWidth(600));
    EXPECT_EQ(view.heightForWidth(420), view.preview()->heightForWidth(420));
    // Layouts ask at widths no one reads at too: those are answered, and taller than at a real width.
    EXPECT_GT(view.heightForWidth(20), view.heightForWidth(600));
    EXPECT_GT(view.heightForWidth(0), 0);
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the text's layout never finished";
    EXPECT_EQ(shownBlocks(view), expectedBlocks(other));
}

TEST(TeamMarkdownLongText, WorkersGiveWayToTheMainThread) {
    const int mainThread = threadNiceValues().value(getpid());
    TeamMarkdownView view(longText(QStringLiteral("Nice"), 60));
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the text's layout never finished";
    const QMap<qint64, int> values = threadNiceValues();
    // The main thread keeps its priority; the threads that worked the text out run below it.
    EXPECT_EQ(values.value(getpid()), mainThread);
    int lowered = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lowered += it.key() != getpid() && it.value() >= mainThread + belowTheApplication ? 1 : 0;
    EXPECT_GE(lowered, 1);
}

TEST(TeamMarkdownLongText, ANewerTextSupersedesTheOneInFlight) {
    const QString older = longText(QStringLiteral("Older"));
    const QString newer = longText(QStringLiteral("Newer"), 60);
    const QList<TeamMarkdownBlock> olderBlocks = expectedBlocks(older);
    const QList<TeamMarkdownBlock> newerBlocks = expectedBlocks(newer);
    TeamMarkdownView view(older);
    view.resize(600, 300);
    view.show();
    view.setSource(newer); // while the older one is still worked out
    EXPECT_EQ(view.source(), newer);
    bool sawNewer = false;
    bool olderAfterNewer = false;
    ASSERT_TRUE(spinUntil(
        [&] {
            const QList<TeamMarkdownBlock> shown = shownBlocks(view);
            sawNewer = sawNewer || shown == newerBlocks;
            olderAfterNewer = olderAfterNewer || (sawNewer && shown == olderBlocks);
            return !view.workPending();
        },
        workersDone))
        << "the newer text's layout never finished";
    EXPECT_TRUE(sawNewer);
    EXPECT_FALSE(olderAfterNewer);
    EXPECT_EQ(shownBlocks(view), newerBlocks);

    // A growing reply keeps the widgets of the rows that stay the same.
    QWidget *first = view.rowWidget(0);
    ASSERT_NE(first, nullptr);
    view.setSource(newer + QStringLiteral("\n\nOne more paragraph."));
    EXPECT_FALSE(view.heightProvisional()) << "a growing reply's height is its shown text's";
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the grown reply's layout never finished";
    EXPECT_EQ(view.rowWidget(0), first);
    EXPECT_EQ(view.shownRows().last().blocks.last().text, QStringLiteral("One more paragraph."));
}

TEST(TeamMarkdownLongText, AShortTextDropsTheLongWorkInFlight) {
    TeamMarkdownView view(longText(QStringLiteral("Long")));
    view.resize(600, 300);
    view.show();
    view.setSource(QStringLiteral("Short **reply**"));
    EXPECT_EQ(view.preview(), nullptr);
    ASSERT_EQ(view.shownRows().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, workersDone))
        << "the short text's rows never settled";
    ASSERT_EQ(view.shownRows().size(), 1);
    EXPECT_EQ(view.shownRows().first().blocks.first().text, QStringLiteral("Short reply"));
    EXPECT_NE(view.rowWidget(0), nullptr);
}

TEST(TeamMarkdownLongText, PiecesKeepTablesAndListItemsWhole) {
    const QString source =
        QStringLiteral("Intro paragraph.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n"
                       "- item one\n\n  its second paragraph\n- item two\n\nOutro.\n\n```sh\nls\n```\n");
    const QList<TeamMarkdownRow> rows = TeamMarkdownView::rows(TeamMarkdown::blocks(source));
    const QList<TeamMarkdownRow> pieces = TeamMarkdownLayout::pieces(rows, 1);
    QList<TeamMarkdownBlock> joined;
    for (const TeamMarkdownRow &piece : pieces) {
        joined += piece.blocks;
        // A piece never starts inside a table or a list item that began in the piece before.
        if (piece.kind != TeamMarkdownRow::Kind::Prose || &piece == &pieces.first())
            continue;
        const TeamMarkdownBlock &first = piece.blocks.first();
        const TeamMarkdownBlock &before = (&piece - 1)->blocks.last();
        EXPECT_FALSE(first.tableID() && first.tableID() == before.tableID()) << first.text.toStdString();
        EXPECT_FALSE(first.listItemID() && first.listItemID() == before.listItemID())
            << first.text.toStdString();
    }
    QList<TeamMarkdownBlock> expected;
    for (const TeamMarkdownRow &row : rows)
        expected += row.blocks;
    EXPECT_EQ(joined, expected);
    EXPECT_GT(pieces.size(), rows.size());
    EXPECT_EQ(pieces.last().kind, TeamMarkdownRow::Kind::Code);
}

// A long reply's view goes whenever its row scrolls far out of view (a newer reply growing below it) and
// with its conversation; the memory its text's parses and layouts left in the threads' heaps is given back
// to the system a moment later.
TEST(TeamMarkdownLongText, TheMemoryALongTextLeftIsGivenBackWhenItsViewGoes) {
    auto view = std::make_unique<TeamMarkdownView>(longText(QStringLiteral("Freed"), 100));
    view->resize(600, 300);
    view->show();
    ASSERT_TRUE(spinUntil([&] { return !view->workPending(); }, workersDone))
        << "the long text was never worked out";
    ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnPending(); }))
        << "the memory the layout left was never given back before the view went";
    const quint64 returnsBefore = freedMemoryReturns();
    view.reset();
    EXPECT_TRUE(spinUntil([&] { return freedMemoryReturns() > returnsBefore; }))
        << "the memory a long text left behind was not given back once its view went";
}

} // namespace
} // namespace kelm
