// The one main() of the benchmarks: the Qt application a benchmark needs alive while it runs, then
// Google Benchmark over the command line.
#pragma once

#include "core/huge_pages.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace kelm::bench {

inline int runBenchmarks(int &argc, char **argv) {
    keepLargeListsInHeap(); // as the application's main() does; once
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Models and rules: no widgets, so no display either.
inline int runCoreBenchmarks(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Widgets draw off screen unless a platform is chosen. beforeRuns does once-per-process work that no
// figure should include.
inline int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &beforeRuns = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepLargeListsInHeap(); // before anything is allocated, as in the application
    QApplication app(argc, argv);
    if (beforeRuns)
        beforeRuns();
    return runBenchmarks(argc, argv);
}

} // namespace kelm::bench
