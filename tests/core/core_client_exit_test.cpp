// How the client's child ends when the client goes (the application's way out): it is asked to end and
// given the time to, so a core that ends by itself finishes its clean exit; one that will not end is
// killed once the exit time-out has passed.
#include "core_client_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace kelm {
namespace {

using namespace std::chrono_literals;
using test::finish;

// Running, not a zombie nobody reaped.
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

struct ExitCase {
    const char *name;
    const char *script; // run by /bin/sh; writes its process id to "pid", then "ended" when it ends cleanly
    bool endsCleanly;
};

class CoreClientExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CoreClientExit, TheChildIsAskedToEndAndKilledOnlyWhenItWillNot) {
    const ExitCase &c = GetParam();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("core.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.script);
    }
    CoreClientOptions options;
    options.environment = Environment{{QStringLiteral("HOME"), dir.path()}};
    options.timeouts.call = 200ms; // nothing answers: the call only starts the child
    options.timeouts.exit = 500ms;
    auto client = std::make_unique<CoreClient>(QStringLiteral("/bin/sh"), script, dir.path(), options);
    EXPECT_FALSE(finish(client->call(QStringLiteral("test.start"), {})).error.isEmpty());
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    QFile pidText(pidFile);
    ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
    const qint64 pid = pidText.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);

    client.reset();
    EXPECT_FALSE(running(pid)) << "the child outlived its client";
    EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("ended"))), c.endsCleanly)
        << (c.endsCleanly ? "the child was ended before it could finish its clean exit"
                          : "a child that ignores the request to end cannot have ended by itself");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreClientExit,
    ::testing::Values(
        // Like the stand-in core: a moment of clean-up after its input closes or SIGTERM comes.
        ExitCase{"EndsCleanlyAfterAMoment",
                 "echo $$ > \"$HOME/pid\"\n"
                 "finish() { /bin/sleep 0.2; echo done > \"$HOME/ended\"; exit 0; }\n"
                 "trap finish TERM\n"
                 "while :; do /bin/sleep 0.05; done\n",
                 true},
        ExitCase{"IgnoresTheRequestAndIsKilled",
                 "echo $$ > \"$HOME/pid\"\n"
                 "trap '' TERM\n"
                 "while :; do /bin/sleep 0.05; done\n",
                 false}),
    [](const ::testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelm
