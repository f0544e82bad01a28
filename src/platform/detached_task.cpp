#include "platform/detached_task.h"

#include "platform/awaitable_event.h"
#include "platform/log_areas.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <exception>

namespace kelm {

namespace {

// The detached tasks not ended yet. Work usually detaches on the main thread, but nothing asks it to.
QMutex detachedTasksMutex;
QList<const char *> detachedTasksRunning;

// Counts a task as running for as long as its frame lives.
class RunningDetachedTask {
public:
    explicit RunningDetachedTask(const char *what)
        : m_what(what) {
        const QMutexLocker lock(&detachedTasksMutex);
        detachedTasksRunning.append(what);
    }
    ~RunningDetachedTask() {
        const QMutexLocker lock(&detachedTasksMutex);
        detachedTasksRunning.removeOne(m_what);
    }
    RunningDetachedTask(const RunningDetachedTask &) = delete;
    RunningDetachedTask &operator=(const RunningDetachedTask &) = delete;

private:
    const char *m_what;
};

bool anyDetachedTaskRunning() {
    const QMutexLocker lock(&detachedTasksMutex);
    return !detachedTasksRunning.isEmpty();
}

void reportAndStop(const char *what, const char *failure) {
#ifdef NDEBUG
    reportDetachFailure(what, failure);
#else
    qFatal("kelm: %s stopped by an exception: %s", what, failure);
#endif
}

std::atomic<DetachFailureHandler> failureHandler{&reportAndStop};

QCoro::Task<void> runDetached(QCoro::Task<void> task, const char *what) {
    const RunningDetachedTask running(what);
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        failureHandler.load()(what, error.what());
    } catch (...) {
        failureHandler.load()(what, "an exception of unknown type");
    }
}

} // namespace

QStringList runningDetachedTasks() {
    const QMutexLocker lock(&detachedTasksMutex);
    QStringList names;
    for (const char *what : std::as_const(detachedTasksRunning))
        names.append(QString::fromUtf8(what));
    return names;
}

QStringList finishDetachedTasks(std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    // A task nobody detached (a sheet's save, say) ends too once its waits are resumed, which is posted.
    const auto waiting = [] { return anyDetachedTaskRunning() || AwaitableEvent::resumesPosted(); };
    if (waiting() && QCoreApplication::instance()) {
        // Tasks end as the loop resumes them, often from events already posted; a short poll sees the last
        // one go without each task having to tell anyone.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(std::chrono::milliseconds(5));
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!waiting() || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec();
        // What the tasks deleted later goes now: the application's loop, which would have, has ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return runningDetachedTasks();
}

void reportDetachFailure(const char *what, const char *failure) {
    qCWarning(logWork, "%s stopped by an exception: %s", what, failure);
    std::fflush(stderr);
}

DetachFailureHandler setDetachFailureHandler(DetachFailureHandler handler) {
    return failureHandler.exchange(handler ? handler : &reportAndStop);
}

void detach(QCoro::Task<void> task, const char *what) {
    runDetached(std::move(task), what); // its frame goes when the work ends
}

} // namespace kelm
