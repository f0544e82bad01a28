// A later launch hands its activation (startup id and activation token) to the running copy, which uses it
// to bring its window forward and end that launch's startup.
#include "platform/launch_activation.h"
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace kelm {
namespace {

// The bytes `socket` sent that its peer has not read yet: a read of every piece shows that the peer saw
// it, and its answer to what it read has run with the read.
int unreadByPeer(const QLocalSocket &socket) {
    int unread = -1;
    if (::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &unread) != 0)
        ADD_FAILURE() << "cannot ask the socket what its peer has not read: " << std::strerror(errno);
    return unread;
}

TEST(LaunchHandOverRequest, CarriesTheActivationAsItWas) {
    const QList<LaunchActivation> cases{
        {},
        {QStringLiteral("openbox-1234-host-kelm-0_TIME82731"), {}},
        {{}, QStringLiteral("a1b2c3")},
        // Spaces, the separator of the line's parts, "=", "%" and a line feed all come through.
        {QStringLiteral("launcher 7 = 100% \"ready\"\n_TIME5"), QStringLiteral("tok en\u00e9")},
    };
    for (const LaunchActivation &launch : cases) {
        SCOPED_TRACE(launch.startupId.toStdString() + " / " + launch.activationToken.toStdString());
        const QByteArray line = SingleInstance::request(launch);
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_TRUE(line.startsWith("show"));
        EXPECT_EQ(SingleInstance::parseRequest(line), launch);
    }
}

TEST(LaunchHandOverRequest, ReadsWhatAnEarlierOrLaterVersionSends) {
    const struct {
        QByteArray line;
        std::optional<LaunchActivation> launch;
    } cases[] = {
        {"show", LaunchActivation{}}, // a copy without activations
        {"show colour=blue startup-id=a_TIME1", LaunchActivation{QStringLiteral("a_TIME1"), {}}},
        {"show activation-token=x startup-id=y", LaunchActivation{QStringLiteral("y"), QStringLiteral("x")}},
        {"", std::nullopt},
        {"shows", std::nullopt},
        {"hello startup-id=a", std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.line.toStdString());
        EXPECT_EQ(SingleInstance::parseRequest(test.line), test.launch);
    }
}

TEST(LaunchHandOver, TheRunningCopyGetsTheLaterLaunchsActivation) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kelm.sock"));
    SingleInstance running(name);
    QList<LaunchActivation> requested;
    QObject::connect(&running, &SingleInstance::activationRequested,
                     [&](const LaunchActivation &launch) { requested.append(launch); });
    ASSERT_TRUE(running.claim(LaunchActivation{QStringLiteral("first_TIME1"), {}}));
    EXPECT_TRUE(requested.isEmpty()) << "the first launch keeps its own activation";

    const LaunchActivation later{QStringLiteral("second launch_TIME99"), QStringLiteral("token")};
    bool laterClaimed = true;
    std::unique_ptr<QThread> launch(QThread::create([&] {
        SingleInstance second(name);
        laterClaimed = second.claim(later);
    }));
    launch->start();
    while (!launch->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(laterClaimed) << "the later launch ends";
    ASSERT_TRUE(test::spinUntil([&] { return !requested.isEmpty(); }));
    EXPECT_EQ(requested, QList<LaunchActivation>{later});

    // A request that comes in pieces counts once whole, and only then.
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("show startup-id=pie");
    socket.flush();
    ASSERT_TRUE(test::spinUntil([&] { return unreadByPeer(socket) == 0; }))
        << "the running copy never read the first piece";
    EXPECT_EQ(requested.size(), 1) << "a request counted before its line ended";
    socket.write("ces_TIME3\n");
    socket.flush();
    ASSERT_TRUE(test::spinUntil([&] { return requested.size() == 2; }));
    EXPECT_EQ(requested.constLast().startupId, QStringLiteral("pieces_TIME3"));
}

TEST(LaunchActivationMessage, EndsTheLaunchsStartupAsTheProtocolSpellsIt) {
    const struct {
        QString id;
        QByteArray message;
    } cases[] = {
        {"kelm-1_TIME42", "remove: ID=kelm-1_TIME42"},
        {"with space", "remove: ID=\"with space\""},
        {"quote\"and\\slash", "remove: ID=\"quote\\\"and\\\\slash\""},
        {QString::fromUtf8("caf\u00e9"), QByteArray("remove: ID=caf\xc3\xa9")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.id.toStdString());
        EXPECT_EQ(startupRemoveMessage(test.id), test.message);
    }
}

TEST(LaunchActivationMessage, GoesOutInPiecesOfTwentyBytesEndingInItsNul) {
    const struct {
        qsizetype length;
        qsizetype pieces;
    } cases[] = {{0, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 3}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.length);
        QByteArray message(test.length, 'm');
        for (qsizetype i = 0; i < message.size(); ++i)
            message[i] = char('a' + i % 26);
        const QList<QByteArray> pieces = startupMessagePieces(message);
        ASSERT_EQ(pieces.size(), test.pieces);
        QByteArray joined;
        for (const QByteArray &piece : pieces) {
            EXPECT_EQ(piece.size(), 20);
            joined += piece;
        }
        EXPECT_EQ(joined.left(test.length), message);
        EXPECT_EQ(joined.at(test.length), '\0') << "a listener finds the end by the NUL";
    }
}

TEST(LaunchActivationMessage, TheLaunchTimeComesFromTheIdsLastTime) {
    const struct {
        QString id;
        quint32 time;
    } cases[] = {
        {"kelm-1_TIME42", 42}, {"a_TIME1_TIME4294967295", 4294967295u},
        {"no time", 0},        {"x_TIME", 0},
        {"x_TIMEsoon", 0},     {"x_TIME4294967296", 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.id.toStdString());
        EXPECT_EQ((LaunchActivation{test.id, {}}.launchTime()), test.time);
    }
}

} // namespace
} // namespace kelm
