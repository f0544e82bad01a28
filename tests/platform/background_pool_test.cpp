// Which pool a job runs on decides what it can hold up: the main thread's paints wait for Qt's global pool,
// and work ahead of need gives way to everything else.
#include "platform/background_pool.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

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

TEST(BackgroundPool, EveryPoolKeepsOffQtsGlobalPoolAtItsOwnPriority) {
    const int normal = niceness();
    const int lowered = std::min(normal + belowTheApplication, 19);
    QThread *const caller = QThread::currentThread();
    const auto where = [caller] {
        return Placed{QThreadPool::globalInstance()->contains(QThread::currentThread()),
                      QThread::currentThread() == caller, niceness()};
    };
    for (WorkPool which : allWorkPools) {
        const char *name = workPoolName(which);
        // Twice each, so a thread reused after a lowered job would show its priority.
        for (int round = 0; round < 2; ++round) {
            const Placed placedJob = placed(runOn(which, where));
            EXPECT_FALSE(placedJob.onGlobalPool || placedJob.onCaller) << name;
            EXPECT_EQ(placedJob.niceness, runsBelowTheApplication(which) ? lowered : normal) << name;
        }
    }
    // The parts another thread takes over run below the application; the caller's own stay at its
    // priority.
    std::mutex lock;
    QSet<int> partNiceness;
    sideBySide(64, [&](qsizetype) {
        const std::lock_guard<std::mutex> locked(lock);
        partNiceness.insert(QThread::currentThread() == caller ? -100 : niceness());
    });
    partNiceness.remove(-100);
    EXPECT_TRUE(partNiceness.isEmpty() || partNiceness == QSet<int>{lowered})
        << "a part run beside the caller kept the application's priority";
    EXPECT_EQ(niceness(), normal);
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

namespace {

// Holds every thread of `pool` until released, so what is started there meanwhile stays queued.
class Occupied {
public:
    explicit Occupied(QThreadPool &pool)
        : m_pool(pool)
        , m_threads(pool.maxThreadCount()) {
        for (int n = 0; n < m_threads; ++n)
            pool.start([this] {
                m_started.release();
                m_release.acquire();
            });
    }
    ~Occupied() {
        release();
        m_pool.waitForDone();
    }
    bool allStarted() { return m_started.tryAcquire(m_threads, 10000); }
    void release() {
        if (!m_released.exchange(true))
            m_release.release(m_threads);
    }

private:
    QThreadPool &m_pool;
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    std::atomic_bool m_released{false};
};

} // namespace

// The quit drops what no thread has begun. A job that handed parts of its work to other threads and then
// waited for them all waited for good once those were dropped, and the quit with it.
TEST(BackgroundPool, AJobHeldWhileTheQuitDropsItsQueuedPartsStillEndsAndSoDoesTheQuit) {
    Occupied helpers(workPool(WorkPool::SideBySide));
    ASSERT_TRUE(helpers.allStarted()) << "the helper threads never all became busy";
    constexpr qsizetype parts = 6;
    QSemaphore inFirstPart;
    QSemaphore releaseFirstPart;
    std::atomic<int> ran{0};
    QFuture<void> job = runOn(WorkPool::TextLayout, [&] {
        sideBySide(parts, [&](qsizetype i) {
            if (i == 0) {
                inFirstPart.release();
                releaseFirstPart.acquire();
            }
            ++ran;
        });
    });
    ASSERT_TRUE(inFirstPart.tryAcquire(1, 10000)) << "the job never began its first part";

    // The other parts are queued behind the busy helpers when the quit clears the pools; the job and the
    // helpers go on only after that.
    const QStringList left = finishBackgroundWork(std::chrono::seconds(5), [&] {
        releaseFirstPart.release();
        helpers.release();
    });
    EXPECT_TRUE(left.isEmpty()) << "the quit left " << left.join(QStringLiteral(", ")).toStdString()
                                << ": the job waited for parts the quit had dropped";
    EXPECT_TRUE(job.isFinished());
    EXPECT_EQ(ran, parts) << "the parts dropped from the queue were not taken over by the job";
}

// The quit reaches every pool: a job queued on any of them is dropped and a running one is waited for.
TEST(BackgroundPool, TheQuitDropsWhatEveryPoolHasQueuedAndWaitsForWhatRuns) {
    for (WorkPool which : allWorkPools) {
        const char *name = workPoolName(which);
        QThreadPool &pool = workPool(which);
        Occupied running(pool);
        ASSERT_TRUE(running.allStarted()) << "the threads of " << name << " never all became busy";
        std::atomic_bool queuedRan{false};
        pool.start([&queuedRan] { queuedRan = true; });
        const QStringList left = finishBackgroundWork(std::chrono::seconds(5), [&] { running.release(); });
        EXPECT_TRUE(left.isEmpty()) << name << ": " << left.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(queuedRan) << "the quit left the work queued on " << name << " to run";
        EXPECT_TRUE(pool.waitForDone(0)) << "the quit returned with work still running on " << name;
    }
}

// A job still running when the bound runs out is named rather than waited for.
TEST(BackgroundPool, TheQuitNamesThePoolWhoseWorkOutlivesItsBound) {
    Occupied running(workPool(WorkPool::TextLayout));
    ASSERT_TRUE(running.allStarted()) << "the layout threads never all became busy";
    const QStringList left = finishBackgroundWork(std::chrono::milliseconds(0));
    running.release();
    EXPECT_EQ(left, QStringList{QStringLiteral("text layout: 2 running")});
    EXPECT_TRUE(workPool(WorkPool::TextLayout).waitForDone(10000)) << "the held layout work never ended";
}
