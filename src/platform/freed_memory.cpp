#include "platform/freed_memory.h"

#include "platform/background_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kelm {

namespace {

std::atomic<quint64> returnsDone{0};
std::atomic<int> returnsRunning{0};

QTimer *freedMemoryTimer() {
    // Owned by the application object, so it goes before the pools are finished; another application
    // object (a test program's next) gets a timer of its own.
    static QPointer<QTimer> timer;
    if (timer)
        return timer;
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(returnDelayMilliseconds);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (backgroundWorkEnding())
            return;
        ++returnsRunning;
        static_cast<void>(QtConcurrent::run(&backgroundPool(), [] {
            if (!backgroundWorkEnding())
                returnFreedMemory();
            --returnsRunning;
        }));
    });
    return timer;
}

} // namespace

void returnFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    ++returnsDone;
}

void returnFreedMemorySoon() {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    freedMemoryTimer()->start();
}

quint64 freedMemoryReturns() {
    return returnsDone.load();
}

bool freedMemoryReturnPending() {
    if (!QCoreApplication::instance())
        return false;
    return returnsRunning.load() > 0 || freedMemoryTimer()->isActive();
}

} // namespace kelm
