/*
 * Runs the client against real child processes and checks how a child is started, what it is
 * given, and what callers read when it cannot start, ends, is killed or is stopped. Calls carry a
 * list of actions for the fake core, and captured outcomes are waited for in the test's event
 * loop. Callbacks come on the client's own thread, so what they touch is atomic or behind a mutex.
 * Several tests first wait for a team change sent by the child: only then is a call known to have
 * been taken, and the end that follows meets it in flight.
 */
#include "core/core_messages.h"
#include "core_client_fixture.h"

#include "platform/bundle_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <atomic>
#include <limits>

#include <signal.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

const QString kMissingRuntime =
    QStringLiteral("Build the application with npm run app:build, then open release/Corvanta Kelm.app.");
// What a caller reads once the child has ended for good or the client has been destroyed. It is
// spelled out here, so a change of the wording fails the tests.
const QString kUnavailable =
    QStringLiteral("The local core is unavailable. Quit and reopen Kelm to reconnect.");

QJsonObject step(const char *key, const QJsonValue &value) {
    return {{QString::fromLatin1(key), value}};
}

// Actions that hold the call and first tell, by a team change, that the child has taken it.
QJsonObject heldAndTold() {
    // The event has to come before the hold, as it is the only sign that the call has arrived.
    // Tests count these events through setOnTeamChange.
    return actions({step("stdout", "{\"event\":\"team.changed\"}\n"), step("hold", true)});
}

// What the child saw of its own start.
struct ChildView {
    QJsonObject env;
    QJsonArray argv;
    QJsonArray execArgv;
    QString cwd;
};

// A failed call is recorded as a test failure and gives empty fields, so the caller's comparisons
// fail as well instead of reading a missing result.
ChildView childView(CoreClient &client) {
    const CallOutcome done = finish(client.call("test.env", actions({step("env", true)})));
    EXPECT_TRUE(done.result) << done.error.toStdString();
    const QJsonObject result = done.result ? parseJson(*done.result).toObject() : QJsonObject{};
    return {result.value("env").toObject(), result.value("argv").toArray(),
            result.value("execArgv").toArray(), result.value("cwd").toString()};
}

using CoreClientProcess = FakeCoreTest;

struct ProcessEnvironmentCase {
    const char *name;
    Environment application;
    std::optional<QString> dataDirectory;          // given to the client
    std::optional<DevelopmentContext> development; // what the bundle and environment resolve to
    QJsonObject expected;
};

