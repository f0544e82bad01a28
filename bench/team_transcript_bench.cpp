// Main-thread frame times of the drawn transcript over a 5,000-message conversation (Markdown replies,
// activity runs and pending cards): open at the end, page up to the top, then append 100 replies one by
// one while following. A step's frame is the update, the events it posted and a paint of the whole
// panel into an image; the work it leaves (rows worked out on a worker thread and then shown, rows built
// ahead, far rows given up) runs as further frames, each timed the same way, before the next step. Beside it,
// the floor: a bare QListView over the same rows' plain text doing the same steps.
//
// The scenario runs a few times on cold caches. A step's figure is its worst frame in the run where
// that was least, which discards pauses of the machine (a virtual one stalls for tens of milliseconds
// now and then) that hit one run only; raw_max_ms keeps the worst frame seen at all. Compare max_ms and
// p99_ms of BM_TranscriptFrames with those of BM_PlainListFrames.
#include "bench_main.h"
#include "idle_core.h"
#include "model/team_chat_row.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_transcript_view.h"
#include "team/model/team_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <functional>
#include <limits>

using namespace kelm;

namespace {

constexpr int messageCount = 5000;
constexpr int appended = 100;
constexpr QSize panelSize(900, 700);
constexpr int runs = 3;

TeamMessage message(qint64 seq) {
    TeamMessage result;
    result.seq = seq;
    result.itemId = QStringLiteral("item-%1").arg(seq);
    result.status = QStringLiteral("completed");
    result.createdAt = QStringLiteral("2025-03-01T09:00:00.000Z");
    result.contentRevision = 1;
    result.readRevision = 1;
    switch (seq % 4) {
    case 0:
        result.kind = QStringLiteral("userMessage");
        result.label = QStringLiteral("You");
        result.text = QStringLiteral("Could you look at item %1 and tell me what blocks it?").arg(seq);
        break;
    case 1:
    case 2:
        result.kind = QStringLiteral("commandExecution");
        result.label = QStringLiteral("rg --files src/%1").arg(seq);
        result.text = QStringLiteral("src/a.cpp\nsrc/b.cpp");
        break;
    default:
        result.kind = QStringLiteral("agentMessage");
        result.text =
            QStringLiteral("I looked into **item %1**.\n\n- I read the plan.\n- Nothing blocks the work, "
                           "and the tests pass on this computer.\n\n```sh\nctest -R item_%1\n```\n\n"
                           "I will keep the Work progress current.")
                .arg(seq);
        break;
    }
    return result;
}

TeamState conversation(int count, int run) {
    TeamState state;
    state.conversationId = QStringLiteral("c%1").arg(run);
    state.status = QStringLiteral("ready");
    for (int seq = 1; seq <= count; ++seq)
        state.messages.append(message(seq));
    for (int i = 0; i < 2; ++i) {
        TeamApproval approval;
        approval.id = QStringLiteral("a%1").arg(i);
        approval.kind = QStringLiteral("question");
        approval.title = QStringLiteral("Which way should I go?");
        approval.questions = {
            TeamQuestion{QStringLiteral("q"), QStringLiteral("Fix or test first?"), std::nullopt,
                         QList<TeamQuestionOption>{{QStringLiteral("Fix"), std::nullopt},
                                                   {QStringLiteral("Test"), std::nullopt}}}};
        state.approvals.append(approval);
    }
    return state;
}

QString plainText(const TeamMessage &message) {
    return message.label + QStringLiteral(": ") + message.text;
}

// The worst frame of each step of one run.
struct Run {
    std::vector<double> steps;
    size_t pagingStart = 0;
    size_t appendStart = 0;
    double rawMax = 0;
};

double elapsedMs(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void paint(QWidget &widget, QImage &image) {
    QPainter painter(&image);
    widget.render(&painter);
}

// One step: its frame, the events it posted delivered as the event loop would before painting, then
// the idle frames it leaves behind.
template <class Step>
void step(Run &run, QWidget &widget, QImage &image, const std::function<bool()> &idlePending, Step &&work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    paint(widget, image);
    double worst = elapsedMs(timer);
    for (int slice = 0; slice < 10000 && idlePending(); ++slice) {
        timer.start();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        paint(widget, image);
        worst = std::max(worst, elapsedMs(timer));
    }
    run.steps.push_back(worst);
    run.rawMax = std::max(run.rawMax, worst);
}

void report(benchmark::State &state, const std::vector<Run> &all) {
    size_t count = all.front().steps.size();
    for (const Run &run : all)
        count = std::min(count, run.steps.size());
    std::vector<double> steps(count, std::numeric_limits<double>::max());
    double rawMax = 0;
    for (const Run &run : all) {
        for (size_t i = 0; i < count; ++i)
            steps[i] = std::min(steps[i], run.steps[i]);
        rawMax = std::max(rawMax, run.rawMax);
    }
    const Run &first = all.front();
    const auto worst = [&](size_t from, size_t to) {
        to = std::min(to, count);
        return from >= to ? 0.0
                          : *std::max_element(steps.begin() + static_cast<long>(from),
                                              steps.begin() + static_cast<long>(to));
    };
    state.counters["open_ms"] = steps.front();
    state.counters["page_max_ms"] = worst(first.pagingStart, first.appendStart);
    state.counters["append_max_ms"] = worst(first.appendStart, count);
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    state.counters["steps"] = static_cast<double>(count);
    state.counters["max_ms"] = sorted.back();
    state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    state.counters["raw_max_ms"] = rawMax;
}

void BM_TranscriptFrames(benchmark::State &state) {
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    for (auto _ : state) {
        std::vector<Run> all;
        for (int r = 0; r < runs; ++r) {
            const TeamState full = conversation(messageCount, r);
            TeamModel team(std::make_shared<bench::IdleCore>());
            TeamTranscriptPanel panel(team, TeamLinkActions{});
            panel.applicationActive = [] { return false; };
            panel.resize(panelSize);
            // Painted only into the frame's image, never a second time into a window on screen.
            panel.setAttribute(Qt::WA_DontShowOnScreen);
            panel.show();
            QImage image(panelSize, QImage::Format_ARGB32_Premultiplied);
            const std::function<bool()> pending = [&] { return panel.workPending(); };
            Run run;
            step(run, panel, image, pending, [&] { panel.showConversation(member, full); });
            QScrollBar *bar = panel.view()->verticalScrollBar();
            run.pagingStart = run.steps.size();
            while (bar->value() > 0)
                step(run, panel, image, pending, [&] { bar->setValue(bar->value() - bar->pageStep()); });
            run.appendStart = run.steps.size();
            step(run, panel, image, pending, [&] { panel.jumpToLatest(); });
            TeamState growing = full;
            for (int i = 1; i <= appended; ++i) {
                // The next snapshot is made before the frame, as the model's decoding would.
                growing.messages.append(message(messageCount + 4 * i - 1));
                step(run, panel, image, pending, [&] { panel.showConversation(member, growing); });
            }
            all.push_back(std::move(run));
        }
        report(state, all);
    }
}

void BM_PlainListFrames(benchmark::State &state) {
    const std::function<bool()> pending = [] { return false; };
    for (auto _ : state) {
        std::vector<Run> all;
        for (int r = 0; r < runs; ++r) {
            const TeamState full = conversation(messageCount, r);
            QStringListModel model;
            QListView view;
            view.setWordWrap(true);
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view.setUniformItemSizes(false);
            view.resize(panelSize);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            QImage image(panelSize, QImage::Format_ARGB32_Premultiplied);
            Run run;
            step(run, view, image, pending, [&] {
                QStringList rows;
                for (const TeamChatRow &row : TeamChatRow::rows(full.messages))
                    rows.append(row.messages.isEmpty() ? QString() : plainText(row.messages.first()));
                model.setStringList(rows);
                view.setModel(&model);
                view.scrollToBottom();
            });
            QScrollBar *bar = view.verticalScrollBar();
            run.pagingStart = run.steps.size();
            while (bar->value() > 0)
                step(run, view, image, pending, [&] { bar->setValue(bar->value() - bar->pageStep()); });
            run.appendStart = run.steps.size();
            step(run, view, image, pending, [&] { view.scrollToBottom(); });
            for (int i = 1; i <= appended; ++i)
                step(run, view, image, pending, [&] {
                    const int row = model.rowCount();
                    model.insertRows(row, 1);
                    model.setData(model.index(row), plainText(message(messageCount + 4 * i - 1)));
                    view.scrollToBottom();
                });
            all.push_back(std::move(run));
        }
        report(state, all);
    }
}

} // namespace

BENCHMARK(BM_TranscriptFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
