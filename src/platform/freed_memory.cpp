#include "platform/freed_memory.h"

#include "platform/application_filters.h"
#include "platform/sees_every_object.h"

#include "platform/background_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kelm {

namespace {

std::atomic<quint64> returnsDone{0};
std::atomic<int> returnsRunning{0};
std::atomic<int> threadHeapsReturned{0};
std::atomic<int> holds{0};

std::mutex releasesLock;
std::vector<std::function<void()>> &releases() {
    static std::vector<std::function<void()>> each;
    return each;
}

std::mutex threadsLock;
std::vector<QObject *> &threadContexts() {
    static std::vector<QObject *> each;
    return each;
}

// The threshold keepFreedHeapTop set, restored after each thread heap's return; -1 while malloc's own.
std::mutex thresholdLock;
int keptTop = -1;

// Freed, a block this large has free() look at its heap's top (64 KiB and more); still below malloc's
// least mapping threshold (128 KiB), so it comes from the calling thread's heap.
constexpr size_t topProbe = 96 * 1024;

// free() hands a thread heap's top back only past the trim threshold, which keepFreedHeapTop sets above
// any thread heap's size; malloc_trim gives back the free room inside every heap but never a thread
// heap's top. So the calling thread frees a block of its own heap with the threshold let down for that
// one free, and the room at its heap's top goes back.
void returnThisThreadsHeapTop() {
    ++threadHeapsReturned;
#ifdef __GLIBC__
    const std::lock_guard lock(thresholdLock);
    if (keptTop < 0)
        return; // malloc's own threshold gives a heap's top back as it frees
    void *volatile block = std::malloc(topProbe); // volatile: the pair is not optimised away
    ::mallopt(M_TRIM_THRESHOLD, 0);
    std::free(block);
    ::mallopt(M_TRIM_THRESHOLD, keptTop);
#endif
}

// Every idle thread of the pools returns its own heap's top: each takes one job, which waits for the
// others to start so that no thread takes two. A thread busy with a job is reached at a later return.
void returnPoolThreadHeapTops() {
    using namespace std::chrono_literals;
    struct Meeting {
        std::mutex lock;
        std::condition_variable changed;
        int expected = INT_MAX;
        int arrived = 0;
        int finished = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    int started = 0;
    for (WorkPool which : allWorkPools) {
        QThreadPool &pool = workPool(which);
        for (int n = 0; n < pool.maxThreadCount(); ++n) {
            const bool taken = pool.tryStart([meeting] {
                std::unique_lock locked(meeting->lock);
                ++meeting->arrived;
                meeting->changed.notify_all();
                meeting->changed.wait_for(locked, 200ms,
                                          [&] { return meeting->arrived >= meeting->expected; });
                locked.unlock();
                returnThisThreadsHeapTop();
                locked.lock();
                ++meeting->finished;
                meeting->changed.notify_all();
            });
            if (!taken)
                break;
            ++started;
        }
    }
    std::unique_lock locked(meeting->lock);
    meeting->expected = started;
    meeting->changed.notify_all();
    meeting->changed.wait_for(locked, 1s, [&] { return meeting->finished >= started; });
}

// Since the last input; invalid before any. Main thread only.
QElapsedTimer &sinceInput() {
    static QElapsedTimer timer;
    return timer;
}

class InputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            sinceInput().start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// How long a return due now still waits for input to pause.
int inputPauseLeft() {
    const QElapsedTimer &since = sinceInput();
    return since.isValid() ? int(std::max<qint64>(returnAfterInputMilliseconds - since.elapsed(), 0)) : 0;
}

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
        if (const int left = inputPauseLeft(); left > 0) {
            timer->start(left);
            return;
        }
        if (holds.load() > 0)
            return; // the last hold to go asks again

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

void keepFreedHeapTop(int bytes) {
#ifdef __GLIBC__
    const std::lock_guard lock(thresholdLock);
    ::mallopt(M_TRIM_THRESHOLD, bytes);
    keptTop = bytes;
#else
    Q_UNUSED(bytes);
#endif
}

void releaseOnEachReturn(std::function<void()> release) {
    const std::lock_guard lock(releasesLock);
    releases().push_back(std::move(release));
}

void returnHeapTopOfThreadOf(QObject *context) {
    const std::lock_guard lock(threadsLock);
    threadContexts().push_back(context);
}

void forgetHeapTopOfThreadOf(QObject *context) {
    const std::lock_guard lock(threadsLock);
    std::erase(threadContexts(), context);
}

void returnFreedMemory() {
    {
        const std::lock_guard lock(releasesLock);
        for (const std::function<void()> &release : releases())
            release();
    }
    {
        // Queued: such a thread may be busy; it gives its heap's top back once it is free.
        const std::lock_guard lock(threadsLock);
        for (QObject *context : threadContexts())
            QMetaObject::invokeMethod(
                context, [] { returnThisThreadsHeapTop(); }, Qt::QueuedConnection);
    }
    returnThisThreadsHeapTop();
    if (!backgroundWorkEnding())
        returnPoolThreadHeapTops();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    ++returnsDone;
}

int threadHeapTopsReturned() {
    return threadHeapsReturned.load();
}

void returnFreedMemorySoon() {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(application, &returnFreedMemorySoon, Qt::QueuedConnection);
        return;
    }
    freedMemoryTimer()->start(returnDelayMilliseconds);
}

FreedMemoryHold::FreedMemoryHold()
    : m_held(true) {
    ++holds;
}

FreedMemoryHold::FreedMemoryHold(const FreedMemoryHold &other)
    : m_held(other.m_held) {
    if (m_held)
        ++holds;
}

FreedMemoryHold::~FreedMemoryHold() {
    release();
}

void FreedMemoryHold::release() {
    if (!std::exchange(m_held, false))
        return;
    if (--holds == 0 && !backgroundWorkEnding())
        returnFreedMemorySoon();
}

void holdFreedMemoryWhileInputArrives() {
    static QPointer<InputWatch> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new InputWatch(QCoreApplication::instance());
    addApplicationFilter(installed);
}

quint64 freedMemoryReturns() {
    return returnsDone.load();
}

bool freedMemoryReturnAsked() {
    if (!QCoreApplication::instance())
        return false;
    return returnsRunning.load() > 0 || freedMemoryTimer()->isActive();
}

bool freedMemoryReturnPending() {
    return holds.load() > 0 || freedMemoryReturnAsked();
}

} // namespace kelm
