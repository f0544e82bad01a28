// Main-thread time for the recorder to take one "transcript" message of 200,000 characters (emoji with
// skin tones and joiners, letters with combining marks) from its page and keep its first 90,000
// user-perceived characters: BM_RecorderTakesTranscript. The floor, BM_BareGraphemeWalk, walks the same
// text's grapheme boundaries with QTextBoundaryFinder and nothing else.
#include "bench_main.h"
#include "core/core_calling.h"
#include "dictation/dictation_page.h"
#include "dictation/team_dictation.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QVariantMap>

using namespace kelm;

namespace {

QString transcriptText() {
    // Several pieces take more UTF-16 units than they show characters: the thumb with its skin
    // tone is four units but one grapheme.
    const QString pieces[] = {
        QString::fromUtf8("Please review the roadmap "),
        QString::fromUtf8("👍🏽 "),
        QString::fromUtf8("e\u0301te\u0301 "),
        QString::fromUtf8("👩🏾‍💻 "),
        QString::fromUtf8("naïve café "),
        QString::fromUtf8("🇩🇪 "),
    };
    QString text;
    for (int i = 0; text.size() < 200000; ++i)
        text += pieces[i % 6];
    // The loop can overshoot by part of a piece. Both limits count UTF-16 units, not graphemes, so
    // the cut may fall inside a cluster.
    return text.left(200000);
}

class IdleCore : public CoreCalling {
public:
    QCoro::Task<QByteArray> call(QString, QJsonObject) override { co_return QByteArray("{}"); }
};

// Stands in for the web page: its calls complete at once with an invalid QVariant, and post() is
// how the benchmark feeds it messages.
class SilentPage : public DictationPage {
public:
    void load(const QString &) override {}
    void start() override {}
    QCoro::Task<QVariant> answer(const QString &) override { return nothing(); }
    QCoro::Task<QVariant> mute() override { return nothing(); }
    QCoro::Task<QVariant> whenConnected() override { return nothing(); }
    QCoro::Task<QVariant> finish() override { return nothing(); }
    // Deletion waits for the event loop, so a caller can still finish using the page; pointers to
    // it must not be kept beyond that.
    void stop() override { deleteLater(); }
    void post(const QVariantMap &body) { emit message(body); }

private:
    static QCoro::Task<QVariant> nothing() { co_return QVariant(); }
};

class Host : public TeamDictationHost {
public:
    void recoverDictation(const QString &, const TeamConversationTarget &, const QString &) override {}
    QCoro::Task<void> finishDictation(bool) override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
};

void BM_RecorderTakesTranscript(benchmark::State &state) {
    const QVariantMap message{{QStringLiteral("type"), QStringLiteral("transcript")},
                              {QStringLiteral("text"), transcriptText()}};
    TeamDictation recorder(std::make_shared<IdleCore>());
    recorder.setMediaPreparation([]() -> QCoro::Task<QString> { co_return QString(); }, std::nullopt);
    recorder.setPageFactory([]() -> DictationPage * { return new SilentPage; });
    Host host;
    TeamConversationTarget target;
    target.key = {QStringLiteral("m1"), QStringLiteral("c1")};
    recorder.begin(&host, target, nullptr, {});
    // The page may not exist yet when begin() returns, so events are processed until the factory's
    // page appears. This happens before timing starts.
    while (!recorder.page())
        QCoreApplication::processEvents();
    // The cast holds because the factory above makes nothing but SilentPage.
    auto *page = static_cast<SilentPage *>(recorder.page());
    for (auto _ : state) {
        // The transcript is read on the next line without running the event loop, so the timing
        // covers only what the recorder does inside this emit.
        page->post(message);
        benchmark::DoNotOptimize(recorder.transcript().constData());
    }
    // Counts UTF-16 units, so with emoji in the text it is larger than the number of
    // user-perceived characters kept.
    state.counters["kept"] = double(recorder.transcript().size());
    // host is declared after recorder and so destroyed first; cancelling here ends the dictation
    // while its host still exists.
    recorder.cancel();
}
BENCHMARK(BM_RecorderTakesTranscript)->Unit(benchmark::kMicrosecond);

void BM_BareGraphemeWalk(benchmark::State &state) {
    const QString text = transcriptText();
    for (auto _ : state) {
        // Built anew in each iteration, because a finished finder stays at the end and because
        // building it includes analysing the text.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype count = 0;
        // The start is not counted but the end is, so count equals the number of graphemes: "ab"
        // gives 1, 2, then -1, a count of 2. The walk covers the whole text, not just the part the
        // recorder keeps.
        while (finder.toNextBoundary() >= 0)
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_BareGraphemeWalk)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
