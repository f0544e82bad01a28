#pragma once

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <functional>
#include <utility>

class QThreadPool;

namespace kelm {

// Every pool of the application's own work off the main thread: which pool a job runs on, how much of a
// shared core it takes and how it ends at the quit are decided here and nowhere else. Never
// QThreadPool::globalInstance(): Qt's raster engine splits large fills across that pool and waits for them
// on the main thread, so a long job of ours there (decoding a snapshot, indexing its entries) held up every
// paint until it ended, the whole time on a machine of one core.
enum class WorkPool {
    Background,  // work a person waits for, at the application's own priority
    AheadOfNeed, // work that only gets ahead of a later need (an index for the first edit, say)
    TextLayout,  // laying out long texts, which a frame must never wait behind
    SideBySide,  // the parts of one job that other threads take over (see sideBySide())
};
inline constexpr WorkPool allWorkPools[] = {WorkPool::Background, WorkPool::AheadOfNeed, WorkPool::TextLayout,
                                            WorkPool::SideBySide};

QThreadPool &workPool(WorkPool which);
// "text layout": how the quit names a pool it left work on.
const char *workPoolName(WorkPool which);
// Whether a pool's jobs run below the application; if so, by this much niceness more than the application
// has, counted from where it runs (started with `nice`, a fixed value would put them above it).
bool runsBelowTheApplication(WorkPool which);
constexpr int belowTheApplication = 10;

QThreadPool &backgroundPool();  // workPool(WorkPool::Background)
QThreadPool &aheadOfNeedPool(); // workPool(WorkPool::AheadOfNeed)

// Lowers the calling thread below the application when it is a thread of a pool that runs there; any other
// thread (the main one, or a waiter that runs a queued job itself) is left as it is.
void lowerThisThreadsPriority();

// Runs `job` on `where` at that pool's priority. A pool below the application is reached only this way, so
// none of its jobs runs at the application's priority: on a machine of one or two cores they take the
// processor mostly when nothing a person waits for wants it and, unlike idle-only threads, are never
// starved for good.
template <typename Job> auto runOn(WorkPool where, Job job) {
    return QtConcurrent::run(&workPool(where), [job = std::move(job)]() mutable {
        lowerThisThreadsPriority();
        return job();
    });
}

template <typename Job> auto runAheadOfNeed(Job job) {
    return runOn(WorkPool::AheadOfNeed, std::move(job));
}

// Runs each(0) .. each(count - 1), the calling thread and free threads of the SideBySide pool side by side,
// and returns once all have run. The caller waits only for parts another thread has begun: a part that is
// still queued when the caller runs out of parts of its own it takes over itself, so the quit dropping the
// queued work can never leave it waiting.
void sideBySide(qsizetype count, const std::function<void(qsizetype)> &each);

// Drops the jobs not yet started and waits up to `bound` for the running ones: called while the application
// object still lives, since a job laying out text uses its fonts. Meanwhile backgroundWorkEnding() is true,
// so a long job whose result nobody will read can stop early. Returns the pools that still had work running
// when the bound ran out ("text layout: 1 job"); empty when all ended. `cleared` runs once nothing queued is
// left, before the wait (a test holds its work there).
QStringList finishBackgroundWork(std::chrono::milliseconds bound = std::chrono::seconds(5),
                                 const std::function<void()> &cleared = {});
bool backgroundWorkEnding();

} // namespace kelm
