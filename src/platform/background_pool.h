#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

class QThreadPool;

namespace kelm {

// The pool for the application's own work off the main thread. Never QThreadPool::globalInstance(): Qt's
// raster engine splits large fills across that pool and waits for them on the main thread, so a long job
// of ours there (decoding a snapshot, indexing its entries) held up every paint until it ended, the whole
// time on a machine of one core.
QThreadPool &backgroundPool();

// Threads that run below the normal priority, for work that only gets ahead of a later need; a job lowers
// the thread it runs on only when that is one of them.
QThreadPool &aheadOfNeedPool();
void lowerThisThreadsPriority();

// Drops the jobs not yet started and waits for the running ones: called while the application object still
// lives, since a job laying out text uses its fonts, and the pools themselves end only after it is gone.
// Meanwhile backgroundWorkEnding() is true, so a long job whose result nobody will read can stop early.
void finishBackgroundWork();
bool backgroundWorkEnding();
// A pool of its own that a layer above keeps (never the global one) is finished with the rest.
void finishWithBackgroundWork(QThreadPool &pool);

// Runs `job` ahead of a later need (an index for the first edit after a snapshot, say) at a lower priority:
// on a machine of one or two cores it takes the processor mostly when nothing a person waits for (the
// snapshot's first paint) wants it, and, unlike an idle-only thread, it is never starved for good.
template <typename Job> auto runAheadOfNeed(Job job) {
    return QtConcurrent::run(&aheadOfNeedPool(), [job = std::move(job)]() mutable {
        lowerThisThreadsPriority();
        return job();
    });
}

} // namespace kelm
