// A long Markdown text: worked out on worker threads while its start shows as plain text, rows built only
// near what is visible, and a newer text superseding the one in flight.
#include "ui/markdown/team_markdown_view.h"

#include "markdown/team_markdown.h"
#include "platform/background_pool.h"
#include "platform/freed_memory.h"
#include "platform/sanitizers.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_layout.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <unistd.h>

#if KELM_ADDRESS_SANITIZER
// The sanitizer's allocator, which stands in for malloc's, counts what it holds (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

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

TEST(TeamMarkdownLongText, ShowsItsEndRenderedAtOnceThenRowsNearTheView) {
    const QString source = longText(QStringLiteral("Release"));
    ASSERT_GE(source.size(), TeamMarkdownView::longLength);
    TeamMarkdownView view(source);
    view.resize(600, 300);
    view.show();
    // Nothing waits for the worker: the end is there, rendered rather than as typed, with a height to lay
    // out.
    ASSERT_NE(view.preview(), nullptr);
    EXPECT_TRUE(source.endsWith(view.preview()->source()));
    EXPECT_EQ(shownBlocks(*view.preview()), expectedBlocks(view.preview()->source()));
    EXPECT_FALSE(view.preview()->shownRows().isEmpty());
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
    EXPECT_TRUE(other.endsWith(view.preview()->source()));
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

// The threads that work a text out run below the main thread, counted from where the process runs (the
// lowest priority caps it when started with `nice`). They are looked at while the work goes on: an idle
// worker may end before the last row is placed on a busy machine.
TEST(TeamMarkdownLongText, WorkersGiveWayToTheMainThread) {
    const int mainThread = threadNiceValues().value(getpid());
    constexpr int lowest = 19;
    // Nothing can run below a main thread started at the lowest priority: the run must not start there.
    ASSERT_LT(mainThread, lowest) << "the tests were started at the lowest priority (nice 19), where this "
                                     "test cannot tell workers that give way from ones that do not";
    const int below = std::min(mainThread + belowTheApplication, lowest);
    TeamMarkdownView view(longText(QStringLiteral("Nice"), 60));
    view.resize(600, 300);
    view.show();
    QSet<qint64> lowered;
    int mainSeen = mainThread;
    const auto look = [&] {
        const QMap<qint64, int> values = threadNiceValues();
        mainSeen = std::max(mainSeen, values.value(getpid(), mainThread));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key() != getpid() && it.value() >= below)
                lowered.insert(it.key());
    };
    ASSERT_TRUE(spinUntil(
        [&] {
            look();
            return !view.workPending();
        },
        workersDone))
        << "the text's layout never finished";
    look();
    // The main thread keeps its priority; the threads that worked the text out run below it.
    EXPECT_EQ(mainSeen, mainThread);
    EXPECT_GE(lowered.size(), 1);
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

// What the allocator holds for the program: allocated and not yet freed.
qint64 liveHeapBytes() {
#if KELM_ADDRESS_SANITIZER
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// The live heap as each return of freed memory began, and whether the layout threads were idle then.
std::atomic<qint64> heapAtLastReturn{-1};
std::atomic<bool> layoutIdleAtLastReturn{false};

void noteTheHeapAtEachReturn() {
    static const bool noted = [] {
        releaseOnEachReturn([] {
            layoutIdleAtLastReturn = workPool(WorkPool::TextLayout).activeThreadCount() == 0;
            heapAtLastReturn = liveHeapBytes();
        });
        return true;
    }();
    Q_UNUSED(noted);
}

// A view closed while its layout still waits for a thread: the layout runs after, and its result is freed on
// the worker. The memory goes back only once that is over, never before, when nothing would ask again.
TEST(TeamMarkdownLongText, AViewClosedWithItsLayoutWaitingGivesTheMemoryBackOnlyOnceTheLayoutIsFreed) {
    noteTheHeapAtEachReturn();
    const QString text = longText(QStringLiteral("Held"), 800);
    TeamMarkdownLayout::Request request;
    request.source = text;
    request.width = 600;
    request.style = TeamProseStyle{QFont(), QPalette()};
    // What laying out text keeps for good (fonts, shaping caches) is there before the count starts.
    static_cast<void>(TeamMarkdownLayout::run(request));
    ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnPending(); }, workersDone))
        << "a return asked for before the test never ran";
    const qint64 before = liveHeapBytes();
    // What a layout of the text holds until its result is freed: its rows and their heights.
    qint64 footprint = 0;
    {
        const TeamMarkdownLayout::Result result = TeamMarkdownLayout::run(request);
        footprint = liveHeapBytes() - before;
    }
    ASSERT_GT(footprint, 256 * 1024) << "a layout of the text holds less than a quarter of a megabyte";

    // Both layout threads busy: the view's job waits in the queue until the test lets it run.
    QThreadPool &layout = workPool(WorkPool::TextLayout);
    const int threads = layout.maxThreadCount();
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    auto letRun = qScopeGuard([&] { go->release(threads); });
    for (int n = 0; n < threads; ++n)
        static_cast<void>(runOn(WorkPool::TextLayout, [started, go] {
            started->release();
            go->acquire();
        }));
    ASSERT_TRUE(started->tryAcquire(threads, 10000)) << "the layout threads were never taken";
    auto view = std::make_unique<TeamMarkdownView>(text);
    view->resize(600, 300);
    view->show();
    const bool queued = view->workPending();
    const quint64 returnsBefore = freedMemoryReturns();
    view.reset();
    // The return its closing asked for comes due while the layout waits.
    const bool due = spinUntil([] { return !freedMemoryReturnAsked(); }, workersDone);
    const quint64 returnsWhileQueued = freedMemoryReturns();
    letRun.dismiss();
    go->release(threads);
    ASSERT_TRUE(queued) << "the view had no layout to hand to a thread";
    ASSERT_TRUE(due) << "the return the closing asked for never came due";
    EXPECT_EQ(returnsWhileQueued, returnsBefore)
        << "memory was given back while the closed view's layout still waited to run: what it then made and "
           "freed stays in the worker's heap";

    ASSERT_TRUE(spinUntil([&] { return layout.waitForDone(0); }, workersDone)) << "the layout never ended";
    // Letting go of the last hold asks for a return on the main thread, a moment after the job ends.
    ASSERT_TRUE(spinUntil([&] { return freedMemoryReturns() > returnsBefore && !freedMemoryReturnPending(); },
                          workersDone))
        << "no memory was given back after the closed view's layout ended";
    EXPECT_TRUE(layoutIdleAtLastReturn.load())
        << "the last return of memory ran while the closed view's layout was still to run: what the layout "
           "made and freed after it stays in the worker's heap";
    const qint64 left = heapAtLastReturn.load() - before;
    EXPECT_LT(left, footprint / 4) << "the last return began with " << left
                                   << " bytes more in use than before the "
                                   << "view (a laid-out view holds " << footprint
                                   << "): the layout's memory was still held when it was given back";
}

} // namespace
} // namespace kelm
