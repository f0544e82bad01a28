// Which pool a job runs on decides what it can hold up: the main thread's paints wait for Qt's global pool,
// and work ahead of need gives way to everything else.
#include "platform/background_pool.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

using namespace kelm;
using namespace kelm::test;

namespace {

struct Placed {
    bool onGlobalPool = false;
    bool onCaller = false;
    int niceness = 0;
};

int niceness() {
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

// Waited for without asking for the result, which would let the job run on this thread instead.
Placed placed(QFuture<Placed> future) {
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future.result();
}

} // namespace

TEST(BackgroundPool, JobsKeepOffQtsGlobalPoolAndOnlyWorkAheadOfNeedRunsLower) {
    const int normal = niceness();
    QThread *const caller = QThread::currentThread();
    const auto where = [caller] {
        return Placed{QThreadPool::globalInstance()->contains(QThread::currentThread()),
                      QThread::currentThread() == caller, niceness()};
    };
    // Twice each, so a thread reused after a job ahead of need would show its lowered priority.
    for (int round = 0; round < 2; ++round) {
        const Placed ahead = placed(runAheadOfNeed(where));
        EXPECT_FALSE(ahead.onGlobalPool || ahead.onCaller);
        EXPECT_GT(ahead.niceness, normal);
        const Placed background = placed(QtConcurrent::run(&backgroundPool(), where));
        EXPECT_FALSE(background.onGlobalPool || background.onCaller);
        EXPECT_EQ(background.niceness, normal);
    }
}

TEST(BackgroundPool, AJobAheadOfNeedRunByItsWaiterLeavesTheWaiterAsItWas) {
    const int normal = niceness();
    // With its only thread busy, the job waits in the queue, and result() runs it here.
    QThreadPool &pool = aheadOfNeedPool();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore release;
    QSemaphore started;
    pool.start([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    QThread *const caller = QThread::currentThread();
    QFuture<bool> queued = runAheadOfNeed([caller] { return QThread::currentThread() == caller; });
    const bool ranHere = queued.result();
    release.release();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    EXPECT_TRUE(ranHere) << "the waiter took the job over";
    EXPECT_EQ(niceness(), normal);
}
