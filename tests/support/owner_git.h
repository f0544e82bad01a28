// Git run as the owner runs it in a terminal, for tests that make repositories for the stand-in core.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kelm::test {

// Without what the test's own environment says about Git, and without hooks; true when it succeeded.
inline bool ownerGit(const QString &folder, const QStringList &arguments) {
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        if (key.startsWith(QLatin1String("GIT_")))
            env.remove(key);
    }
    env.insert("GIT_AUTHOR_NAME", "Owner");
    env.insert("GIT_AUTHOR_EMAIL", "owner@example.com");
    env.insert("GIT_COMMITTER_NAME", "Owner");
    env.insert("GIT_COMMITTER_EMAIL", "owner@example.com");
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("/usr/bin/git"), QStringList{"-c", "core.hooksPath=/dev/null"} + arguments);
    const bool done = git.waitForFinished(30'000);
    if (!done) {
        git.kill();
        git.waitForFinished();
    }
    return done && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

inline void writeTestFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A new repository in `folder` whose one commit holds a README; call under ASSERT_NO_FATAL_FAILURE.
inline void makeWebsiteRepository(const QString &folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    writeTestFile(folder + "/README.md", "# Website\n");
    ASSERT_TRUE(ownerGit(folder, {"init", "-q", "-b", "main"}));
    ASSERT_TRUE(ownerGit(folder, {"add", "-A"}));
    ASSERT_TRUE(ownerGit(folder, {"commit", "-q", "-m", "Start"}));
}

} // namespace kelm::test
