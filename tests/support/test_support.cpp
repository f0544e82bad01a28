/*
 * Lets the Qt event loop run while a test waits, and finds the folders and source texts tests
 * read. Waits on a condition go through spinUntil, which polls it between short rounds of events;
 * spinPastPosted makes the delivery of its own queued call such a condition. Source paths start
 * from folders fixed at build time.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is asked once more when time is up, so one that came true in the last
        // round still counts.
        if (timer.elapsed() > limit.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; without this pause the wait would
        // keep a processor core busy.
        QThread::msleep(1);
    }
    return true;
}

void spinUntilOrTimeout(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    static_cast<void>(spinUntil(done, limit));
}

void spinFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool spinPastPosted(std::chrono::milliseconds limit) {
    // Posted events of one priority reach the loop in the order they were posted. Shared, for the call
    // may come after a wait that gave up.
    const auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return spinUntil([&] { return *delivered; }, limit);
}

bool spinUntilQuiet(const std::function<bool()> &idle, std::chrono::milliseconds limit) {
    // If a posted call starts new work, the second idle() is false and the next round begins again
    // from the first.
    return spinUntil([&] { return idle() && spinPastPosted() && idle(); }, limit);
}

QString sourcePath(const QString &relative) {
    return QStringLiteral(KELM_SOURCE_DIR "/") + relative;
}

QString localCorePath(const QString &relative) {
    return QStringLiteral(KELM_LOCALCORE_DIR "/") + relative;
}

QList<SourceText> applicationSources(bool headers) {
    // The root is the repository, not src, so that the relative paths below keep their "src/"
    // prefix.
    const QDir root(QStringLiteral(KELM_SOURCE_DIR));
    QStringList filters{QStringLiteral("*.cpp")};
    if (headers)
        filters.append(QStringLiteral("*.h"));
    QList<SourceText> sources;
    QDirIterator files(root.filePath(QStringLiteral("src")), filters, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
            continue;
        }
        sources.append({root.relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll())});
    }
    // Fewer than this: the checks would pass looking at the wrong folder.
    if (sources.size() < 100)
        ADD_FAILURE() << "only " << sources.size() << " sources found under " << KELM_SOURCE_DIR "/src";
    return sources;
}

} // namespace kelm::test

namespace kelm::test {
QString testBundlePath() {
    // A variable set to nothing counts as unset, and the path built in is used.
    const QString fromEnvironment = qEnvironmentVariable("KELM_BUNDLE");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELM_TEST_BUNDLE) : fromEnvironment;
}
} // namespace kelm::test
