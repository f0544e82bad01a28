#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace kelm::test {

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString sourcePath(const QString &relative) {
    return QStringLiteral(KELM_SOURCE_DIR "/") + relative;
}

QString localCorePath(const QString &relative) {
    return QStringLiteral(KELM_LOCALCORE_DIR "/") + relative;
}

} // namespace kelm::test

namespace kelm::test {
QString testBundlePath() {
    const QString fromEnvironment = qEnvironmentVariable("KELM_BUNDLE");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELM_TEST_BUNDLE) : fromEnvironment;
}
} // namespace kelm::test