TEST_F(CoreClientProcess, ChildGetsExactlyTheListedVariablesAndOneArgument) {
    // Ten variables, of which PATH, SECRET and NODE_OPTIONS must not reach the child. The other
    // seven are the ones expected below.
    const Environment full{{"HOME", "/home/a"},          {"USER", "a"},        {"LOGNAME", "a"},
                           {"TMPDIR", "/tmp"},           {"LANG", "C.UTF-8"},  {"LC_ALL", "C.UTF-8"},
                           {"LC_CTYPE", "C.UTF-8"},      {"PATH", "/usr/bin"}, {"SECRET", "x"},
                           {"NODE_OPTIONS", "--inspect"}};
    const QJsonObject seven{{"HOME", "/home/a"},    {"USER", "a"},       {"LOGNAME", "a"},
                            {"TMPDIR", "/tmp"},     {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"},
                            {"LC_CTYPE", "C.UTF-8"}};
    const QJsonObject info{{"KelmDevelopmentWorkspaceID", "0123456789ab"}};
    const DevelopmentContext workspace = DevelopmentContext::resolve({{"HOME", "/home/a"}}, info, "/home/a");
    ASSERT_TRUE(workspace.dataDirectory);

    // Takes the object by value, so `seven` stays as it is for the other cases.
    auto with = [](QJsonObject object, const QString &dataDirectory) {
        object.insert("KELM_DATA_DIR", dataDirectory);
        return object;
    };
    Environment withDataDir = full;
    withDataDir.insert("KELM_DATA_DIR", "/from/launch");

    // The data directory comes from the first source that has one in these cases: the one given to
    // the client beats KELM_DATA_DIR from the launch, and a development workspace supplies it
    // where neither is there.
    const ProcessEnvironmentCase cases[] = {
        {"NoDataDirectoryAnywhere", full, std::nullopt, DevelopmentContext{}, seven},
        {"DevelopmentWorkspace", full, std::nullopt, workspace, with(seven, *workspace.dataDirectory)},
        {"LaunchedWithDataDirectory", withDataDir, std::nullopt, std::nullopt, with(seven, "/from/launch")},
        {"GivenDataDirectoryWins", withDataDir, dataDir.path(), std::nullopt, with(seven, dataDir.path())},
        {"OnlyWhatIsPresent",
         {{"HOME", "/h"}, {"PATH", "/usr/bin"}},
         std::nullopt,
         DevelopmentContext{},
         {{"HOME", "/h"}}},
    };
    for (const ProcessEnvironmentCase &c : cases) {
        CoreClientOptions options;
        options.environment = c.application;
        options.developmentContext = c.development;
        options.tokenStore = tokens;
        CoreClient client(nodePath(), fakeCorePath(), c.dataDirectory, options);
        const ChildView child = childView(client);
        EXPECT_EQ(child.env, c.expected) << c.name;
        // Node puts its own path first and the script second, so a size of two means that nothing
        // was passed after the script. Options for the runtime itself would appear in execArgv.
        EXPECT_EQ(child.argv.size(), 2) << c.name << ": the runtime and exactly one argument";
        EXPECT_EQ(child.argv.at(1).toString(), fakeCorePath()) << c.name;
        EXPECT_TRUE(child.execArgv.isEmpty()) << c.name;
        // No directory is set for the child, so it shares the application's.
        EXPECT_EQ(child.cwd, QDir::currentPath()) << c.name;
    }
    EXPECT_TRUE(workspace.dataDirectory->endsWith("/worktrees/0123456789ab"));
}

TEST_F(CoreClientProcess, DefaultsToTheBundlesRuntimeAndScript) {
    // No call is made, so only the default paths are looked at and no child starts.
    CoreClient client;
    const QString contents = BundlePaths::current().contentsDirectory();
    EXPECT_EQ(client.nodePath(), contents + "/Helpers/node");
    EXPECT_EQ(client.corePath(), contents + "/Resources/core.cjs");
}

TEST_F(CoreClientProcess, MissingRuntimeFailsEveryCallUntilItExists) {
    QTemporaryDir bin;
    const QString runtime = bin.filePath("node");
    CoreClientOptions options;
    options.tokenStore = tokens;
    CoreClient client(runtime, fakeCorePath(), dataDir.path(), options);

    EXPECT_EQ(finish(client.call("test.a", {})).error, kMissingRuntime);
    // Asked twice, because a missing runtime must not count as an ended core, whose later calls
    // would read kUnavailable instead.
    EXPECT_EQ(finish(client.call("test.b", {})).error, kMissingRuntime);

    // Present but not executable is no better.
    QFile plain(runtime);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(finish(client.call("test.c", {})).error, kMissingRuntime);
    ASSERT_TRUE(QFile::remove(runtime));

    // The link appears at the path the client was built with, and the same client now succeeds, so
    // the runtime is looked for again with each call. Without actions the fake core sends the
    // params back as the result.
    ASSERT_TRUE(QFile::link(nodePath(), runtime));
    EXPECT_EQ(finish(client.call("test.d", {{"ok", true}})).result, QByteArray(R"({"ok":true})"));
    // One launch for four calls: the three refused ones never reached the script.
    EXPECT_EQ(launches(), 1);
}

TEST_F(CoreClientProcess, RefusedStartSaysTheRuntimeCouldNotStartAndTriesAgain) {
    QTemporaryDir bin;
    const QString runtime = bin.filePath("node");
    {
        // The inner block closes the file before the call. Linux refuses to run a file that is
        // still open for writing, and the start would then fail for another reason than the broken
        // content.
        QFile broken(runtime);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The literal is split because E is a hexadecimal digit: written in one piece, the escape
        // would swallow it. The file has the mark of an ELF program and the right to execute, so
        // it passes for a runtime until the system tries to run it.
        broken.write("\x7f"
                     "ELF not really");
        broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    CoreClientOptions options;
    options.tokenStore = tokens;
    CoreClient client(runtime, fakeCorePath(), dataDir.path(), options);

    const CallOutcome refused = finish(client.call("test.a", {}));
    EXPECT_FALSE(refused.result);
    // The platform's words ("execve: Exec format error") are for diagnostics, not for the owner.
    EXPECT_EQ(refused.error, core_messages::runtimeFailed());

    // A refused start does not end the client: the next call tries again and finds a working
    // runtime at the same path.
    ASSERT_TRUE(QFile::remove(runtime));
    ASSERT_TRUE(QFile::link(nodePath(), runtime));
    EXPECT_EQ(finish(client.call("test.b", {{"n", 2}})).result, QByteArray(R"({"n":2})"));
}

TEST_F(CoreClientProcess, ChildEndFailsEveryWaitingCallWithTheExitMessage) {
    auto client = makeClient();
    QMutex mutex;
    QStringList exits;
    std::atomic<bool> exitOnMainThread = false;
    const QThread *mainThread = QThread::currentThread();
    // Runs on the client's thread while the test reads the list on its own, hence the mutex.
    client->setOnExit([&](const QString &message) {
        exitOnMainThread = QThread::currentThread() == mainThread;
        QMutexLocker lock(&mutex);
        exits.append(message);
    });
    std::atomic<int> taken = 0;
    client->setOnTeamChange([&] { ++taken; });

    auto first = start(client->call("test.held", heldAndTold()));
    auto second = start(client->call("team.storage.clean", heldAndTold()));
    // Both calls must be with the child before it is told to exit. Otherwise they might fail for
    // not having been sent, with another message.
    ASSERT_TRUE(spinUntil([&] { return taken == 2; })) << "the child never took both held calls";
    auto ending = start(
        client->call("test.exit", actions({step("stderr", "fatal: disk full \u2019\n"), step("exit", 3)})));

    // The exit message carries what the child wrote to standard error, without the newline at its
    // end. The exit code 3 does not appear in it.
    const QString expected = QStringLiteral("The local core stopped. fatal: disk full \u2019");
    EXPECT_EQ(finish(first).error, expected);
    EXPECT_EQ(finish(second).error, expected);
    EXPECT_EQ(finish(ending).error, expected);
    // The calls may fail before the callback has run, so their end does not show that it has.
    ASSERT_TRUE(spinUntil([&] {
        QMutexLocker lock(&mutex);
        return !exits.isEmpty();
    })) << "the exit callback never ran";

    // Ended for good: later calls fail at once and start nothing. Each is answered on the client's thread
    // after whatever the end left queued there, so a second exit callback would have run by then.
    EXPECT_EQ(finish(client->call("test.later", {})).error, kUnavailable);
    EXPECT_EQ(finish(client->call("test.later", {})).error, kUnavailable);
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(fakeCoreChildren(), 0);
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(exits, QStringList{expected}) << "called once";
    }
    // The flag starts out false, so this says something only because the wait above has shown that
    // the callback ran.
    EXPECT_FALSE(exitOnMainThread);
}

TEST_F(CoreClientProcess, QuietEndSaysTheCoreStoppedAndHowToGoOn) {
    auto client = makeClient();
    EXPECT_EQ(finish(client->call("test.exit", actions({step("exit", 0)}))).error,
              QStringLiteral("The local core stopped unexpectedly. Quit and reopen Kelm to start it again."));
}

struct ProcessTailCase {
    const char *name;
    QByteArray written;
    // Empty means that nothing usable was written, and the general message is expected.
    QString expectedEnd;
};

TEST_F(CoreClientProcess, StandardErrorTailInTheExitMessage) {
    QByteArray digits;
    while (digits.size() < 20000)
        digits += "0123456789";
    digits.truncate(20000);
    QByteArray euros;
    for (int i = 0; i < 7000; ++i)
        euros += "\xE2\x82\xAC";

    // Of the 20000 digits the last 16384 begin at offset 3616, with a 6, so keeping the first part
    // instead would show. The euro text has 7000 * 3 + 3 = 21003 bytes. Its last 16384 are "end"
    // and 16381 bytes of euro signs, which is 5460 whole ones and a single left-over byte. That
    // byte is dropped and the rest is kept.
    const ProcessTailCase cases[] = {
        {"Last16384Bytes", digits, QString::fromLatin1(digits.last(16384))},
        {"CutInsideACharacterKeepsTheRest", euros + "end", QString(5460, QChar(0x20AC)) + "end"},
        {"InvalidUtf8ReadsAsNothing", "broken \xFF\n", {}},
    };
    for (const ProcessTailCase &c : cases) {
        auto client = makeClient();
        // The bytes travel in base64 because a JSON string cannot hold invalid UTF-8 such as 0xFF.
        const CallOutcome done = finish(client->call(
            "test.exit",
            actions({step("stderrBase64", QString::fromLatin1(c.written.toBase64())), step("exit", 1)})));
        const QString expected =
            c.expectedEnd.isEmpty()
                ? QStringLiteral(
                      "The local core stopped unexpectedly. Quit and reopen Kelm to start it again.")
                : QStringLiteral("The local core stopped. ") + c.expectedEnd;
        EXPECT_EQ(done.error, expected) << c.name;
    }
}

TEST_F(CoreClientProcess, KilledCoreSaysSoWithoutTheSignalNumber) {
    auto client = makeClient();
    ASSERT_TRUE(finish(client->call("test.start", {})).result);
    auto waiting = start(client->call("test.held", actions({step("hold", true)})));
    // A reply to a later request shows the held one was written before the kill, so the call can only end
    // by the child's exit, not by a failed write.
    ASSERT_TRUE(finish(client->call("test.after", {})).result);
    // The fake core records its pid in the launch log.
    QFile log(dataDir.filePath("launches.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The whole log is read as one number, which works because a single launch writes a single
    // line. With two lines the conversion would give 0 and the next check would fail.
    const qint64 childPid = log.readAll().trimmed().toLongLong();
    // Must come before the kill: a pid of 0 would send the signal to the test's own process group.
    ASSERT_GT(childPid, 0);
    ASSERT_EQ(::kill(pid_t(childPid), SIGKILL), 0);
    EXPECT_EQ(finish(waiting).error,
              QStringLiteral("The local core stopped unexpectedly. Quit and reopen Kelm to start it again."));
}

TEST_F(CoreClientProcess, WritingToAChildThatClosedItsInputFailsTheCallNotTheApplication) {
    auto client = makeClient();
    EXPECT_EQ(finish(client->call("test.close", actions({step("closeInput", true), step("reply", "closed")})))
                  .result,
              QByteArray(R"("closed")"));
    // The child closed its input before it wrote the reply.

    // The first write finds the pipe broken; later calls fail at once with
    // the same reason instead of waiting for their time-out.
    QString reason;
    for (int i = 0; i < 3; ++i) {
        // The shorter limit of five seconds makes a call that only waits for its time-out count as
        // a failure.
        const CallOutcome done = finish(client->call("test.after", {{"i", i}}), 5s);
        EXPECT_FALSE(done.result) << i;
        EXPECT_FALSE(done.error.isEmpty()) << i;
        if (i == 0)
            reason = done.error;
        EXPECT_EQ(done.error, reason) << i;
    }
    // The broken pipe does not make the client start a second child.
    EXPECT_EQ(launches(), 1);
}

TEST_F(CoreClientProcess, CallsRacingTheChildsEndFailWithoutHarm) {
    auto client = makeClient();
    auto ending = start(client->call("test.exit", actions({step("exit", 0)})));
    std::vector<std::shared_ptr<CallOutcome>> racing;
    for (int i = 0; i < 50; ++i) {
        // The calls go out half a millisecond apart, about 25 ms in all, so they can fall before,
        // during and after the child's end. Each asks for a pause of 50 ms before its reply, so
        // that one the child still takes is not answered before it exits.
        racing.push_back(start(client->call("test.race", actions({step("sleep", 50), step("reply", i)}))));
        QThread::usleep(500);
    }
    EXPECT_FALSE(finish(ending).result);
    for (const auto &outcome : racing) {
        const CallOutcome done = finish(outcome);
        EXPECT_FALSE(done.result);
        EXPECT_FALSE(done.error.isEmpty());
    }
}

TEST_F(CoreClientProcess, UnwritableParamsSendAndStartNothing) {
    auto client = makeClient();
    // JSON has no way to write NaN, so the request fails before there is anything to send.
    const CallOutcome refused =
        finish(client->call("test.nan", {{"n", std::numeric_limits<double>::quiet_NaN()}}));
    EXPECT_EQ(refused.error,
              QStringLiteral("The request could not be written as JSON: a number is not finite."));
    // A child started on the way would be running by the time the call failed.
    EXPECT_EQ(fakeCoreChildren(), 0);
    EXPECT_EQ(launches(), 0);
    // The refusal concerns that one request only; the same client then starts its child and
    // answers.
    EXPECT_EQ(finish(client->call("test.ok", {{"n", 1}})).result, QByteArray(R"({"n":1})"));
}

TEST_F(CoreClientProcess, StopBeforeAnyCallStartsNothing) {
    auto client = makeClient();
    client->stop();
    // Refused on the client's thread after the stop, and starting nothing itself.
    EXPECT_FALSE(finish(client->call("test.nan", {{"n", std::numeric_limits<double>::quiet_NaN()}})).result);
    EXPECT_EQ(fakeCoreChildren(), 0);
    EXPECT_EQ(launches(), 0);
    // A stop with no child running leaves the client usable: this call starts the first one. Once
    // a child has been stopped, later calls fail, as the next test shows.
    EXPECT_EQ(finish(client->call("test.a", {{"a", 1}})).result, QByteArray(R"({"a":1})"));
    EXPECT_EQ(launches(), 1);
}

TEST_F(CoreClientProcess, StopEndsTheChildThroughTheUsualEnd) {
    auto client = makeClient();
    std::atomic<int> exits = 0;
    client->setOnExit([&](const QString &) { ++exits; });
    std::atomic<int> taken = 0;
    client->setOnTeamChange([&] { ++taken; });
    EXPECT_TRUE(finish(client->call("test.start", {})).result);
    auto waiting = start(client->call("test.held", heldAndTold()));
    ASSERT_TRUE(spinUntil([&] { return taken == 1; })) << "the child never took the held call";
    client->stop();
    const CallOutcome done = finish(waiting);
    // Only the beginning is compared, as both forms of the message share it: the one that quotes
    // standard error and the general one.
    EXPECT_TRUE(done.error.startsWith("The local core stopped")) << done.error.toStdString();
    EXPECT_TRUE(spinUntil([&] { return exits == 1; }));
    client->stop(); // a second stop changes nothing
    // Answered on the client's thread after the second stop.
    EXPECT_EQ(finish(client->call("test.later", {})).error, kUnavailable);
    // The second stop was handled before the call above was answered, so another exit callback
    // would have been counted by now.
    EXPECT_EQ(exits, 1);
}

TEST_F(CoreClientProcess, DestroyingTheClientFailsWaitingCallsAndSilencesCallbacks) {
    auto client = makeClient();
    // Counts the callbacks that must stay silent. The team change is counted apart, since it is
    // expected once, before the destruction.
    std::atomic<int> callbacks = 0;
    client->setOnExit([&](const QString &) { ++callbacks; });
    client->setOnChange([&] { ++callbacks; });
    std::atomic<int> taken = 0;
    client->setOnTeamChange([&] { ++taken; });
    // After telling that it has the call the child pauses for 300 ms, and the client is destroyed
    // within that pause. The later event and the reply would come only afterwards.
    auto waiting = start(client->call(
        "test.late", actions({step("stdout", "{\"event\":\"team.changed\"}\n"), step("sleep", 300),
                              step("stdout", "{\"event\":\"changed\"}\n"), step("reply", "late")})));
    ASSERT_TRUE(spinUntil([&] { return taken == 1; })) << "the child never took the call";
    client.reset();
    // The client's thread has ended with its destruction: no callback can come after this.
    EXPECT_EQ(finish(waiting).error, kUnavailable);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(CoreClientProcess, CallsPostedJustBeforeDestructionStillEnd) {
    auto client = makeClient();
    std::vector<std::shared_ptr<CallOutcome>> outcomes;
    for (int i = 0; i < 20; ++i)
        outcomes.push_back(start(client->call("test.x", {{"i", i}})));
    // The calls may not have reached the child yet, or not even have been written. How each one
    // ends is left open; what counts is that no caller is left waiting.
    client.reset();
    for (const auto &outcome : outcomes)
        EXPECT_TRUE(finish(outcome).finished);
}

} // namespace

namespace {

TEST_F(CoreClientProcess, CoreThatDiesWhileStartingFailsTheFirstCall) {
    // A script that cannot even be parsed ends before it reads a line.
    const QString script = dataDir.filePath(QStringLiteral("broken.cjs"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The space inside "= >" is the syntax error. Node gives up on the whole script, so not even
    // the input handler is set up.
    file.write("process.stdin.on('data', (chunk) = > {});\n");
    file.close();
    CoreClientOptions options;
    options.environment = Environment{{QStringLiteral("HOME"), QDir::homePath()}};
    // Built directly, because makeClient() always runs the fake core's script.
    CoreClient client(nodePath(), script, dataDir.path(), options);
    const CallOutcome done = finish(client.call("entry.rename", {{"title", "x"}}), 15s);
    EXPECT_FALSE(done.result);
    // Its stack trace is for diagnostics; the owner reads that the core stopped.
    EXPECT_EQ(done.error, core_messages::stoppedUnexpectedly());
}

} // namespace
