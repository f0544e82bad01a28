// A stand-in core that a test starts through the application's client keeps the socket of a data folder too
// deep for one in the test run's own folder, and leaves the runtime folder of the person running the tests
// as it was: the cores they run keep their sockets there, and a core clears the dead ones it finds.
#include "real_core_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelm {
namespace {

// The socket folder a core finds without KELM_SOCKET_DIR: "kelm" in the login's runtime folder when that
// is private, else a folder in /tmp of the user's own.
QString ownSocketFolder() {
    const QString runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    struct stat info {};
    if (::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return runtime + QStringLiteral("/kelm");
    return QStringLiteral("/tmp/kelm-%1").arg(::getuid());
}

// The folder's identity and times alone, which a socket made or cleared in it changes; nothing in it is
// opened or listed. Empty while it is missing.
QString stateOf(const QString &folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    return QStringLiteral("inode %1, modified %2.%3, changed %4.%5")
        .arg(info.st_ino)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

TEST(CoreSocketFolder, ACoreATestStartsKeepsItsDeepFoldersSocketInTheRunsOwnFolder) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    const QString folder = qEnvironmentVariable("KELM_SOCKET_DIR");
    ASSERT_TRUE(QDir::isAbsolutePath(folder))
        << "the test run has no socket folder of its own: its cores use "
           "the person's runtime folder";
    const QString own = ownSocketFolder();
    ASSERT_NE(QDir::cleanPath(folder), own);
    const QString ownBefore = stateOf(own);

    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString deep = parent.filePath(QString(150 - parent.path().size() - 1, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString socket = QDir(folder).filePath(
        QString::fromLatin1(
            QCryptographicHash::hash(deep.toUtf8(), QCryptographicHash::Sha256).toHex().left(32)) +
        QStringLiteral(".sock"));
    {
        auto client =
            std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")), deep);
        test::await(client->call(QStringLiteral("system.snapshot"), QJsonObject{}));
        EXPECT_TRUE(test::spinUntil([&] { return QFileInfo(socket).exists(); }))
            << "the core's socket is not in the run's folder " << folder.toStdString();
    }
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(deep); })) << "the core never ended";
    EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket was left behind after the core stopped";
    EXPECT_EQ(stateOf(own), ownBefore) << "the person's own socket folder " << own.toStdString()
                                       << " was changed: a test's core made or cleared a socket there";
}

} // namespace
} // namespace kelm
