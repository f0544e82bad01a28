// Main-thread frame times of the drawn transcript over a 5,000-message conversation (Markdown replies,
// activity runs and pending cards): open at the end, page up to the top, then append 100 replies one by
// one while following. Each frame is the update, the layout and a paint of the whole panel into an
// image. Beside it, the floor: a bare QListView over the same rows' plain text doing the same steps.
// Compare the counters max_ms and p99_ms of BM_TranscriptFrames with those of BM_PlainListFrames.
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

using namespace kelm;

namespace {

constexpr int messageCount = 5000;
constexpr int appended = 100;
constexpr QSize panelSize(900, 700);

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

TeamState conversation(int count) {
    TeamState state;
    state.conversationId = QStringLiteral("c1");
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

struct Frames {
    std::vector<double> ms;
    size_t pagingStart = 0;
    size_t appendStart = 0;
    static double worst(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
        return from == to ? 0 : *std::max_element(from, to);
    }
    void report(benchmark::State &state) {
        state.counters["open_ms"] = ms.front();
        state.counters["page_max_ms"] =
            worst(ms.begin() + static_cast<long>(pagingStart), ms.begin() + static_cast<long>(appendStart));
        state.counters["append_max_ms"] = worst(ms.begin() + static_cast<long>(appendStart), ms.end());
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters["frames"] = static_cast<double>(sorted.size());
        state.counters["max_ms"] = sorted.back();
        state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    }
};

// One frame: the step, the layout it queued, and a paint of the whole widget.
template <class Step> void frame(Frames &frames, QWidget &widget, QImage &image, Step &&step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&image);
    widget.render(&painter);
    painter.end();
    frames.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
}

void BM_TranscriptFrames(benchmark::State &state) {
    const TeamState full = conversation(messageCount);
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    for (auto _ : state) {
        TeamModel team(std::make_shared<bench::IdleCore>());
        TeamTranscriptPanel panel(team, TeamLinkActions{});
        panel.applicationActive = [] { return false; };
        panel.resize(panelSize);
        panel.show();
        QImage image(panelSize, QImage::Format_ARGB32_Premultiplied);
        Frames frames;
        frame(frames, panel, image, [&] { panel.showConversation(member, full); });
        QScrollBar *bar = panel.view()->verticalScrollBar();
        frames.pagingStart = frames.ms.size();
        while (bar->value() > 0)
            frame(frames, panel, image, [&] { bar->setValue(bar->value() - bar->pageStep()); });
        panel.jumpToLatest();
        frames.appendStart = frames.ms.size();
        TeamState growing = full;
        for (int i = 1; i <= appended; ++i)
            frame(frames, panel, image, [&] {
                growing.messages.append(message(messageCount + 4 * i - 1));
                panel.showConversation(member, growing);
            });
        frames.report(state);
    }
}

void BM_PlainListFrames(benchmark::State &state) {
    const TeamState full = conversation(messageCount);
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.setWordWrap(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setUniformItemSizes(false);
        view.resize(panelSize);
        view.show();
        QImage image(panelSize, QImage::Format_ARGB32_Premultiplied);
        Frames frames;
        frame(frames, view, image, [&] {
            QStringList rows;
            for (const TeamChatRow &row : TeamChatRow::rows(full.messages))
                rows.append(row.messages.isEmpty() ? QString() : plainText(row.messages.first()));
            model.setStringList(rows);
            view.setModel(&model);
            view.scrollToBottom();
        });
        QScrollBar *bar = view.verticalScrollBar();
        frames.pagingStart = frames.ms.size();
        while (bar->value() > 0)
            frame(frames, view, image, [&] { bar->setValue(bar->value() - bar->pageStep()); });
        frames.appendStart = frames.ms.size();
        for (int i = 1; i <= appended; ++i)
            frame(frames, view, image, [&] {
                const int row = model.rowCount();
                model.insertRows(row, 1);
                model.setData(model.index(row), plainText(message(messageCount + 4 * i - 1)));
                view.scrollToBottom();
            });
        frames.report(state);
    }
}

} // namespace

BENCHMARK(BM_TranscriptFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
