// The releases screen's search: 5,000 builds of 10 tasks each, filtered by a two-word search and grouped by
// version, as each keystroke does once the load has folded every build's text. The floor, timed in the same
// run: a plain case-insensitive QString::contains of both words over the same unfolded texts. Report the
// filter's time, the floor's and their ratio; BM_ReleasesLoad times the one fold of a load.
#include "bench_main.h"
#include "model/release_catalog.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace kelm;

namespace {

constexpr int kBuilds = 5000;
constexpr int kTasks = 10;
const QString kSearch = QStringLiteral("login résumé");

// A vocabulary wide enough that a two-word search finds a minority of the builds.
QStringList vocabulary() {
    QStringList words{QStringLiteral("login"),  QStringLiteral("Café"),       QStringLiteral("export"),
                      QStringLiteral("crash"),  QStringLiteral("Résumé"),     QStringLiteral("pricing"),
                      QStringLiteral("search"), QStringLiteral("onboarding"), QStringLiteral("flaky"),
                      QStringLiteral("billing")};
    for (int i = 0; i < 50; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    return words;
}

QList<ReleaseBuild> makeBuilds() {
    const QStringList words = vocabulary();
    quint32 seed = 12345;
    const auto next = [&seed, &words]() -> const QString & {
        seed = seed * 1103515245u + 12345u;
        return words.at(qsizetype((seed >> 8) % quint32(words.size())));
    };
    QList<ReleaseBuild> builds;
    builds.reserve(kBuilds);
    for (int b = 0; b < kBuilds; ++b) {
        ReleaseBuild build;
        build.id = QStringLiteral("B%1").arg(b);
        build.projectId = QStringLiteral("P");
        build.version = QStringLiteral("%1.%2").arg(b / 100).arg(b % 10);
        build.buildNumber = QString::number(1000 + b);
        build.title = QStringLiteral("Build of %1 and %2").arg(next(), next());
        build.channel = QStringLiteral("testing");
        build.status = QStringLiteral("available");
        build.date = QStringLiteral("2025-03-14");
        build.sourceRevision = QStringLiteral("%1").arg(b * 7919, 8, 16, QLatin1Char('0'));
        build.internalNotes =
            QStringLiteral("Internal notes for build %1: %2 went out to testers.").arg(b).arg(next());
        for (int t = 0; t < kTasks; ++t) {
            ReleaseTaskLink task;
            task.entryId = QStringLiteral("E%1-%2").arg(b).arg(t);
            task.title = QStringLiteral("%1 the %2 flow").arg(next(), next());
            task.collectionName = QStringLiteral("Collection %1").arg(t % 4);
            task.summary = QStringLiteral("Changed %1 so that it works again").arg(next());
            task.inclusion = t % 3 == 0 ? QStringLiteral("planned") : QStringLiteral("included");
            task.changeType = QStringLiteral("changed");
            build.tasks.append(task);
        }
        builds.append(build);
    }
    return builds;
}

const QList<ReleaseBuild> &builds() {
    static const QList<ReleaseBuild> made = makeBuilds();
    return made;
}

void BM_ReleasesFilter(benchmark::State &state) {
    const ReleaseCatalog catalog(builds());
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<qsizetype> visible = catalog.visible(kSearch, QString());
        const QList<ReleaseVersionGroup> groups = catalog.grouped(visible);
        shown = visible.size();
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["visible"] = double(shown);
}
BENCHMARK(BM_ReleasesFilter)->Unit(benchmark::kMillisecond);

// The floor: each build's searchable text as it stands, both words by case-insensitive contains.
void BM_ReleasesFilterFloor(benchmark::State &state) {
    QStringList texts;
    for (const ReleaseBuild &build : builds())
        texts.append(ReleaseCatalog::searchableText(build));
    const QStringList words = kSearch.split(QLatin1Char(' '));
    qsizetype shown = 0;
    for (auto _ : state) {
        QList<qsizetype> visible;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            bool all = true;
            for (const QString &word : words) {
                if (!texts.at(i).contains(word, Qt::CaseInsensitive)) {
                    all = false;
                    break;
                }
            }
            if (all)
                visible.append(i);
        }
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(shown);
}
BENCHMARK(BM_ReleasesFilterFloor)->Unit(benchmark::kMillisecond);

void BM_ReleasesLoad(benchmark::State &state) {
    for (auto _ : state) {
        const ReleaseCatalog catalog(builds());
        benchmark::DoNotOptimize(catalog.collectionChoices().size());
    }
}
BENCHMARK(BM_ReleasesLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runCoreBenchmarks(argc, argv);
}
