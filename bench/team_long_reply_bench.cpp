// The worst main-thread step while a 1 MB agent reply (headings, lists, tables, code, quotes, links)
// reaches a drawn transcript and while the transcript is resized, beside a QPlainTextEdit showing the
// same characters (the floor: its setPlainText and first paint, and its relayout on a resize).
//
// A step is what the event loop does in one go: the change itself (the reply shown, a resize) with the
// events it posts and a paint of the whole panel into an image, then every later frame until the work
// it left (documents built on worker threads, rows measured in slices) is done, each timed the same
// way. Time spent waiting for a worker is no frame. The figure is the longest single frame.
//
// Steps: the whole reply arriving in one update; the same reply streamed in 16 deltas into a fresh
// conversation; the window made narrower, then wider than before. The scenario runs a few times; each
// step's figure is its worst frame in the run where that was least, which discards pauses of the
// machine that hit one run only. Compare arrive_max_ms, stream_max_ms and resize_max_ms with the
// floor's arrive_floor_ms and resize_floor_ms; the ratios are given too.
#include "bench_main.h"
#include "idle_core.h"
#include "markdown_reply.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_transcript_view.h"
#include "team/model/team_model.h"
#include "ui/markdown/team_markdown_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>

#include <algorithm>
#include <functional>
#include <limits>

using namespace kelm;

namespace {

constexpr qsizetype replySize = 1'000'000;
constexpr int deltas = 16;
constexpr QSize panelSize(900, 700);
constexpr QSize narrower(640, 700);
constexpr QSize wider(1200, 760);
constexpr int runs = 3;

const QString &reply() {
    static const QString text = bench::markdownReply(replySize);
    return text;
}

TeamMessage message(qint64 seq, const QString &kind, const QString &text, const QString &status) {
    TeamMessage result;
    result.seq = seq;
    result.itemId = QStringLiteral("item-%1").arg(seq);
    result.kind = kind;
    result.label = kind == QLatin1String("userMessage") ? QStringLiteral("You") : QString();
    result.status = status;
    result.text = text;
    result.createdAt = QStringLiteral("2025-03-01T09:00:00.000Z");
    result.contentRevision = 1;
    result.readRevision = 1;
    return result;
}

TeamState conversation(const QString &id, const QString &replyText, bool complete, qint64 revision) {
    TeamState state;
    state.conversationId = id;
    state.status = complete ? QStringLiteral("ready") : QStringLiteral("working");
    state.messages.append(message(1, QStringLiteral("userMessage"),
                                  QStringLiteral("Please give me a very long reply."),
                                  QStringLiteral("completed")));
    TeamMessage answer = message(2, QStringLiteral("agentMessage"), replyText,
                                 complete ? QStringLiteral("completed") : QStringLiteral("inProgress"));
    answer.contentRevision = revision;
    state.messages.append(answer);
    return state;
}

double elapsedMs(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Times one step: the change and its first paint, then each later frame while work is left. A frame
// that finds nothing to do while a worker still runs waits outside the clock.
double step(QWidget &widget, const std::function<bool()> &pending, const std::function<void()> &work) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        if (image.size() != widget.size())
            image = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        widget.render(&painter);
    };
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    paint();
    double worst = elapsedMs(timer);
    QElapsedTimer overall;
    overall.start();
    while (pending() && overall.elapsed() < 60'000) {
        timer.start();
        const bool busy = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        paint();
        worst = std::max(worst, elapsedMs(timer));
        if (!busy)
            QThread::msleep(1);
    }
    return worst;
}

bool markdownPending(QWidget &root) {
    const QList<TeamMarkdownView *> views = root.findChildren<TeamMarkdownView *>();
    return std::any_of(views.begin(), views.end(),
                       [](TeamMarkdownView *view) { return view->workPending(); });
}

struct Figures {
    double arrive = std::numeric_limits<double>::max();
    double stream = std::numeric_limits<double>::max();
    double resize = std::numeric_limits<double>::max();
    double arriveFloor = std::numeric_limits<double>::max();
    double resizeFloor = std::numeric_limits<double>::max();
};

void transcriptRun(Figures &figures, int run) {
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    TeamModel team(std::make_shared<bench::IdleCore>());
    TeamTranscriptPanel panel(team, TeamLinkActions{});
    panel.applicationActive = [] { return false; };
    panel.resize(panelSize);
    // Painted only into the frame's image, never a second time into a window on screen.
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    const std::function<bool()> pending = [&] { return panel.workPending() || markdownPending(panel); };

    const TeamState whole = conversation(QStringLiteral("whole-%1").arg(run), reply(), true, 1);
    figures.arrive =
        std::min(figures.arrive, step(panel, pending, [&] { panel.showConversation(member, whole); }));

    double streamed = 0;
    const QString streamID = QStringLiteral("stream-%1").arg(run);
    for (int i = 1; i <= deltas; ++i) {
        const TeamState growing =
            conversation(streamID, reply().left(reply().size() * i / deltas), i == deltas, i);
        streamed = std::max(streamed, step(panel, pending, [&] { panel.showConversation(member, growing); }));
    }
    figures.stream = std::min(figures.stream, streamed);

    double resized = step(panel, pending, [&] { panel.resize(narrower); });
    resized = std::max(resized, step(panel, pending, [&] { panel.resize(wider); }));
    figures.resize = std::min(figures.resize, resized);
}

void plainTextRun(Figures &figures) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(panelSize);
    edit.setAttribute(Qt::WA_DontShowOnScreen);
    edit.show();
    const std::function<bool()> idle = [] { return false; };
    figures.arriveFloor =
        std::min(figures.arriveFloor, step(edit, idle, [&] { edit.setPlainText(reply()); }));
    double resized = step(edit, idle, [&] { edit.resize(narrower); });
    resized = std::max(resized, step(edit, idle, [&] { edit.resize(wider); }));
    figures.resizeFloor = std::min(figures.resizeFloor, resized);
}

void BM_LongReplyWorstFrame(benchmark::State &state) {
    for (auto _ : state) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            plainTextRun(figures);
            transcriptRun(figures, run);
        }
        state.counters["arrive_max_ms"] = figures.arrive;
        state.counters["stream_max_ms"] = figures.stream;
        state.counters["resize_max_ms"] = figures.resize;
        state.counters["arrive_floor_ms"] = figures.arriveFloor;
        state.counters["resize_floor_ms"] = figures.resizeFloor;
        state.counters["arrive_ratio"] = figures.arrive / figures.arriveFloor;
        state.counters["stream_ratio"] = figures.stream / figures.arriveFloor;
        state.counters["resize_ratio"] = figures.resize / figures.resizeFloor;
    }
}

} // namespace

BENCHMARK(BM_LongReplyWorstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
