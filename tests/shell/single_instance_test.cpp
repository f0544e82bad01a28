// Launches that race each other: one copy runs, the rest hand over to it.
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "test_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace kelm {
namespace {

// How often the lock file has been read since the watch began: a launch that finds it held reads it to
// see whether its holder still runs.
class LockReads {
public:
    explicit LockReads(const QString &path)
        : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_watch < 0 ||
            ::inotify_add_watch(m_watch, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE) < 0)
            ADD_FAILURE() << "cannot watch " << path.toStdString() << ": " << std::strerror(errno);
    }
    ~LockReads() { ::close(m_watch); }
    LockReads(const LockReads &) = delete;
    LockReads &operator=(const LockReads &) = delete;

    int count() const {
        alignas(inotify_event) char events[4096];
        for (ssize_t length; (length = ::read(m_watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                m_count += (event->mask & IN_CLOSE_NOWRITE) != 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_watch;
    mutable int m_count = 0;
};

TEST(SingleInstanceRace, OfLaunchesStartedTogetherExactlyOneRunsAndTheOthersHandOver) {
    // The window between finding no server and listening is short; several rounds make a double start
    // all but certain where nothing closes it.
    constexpr int kRounds = 10;
    constexpr int kLaunches = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kelm.sock"));
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int> finished{0};
        std::atomic<int> claimed{0};
        std::atomic<int> activations{0};

        // One thread a launch, each with its own event loop as its own process would have.
        std::vector<std::unique_ptr<QThread>> launches;
        for (int i = 0; i < kLaunches; ++i) {
            launches.emplace_back(QThread::create([&] {
                SingleInstance instance(name);
                QObject::connect(&instance, &SingleInstance::activationRequested, [&] { ++activations; });
                ++ready;
                while (!go)
                    QThread::yieldCurrentThread();
                if (instance.claim())
                    ++claimed;
                ++finished;
                // The running copy keeps answering until every launch is through.
                const QDeadlineTimer deadline(std::chrono::seconds(30));
                while (finished < kLaunches && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }));
            launches.back()->start();
        }
        while (ready < kLaunches)
            QThread::yieldCurrentThread();
        go = true;
        for (const auto &launch : launches)
            ASSERT_TRUE(launch->wait(QDeadlineTimer(std::chrono::seconds(60))));

        ASSERT_EQ(claimed, 1) << "copies running on one data folder";
        EXPECT_EQ(activations, kLaunches - 1) << "each later launch brings the running copy's window back";
    }
}

TEST(SingleInstanceRace, ALockLeftByACopyThatCrashedDoesNotKeepTheApplicationFromStarting) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kelm.sock"));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 crashed = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    {
        // What QLockFile writes: process, program and host.
        QFile lock(name + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(crashed) + "\nkelm\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        QFile socket(name);
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(name);
    EXPECT_TRUE(instance.claim());

    // And the copy that runs now holds the lock, so a later launch hands over to it.
    bool laterClaimed = true;
    std::unique_ptr<QThread> later(QThread::create([&] {
        SingleInstance second(name);
        laterClaimed = second.claim();
    }));
    later->start();
    while (!later->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(laterClaimed);
}

// A launch while the running copy is on its way out is not handed to it, whose window is gone: it waits for
// that copy to end and runs itself.
TEST(SingleInstanceRace, ALaunchWhileTheRunningCopyEndsWaitsForItAndRuns) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kelm.sock"));
    auto ending = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(ending->claim());
    ending->stopListening();
    const LockReads reads(name + QStringLiteral(".lock"));

    std::atomic<bool> laterClaimed{false};
    std::atomic<bool> laterDone{false};
    std::unique_ptr<QThread> later(QThread::create([&] {
        SingleInstance second(name);
        laterClaimed = second.claim();
        laterDone = true;
    }));
    later->start();
    // A launch that finds the lock held reads who holds it; reading it again, it has found no copy to hand
    // over to and waited once, and then goes on waiting.
    ASSERT_TRUE(test::spinUntil([&] { return laterDone || reads.count() >= 2; }))
        << "the launch neither ended nor looked at the lock twice";
    EXPECT_FALSE(laterDone) << "the launch ended before the copy it waits for";
    ending.reset();
    ASSERT_TRUE(later->wait(QDeadlineTimer(std::chrono::seconds(20))));
    EXPECT_TRUE(laterClaimed) << "the launch handed over to a copy that was ending";
}

} // namespace
} // namespace kelm
