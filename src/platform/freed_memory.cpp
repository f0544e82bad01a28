#include "platform/freed_memory.h"

#include "platform/background_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kelm {

namespace {

std::atomic<quint64> returnsDone{0};
std::atomic<int> returnsRunning{0};

// Since the last input; invalid before any. Main thread only.
QElapsedTimer &sinceInput() {
    static QElapsedTimer timer;
    return timer;
}

class InputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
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
    freedMemoryTimer()->start(returnDelayMilliseconds);
}

void holdFreedMemoryWhileInputArrives() {
    static QPointer<InputWatch> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new InputWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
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
