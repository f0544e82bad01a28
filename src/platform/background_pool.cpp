#include "platform/background_pool.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace kelm {

namespace {

Q_GLOBAL_STATIC(QThreadPool, pool)
Q_GLOBAL_STATIC(QThreadPool, aheadPool)

} // namespace

QThreadPool &backgroundPool() {
    return *pool();
}

QThreadPool &aheadOfNeedPool() {
    return *aheadPool();
}

void lowerThisThreadsPriority() {
    // A thread that waits for the job's result may run the job itself, and must not come out of it lowered.
    if (!aheadPool()->contains(QThread::currentThread()))
        return;
    // Per thread on Linux. Raising one's niceness needs no privilege; lowering it again would, which is why
    // these threads keep to a pool of their own.
    // Below the application's own threads, counted from where the application runs: started with `nice`, a
    // fixed value would have put these above them.
    constexpr int aheadOfNeedNiceness = 10;
    const int application = getpriority(PRIO_PROCESS, id_t(getpid()));
    setpriority(PRIO_PROCESS, id_t(gettid()), std::min(application + aheadOfNeedNiceness, 19));
}

namespace {

QMutex othersLock;
QList<QThreadPool *> &others() {
    static QList<QThreadPool *> pools;
    return pools;
}

} // namespace

void finishWithBackgroundWork(QThreadPool &each) {
    const QMutexLocker locker(&othersLock);
    others().append(&each);
}

namespace {
std::atomic_bool ending{false};
} // namespace

bool backgroundWorkEnding() {
    return ending.load(std::memory_order_relaxed);
}

void finishBackgroundWork() {
    // A quit during a megabyte's layout waited for all of it, well over a second.
    ending = true;
    const auto resume = qScopeGuard([] { ending = false; });
    QList<QThreadPool *> pools{pool(), aheadPool()};
    {
        const QMutexLocker locker(&othersLock);
        pools += others();
    }
    // Nothing new starts; a job waiting on another pool's rows runs what is left of them itself.
    for (QThreadPool *each : pools)
        each->clear();
    for (QThreadPool *each : pools)
        each->waitForDone();
}

} // namespace kelm
