#include "platform/background_pool.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelm {

namespace {

struct Kind {
    const char *name;
    bool below;
    int threads; // 0: one a core
};

Kind kind(WorkPool which) {
    switch (which) {
    case WorkPool::Background:
        return {"background work", false, 0};
    case WorkPool::AheadOfNeed:
        return {"work ahead of need", true, 0};
    case WorkPool::TextLayout:
        // Two: a long reply's layout and the next one's, while the parts spread over SideBySide.
        return {"text layout", true, 2};
    case WorkPool::SideBySide:
        break;
    }
    return {"parts side by side", true, std::max(QThread::idealThreadCount() - 1, 1)};
}

// Made once and never destroyed: a job still running past the quit's bound must not hold the process's end
// in a pool's destructor, which waits for it.
QThreadPool *const *pools() {
    static QThreadPool *const *const made = [] {
        static QThreadPool *each[std::size(allWorkPools)];
        for (WorkPool which : allWorkPools) {
            auto *pool = new QThreadPool;
            pool->setObjectName(QString::fromLatin1(kind(which).name));
            if (kind(which).threads > 0)
                pool->setMaxThreadCount(kind(which).threads);
            each[int(which)] = pool;
        }
        return each;
    }();
    return made;
}

std::atomic_bool ending{false};

} // namespace

QThreadPool &workPool(WorkPool which) {
    return *pools()[int(which)];
}

const char *workPoolName(WorkPool which) {
    return kind(which).name;
}

bool runsBelowTheApplication(WorkPool which) {
    return kind(which).below;
}

QThreadPool &backgroundPool() {
    return workPool(WorkPool::Background);
}

QThreadPool &aheadOfNeedPool() {
    return workPool(WorkPool::AheadOfNeed);
}

void lowerThisThreadsPriority() {
    // A thread that waits for a job's result may run the job itself and must not come out of it lowered;
    // a pool's own threads only ever run that pool's jobs. Raising one's niceness needs no privilege,
    // lowering it again would, which is why the lowered threads keep to pools of their own.
    QThread *const thread = QThread::currentThread();
    const bool below =
        std::any_of(std::begin(allWorkPools), std::end(allWorkPools), [thread](WorkPool which) {
            return runsBelowTheApplication(which) && workPool(which).contains(thread);
        });
    if (!below)
        return;
    const int application = getpriority(PRIO_PROCESS, id_t(getpid()));
    setpriority(PRIO_PROCESS, id_t(gettid()), std::min(application + belowTheApplication, 19));
}

void sideBySide(qsizetype count, const std::function<void(qsizetype)> &each) {
    if (count <= 0)
        return;
    // Shared with helpers that may start long after the caller returned: those find no part left and end
    // without touching `each`, which lives only as long as the caller waits.
    struct Parts {
        qsizetype count = 0;
        const std::function<void(qsizetype)> *each = nullptr;
        std::atomic<qsizetype> next{0};
        std::mutex lock;
        std::condition_variable allDone;
        qsizetype done = 0;

        // Runs parts until none is left unclaimed.
        void work() {
            for (qsizetype i = next++; i < count; i = next++) {
                (*each)(i);
                const std::lock_guard<std::mutex> locked(lock);
                if (++done == count)
                    allDone.notify_all();
            }
        }
    };
    auto parts = std::make_shared<Parts>();
    parts->count = count;
    parts->each = &each;
    QThreadPool &helpers = workPool(WorkPool::SideBySide);
    const qsizetype others = std::min<qsizetype>(count - 1, helpers.maxThreadCount());
    for (qsizetype n = 0; n < others; ++n)
        helpers.start([parts] {
            lowerThisThreadsPriority();
            parts->work();
        });
    parts->work();
    // Every part is claimed; those another thread claimed are running there and end.
    std::unique_lock<std::mutex> locked(parts->lock);
    parts->allDone.wait(locked, [&] { return parts->done == count; });
}

bool backgroundWorkEnding() {
    return ending.load(std::memory_order_relaxed);
}

QStringList finishBackgroundWork(std::chrono::milliseconds bound, const std::function<void()> &cleared) {
    // A quit during a megabyte's layout waited for all of it, well over a second.
    ending = true;
    const auto resume = qScopeGuard([] { ending = false; });
    for (WorkPool which : allWorkPools)
        workPool(which).clear();
    if (cleared)
        cleared();
    const QDeadlineTimer deadline(bound);
    QStringList left;
    for (WorkPool which : allWorkPools) {
        QThreadPool &pool = workPool(which);
        if (!pool.waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0))))
            left << QStringLiteral("%1: %2 running")
                        .arg(QString::fromLatin1(workPoolName(which)))
                        .arg(pool.activeThreadCount());
    }
    return left;
}

} // namespace kelm
