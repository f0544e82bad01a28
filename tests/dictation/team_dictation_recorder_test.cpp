// The recorder's state machine over a scripted page, core and clock: the path of one recording, its
// time-outs, the core's record, finishing, failures with their recovery, cancelling and the limits.
#include "detached_waits.h"
#include "dictation_fakes_fixture.h"
#include "fake_core_fixture.h"
#include "test_support.h"

#include "dictation/dictation_text.h"
#include "dictation/team_dictation.h"

#include <QCloseEvent>
#include <QJsonDocument>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// The watchdog's message, for a recording that is not both ready and connected in time.
const QString connectMessage =
    "Voice did not connect. Check your microphone permissions and ChatGPT connection, then try again.";

// Two kinds of time meet here. Time-outs and timings follow the manual clock, which moves only on
// advance(), while coroutines and posted calls need the real event loop. Tests therefore advance
// the clock for the first and spin for the second.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *method :
             {"team.dictation.start", "team.dictation.prepareFinish", "team.dictation.cancel"})
            core->reply(method, FakeReply::ok("{}"));
        // The white space around the text is deliberate: the result is expected without it.
        core->reply("team.dictation.finish", FakeReply::ok(R"({"text":" Please review ","complete":true})"));
        // By default the core has nothing to recover, so a failure without any text ends as a
        // plain error.
        core->reply("team.dictation.recover", FakeReply::ok(R"({"text":""})"));
        recorder.setClock(clock);
        // The first script comes from preparing a recording, the second is what a page pre-loaded
        // before any recording gets. Their texts differ, so a test can tell which one was loaded.
        recorder.setMediaPreparation(
            []() -> QCoro::Task<QString> { co_return QStringLiteral("page script"); },
            QStringLiteral("preload script"));
        // Each page made is kept in order, so a test can count them and reach an earlier one. The
        // guarded pointers turn null when the recorder deletes a page.
        recorder.setPageFactory([this]() -> DictationPage * {
            auto *page = new ScriptedPage;
            pages.append(page);
            return page;
        });
        target.key = {"m1", "c1"};
        target.memberName = "Planner";
    }

    ScriptedPage *page() const { return qobject_cast<ScriptedPage *>(recorder.page()); }

    // Begin and go as far as `until`: "prepared", "offer", "answered" or "listening".
    void record(const QString &until = "listening") {
        // Counted from here, because a test may record several times and the fakes go on adding
        // up.
        const int starts = core->count("team.dictation.start");
        const int refreshes = host.refreshes;
        recorder.begin(&host, target, nullptr, {});
        // The "permission" timing marks the end of preparation, and the page has to exist before
        // it can be told that it loaded. A failed ASSERT in this helper leaves the helper alone,
        // so the calling test still runs on.
        ASSERT_TRUE(spinUntil([&] { return page() && recorder.startupTimings().contains("permission"); }));
        page()->finishLoading();
        if (until == "prepared")
            return;
        page()->postType("microphone");
        // The offer is what makes the recorder ask the core to start. A recording stopped at
        // "prepared" is therefore one the core knows nothing about.
        page()->post({{"type", "offer"}, {"sdp", "v=0 offer"}});
        ASSERT_TRUE(spinUntil([&] {
            return core->count("team.dictation.start") == starts + 1 && host.refreshes == refreshes + 1;
        }));
        if (until == "offer")
            return;
        // The answer comes in the core's record and not in the reply to the start request. After
        // the id, conversation and status, the fields are the answer, the error message and the
        // text the core kept.
        recorder.update(TeamDictationState{*recorder.id(), "c1", "connected", "v=0 answer", {}, {}});
        ASSERT_TRUE(spinUntil([&] { return page()->answers.size() == 1; }));
        // Connected alone leaves the phase at connecting. It is "ready" that begins the listening.
        page()->postType("connected");
        if (until == "answered")
            return;
        page()->postType("ready");
        ASSERT_EQ(recorder.phase(), TeamDictation::Phase::Listening);
    }

    // Declared before the recorder, which is built from it.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::shared_ptr<ManualDictationClock> clock = std::make_shared<ManualDictationClock>();
    TeamDictation recorder{core};
    RecordingHost host;
    TeamConversationTarget target;
    QList<QPointer<ScriptedPage>> pages;
};

TEST_F(RecorderTest, OneRecordingFromBeginToText) {
    // Pre-loading makes a page before any recording exists, from the preload script alone.
    recorder.prewarmMedia();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0]->loadedScripts, QStringList{"preload script"});
    pages[0]->finishLoading();
    EXPECT_EQ(pages[0]->starts, 0) << "a pre-loaded page never starts before a recording is prepared";

    recorder.begin(&host, target, nullptr, {});
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Connecting);
    EXPECT_EQ(recorder.connectionLabel(), QString::fromUtf8("Preparing microphone…"));
    // The page has loaded already, so it is started as soon as the recording is prepared.
    ASSERT_TRUE(spinUntil([&] { return pages[0]->starts == 1; }));
    EXPECT_EQ(pages.size(), 1) << "the pre-loaded page is reused";
    // Permission to capture has been given by the time the page starts, since its script may ask
    // for the microphone at once.
    EXPECT_TRUE(pages[0]->mayCapture());
    pages[0]->postType("microphone");
    EXPECT_EQ(recorder.connectionLabel(), QString::fromUtf8("Connecting transcription…"));
    pages[0]->post({{"type", "offer"}, {"sdp", "v=0 offer"}});
    // A second offer in the same recording must not start the core again. The parameters below
    // still carry the first one.
    pages[0]->post({{"type", "offer"}, {"sdp", "v=0 again"}});
    ASSERT_TRUE(spinUntil([&] { return host.refreshes == 1; }));
    EXPECT_EQ(core->count("team.dictation.start"), 1) << "one start a recording";
    const QJsonObject start = core->paramsOf("team.dictation.start").first();
    EXPECT_EQ(start, (QJsonObject{{"memberId", "m1"},
                                  {"conversationId", "c1"},
                                  {"dictationId", *recorder.id()},
                                  {"sdp", "v=0 offer"}}));

    const TeamDictationState answered{*recorder.id(), "c1", "connected", "v=0 answer", {}, {}};
    recorder.update(answered);
    // The same record given twice stands for a core that repeats itself.
    recorder.update(answered);
    ASSERT_TRUE(spinUntil([&] { return !pages[0]->answers.isEmpty(); }))
        << "the answer never reached the page";
    // That the answer went out once can be claimed only when nothing is still on its way, so the
    // running call and the posted events are waited for before counting.
    ASSERT_TRUE(spinPastDetached("answering the dictation page")) << "the page was still being answered";
    ASSERT_TRUE(spinPastPosted()) << "what answering the page handed on never ran";
    EXPECT_EQ(pages[0]->answers, QStringList{"v=0 answer"}) << "each answer reaches the page once";
    pages[0]->postType("connected");
    // The only move of the clock in this test. It puts two seconds between the beginning and
    // "ready", which is the 2.0 expected for "listening" further down.
    clock->advance(2s);
    pages[0]->postType("ready");
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Listening);
    // The recording's time runs from "ready", so the two seconds spent connecting are not part of
    // it.
    EXPECT_EQ(recorder.startedAt(), clock->now());
    pages[0]->post({{"type", "transcript"}, {"text", "Please"}});
    pages[0]->post({{"type", "transcript"}, {"text", "Please review"}});
    EXPECT_EQ(recorder.transcript(), "Please review") << "a transcript replaces the one before";

    // Set before finish(), because the page answers with whatever stands here when it is asked.
    pages[0]->finishResult = QVariantMap{{"text", "Please review"}, {"complete", true}};
    const std::optional<TeamDictationResult> result = await(recorder.finish());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (TeamDictationResult{"Please review", true}));
    EXPECT_FALSE(recorder.error());
    // The order matters: the microphone is muted first so that no new words come in, then the
    // connection is waited for, and then the page is asked for its final text.
    EXPECT_EQ(pages[0]->calls, (QStringList{"answer", "mute", "whenConnected", "finish"}));
    // The recorder has dropped its id by now, so the id is taken from the start request, which
    // also shows that both requests name the same recording.
    EXPECT_EQ(core->paramsOf("team.dictation.finish").first(),
              (QJsonObject{{"memberId", "m1"},
                           {"conversationId", "c1"},
                           {"dictationId", start.value("dictationId")},
                           {"complete", true},
                           {"text", "Please review"}}));
    EXPECT_EQ(core->count("team.dictation.prepareFinish"), 1);
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle);
    EXPECT_FALSE(recorder.id());
    EXPECT_TRUE(recorder.target()) << "the target stays after the recording";
    // The old page may be deleted already or may still be closing, and either will do.
    EXPECT_TRUE(pages[0].isNull() || pages[0]->stopped);
    ASSERT_EQ(pages.size(), 2) << "a fresh page is pre-loaded after every recording";
    EXPECT_EQ(recorder.page(), pages[1]);
    for (const char *stage : {"permission", "mediaLoaded", "microphone", "offer", "transcriptionAnswer",
                              "connected", "listening"})
        EXPECT_TRUE(recorder.startupTimings().contains(stage)) << stage;
    EXPECT_DOUBLE_EQ(recorder.startupTimings().value("listening"), 2.0);
    for (const char *stage : {"muteReturned", "microphoneReleased", "serverPrepared", "resultReturned"})
        EXPECT_TRUE(recorder.finishTimings().contains(stage)) << stage;
    EXPECT_EQ(clock->pendingTimers(), 0) << "no watchdog or limit outlives the recording";
}

// The page's result decides what is sent to the core, and the core's reply decides what comes
// back. In the row where the page gives no object, the core's "kept" is still the result.
TEST_F(RecorderTest, WhatFinishingHandsBack) {
    // An incomplete result has both a text and an error, so the words are kept and the user is
    // warned. White space alone, or a reply without an object, counts as no speech.
    const struct {
        const char *name;
        QVariant page;    // the page's finish result
        QByteArray reply; // the core's finish reply
        std::optional<TeamDictationResult> result;
        std::optional<QString> error;
        QJsonValue sentText; // undefined: no "text" sent
        bool sentComplete;
    } cases[] = {
        {"complete", QVariantMap{{"text", "words"}, {"complete", true}},
         R"({"text":"  words \n","complete":true})", TeamDictationResult{"words", true}, std::nullopt,
         "words", true},
        {"incomplete", QVariantMap{{"text", "words"}}, R"({"text":"words","complete":false})",
         TeamDictationResult{"words", false},
         "The last words could not be finalized. Check the transcript before sending.", "words", false},
        {"only white space", QVariantMap{{"text", " "}, {"complete", true}},
         R"({"text":" \n ","complete":true})", std::nullopt,
         QString::fromUtf8(
             "No speech was transcribed. Check the selected microphone in Settings → Sound → Input "
             "and make sure its input level moves when you speak. Then try recording again."),
         " ", true},
        {"the page's result is not an object", QVariant(QStringLiteral("text")),
         R"({"text":"kept","complete":true})", TeamDictationResult{"kept", true}, std::nullopt,
         QJsonValue(QJsonValue::Undefined), false},
        {"a reply that is not an object", QVariantMap{{"text", "x"}, {"complete", true}}, "[1]", std::nullopt,
         QString::fromUtf8(
             "No speech was transcribed. Check the selected microphone in Settings → Sound → Input "
             "and make sure its input level moves when you speak. Then try recording again."),
         "x", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core->reply("team.dictation.finish", FakeReply::ok(c.reply));
        // Each recording has a page of its own, so the result can be set only after record() has
        // brought it up.
        record();
        page()->finishResult = c.page;
        const int before = core->count("team.dictation.finish");
        EXPECT_EQ(await(recorder.finish()), c.result);
        EXPECT_EQ(recorder.error(), c.error);
        ASSERT_EQ(core->count("team.dictation.finish"), before + 1);
        const QJsonObject sent = core->paramsOf("team.dictation.finish").last();
        // A missing key reads as undefined in a JSON object, so this one comparison covers both
        // the text that was sent and the text that was left out.
        EXPECT_EQ(sent.value("text"), c.sentText);
        EXPECT_EQ(sent.value("complete").toBool(), c.sentComplete);
        EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle);
    }
}

TEST_F(RecorderTest, AReplyThatIsNotJsonFailsTheRecordingAndKeepsTheText) {
    core->reply("team.dictation.finish", FakeReply::ok("not json"));
    record();
    // The live transcript is shorter than the final text, "Please review" against "Please review
    // the". The recovery below has to hold the longer one, so the page's result outranks what was
    // heard before it.
    page()->post({{"type", "transcript"}, {"text", "Please review"}});
    page()->finishResult = QVariantMap{{"text", "Please review the"}, {"complete", true}};
    EXPECT_FALSE(await(recorder.finish()));
    ASSERT_EQ(host.recoveries.size(), 1);
    EXPECT_EQ(host.recoveries[0].text, "Please review the");
    EXPECT_TRUE(host.recoveries[0].message.startsWith("The core's reply could not be read: "))
        << host.recoveries[0].message.toStdString();
    // The message went to the host together with the text, so the recorder does not show it a
    // second time.
    EXPECT_FALSE(recorder.error());
    EXPECT_EQ(core->count("team.dictation.recover"), 0) << "there was text";
    // The core had started and its finish was unusable, so it is told that the recording is over.
    EXPECT_EQ(core->count("team.dictation.cancel"), 1);
}

// A reply the core gives as a bare JSON value reads as an empty object: the recording goes on.
TEST_F(RecorderTest, ABareValueFromTheCoreIsAnEmptyReply) {
    for (const char *reply : {"true", "5", "null", "\"started\"", "[]"}) {
        SCOPED_TRACE(reply);
        core->reply("team.dictation.start", FakeReply::ok(reply));
        // Going through to listening is itself the check, as record() waits for each step after
        // the start request.
        record();
        EXPECT_FALSE(recorder.error());
        EXPECT_TRUE(host.recoveries.isEmpty());
        // The next reply needs a new recording, and a new one is refused while this one runs.
        recorder.cancel();
        ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Idle; }));
    }
}

TEST_F(RecorderTest, NothingHappensOutOfTurn) {
    EXPECT_FALSE(await(recorder.finish())) << "idle";
    recorder.fail("Ignored.", std::nullopt);
    EXPECT_FALSE(recorder.error()) << "fail while idle does nothing";

    // The page is connected but not ready, the last point at which the phase is still connecting.
    record("answered");
    const QString id = *recorder.id();
    EXPECT_FALSE(await(recorder.finish())) << "still connecting";
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Connecting);

    TeamConversationTarget other;
    other.key = {"m2", "c2"};
    // The call is dropped as a whole: neither the id nor the target of the running recording
    // changes.
    recorder.begin(&host, other, nullptr, {});
    EXPECT_EQ(recorder.id(), id) << "no new recording while one runs";
    EXPECT_EQ(recorder.target(), target);

    // An error that would end this recording if its id matched.
    recorder.update(TeamDictationState{"another", "c1", "error", {}, "Broken.", {}});
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Connecting) << "another recording's record is ignored";
    // No record at all means that the core has nothing to report, and not that the recording has
    // ended.
    recorder.update(std::nullopt);
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Connecting);
}

TEST_F(RecorderTest, PageMessagesAreCheckedBeforeTheyCount) {
    record();
    // Takes any value, so that wrong types can be posted as well as numbers.
    const auto level = [&](const QVariant &value) { page()->post({{"type", "level"}, {"level", value}}); };
    level(0.5);
    level(1.7);
    level(-0.2);
    level(QStringLiteral("0.9"));
    level(std::numeric_limits<double>::quiet_NaN());
    level(std::numeric_limits<double>::infinity());
    page()->post({{"type", "level"}});
    // The list has 40 places and starts with zeros. Of the seven messages three count: 0.5 stays,
    // 1.7 is cut to 1.0 and -0.2 is raised to 0.0. They stand at 37 to 39, and the zero at 36
    // shows that the text, the not-a-number, the infinity and the missing level added nothing.
    ASSERT_EQ(recorder.levels().size(), 40);
    EXPECT_EQ(recorder.levels().mid(37), (QList<double>{0.5, 1.0, 0.0}));
    EXPECT_EQ(recorder.levels()[36], 0.0);
    // More levels than there are places: the oldest fall out at the front and the length stays 40.
    for (int i = 0; i < 100; ++i)
        level(0.25);
    EXPECT_EQ(recorder.levels(), QList<double>(40, 0.25));

    // One good transcript, then bodies that are each wrong in one way. The text must survive them
    // all, so a faulty message neither clears nor replaces it.
    page()->post({{"type", "transcript"}, {"text", "kept"}});
    page()->post({{"type", "transcript"}});
    page()->post({{"type", "transcript"}, {"text", 4}});
    page()->post({{"kind", "transcript"}, {"text", "no type"}});
    page()->post({{"type", 7}, {"text", "typed wrong"}});
    page()->post({{"type", "unknown"}, {"text", "nope"}});
    // Emitted directly, because post() takes a map and this body is a bare string.
    emit page()->message(QVariant(QStringLiteral("not an object")));
    EXPECT_EQ(recorder.transcript(), "kept");

    page()->post({{"type", "finishStage"}, {"stage", "captureStopped"}});
    EXPECT_TRUE(recorder.finishTimings().isEmpty()) << "only while finishing";

    // A replaced page is not heard, even before it is gone.
    ScriptedPage *old = page();
    // Cancelling pre-loads a fresh page, which the next recording takes over.
    recorder.cancel();
    record();
    // The old page may be deleted by now, so its plain pointer is compared but not followed.
    ASSERT_NE(page(), old);
    // The guarded pointer says whether the old page is still there to speak.
    if (pages.first())
        pages.first()->post({{"type", "transcript"}, {"text", "from an old page"}});
    EXPECT_EQ(recorder.transcript(), "");

    // Idle: nothing is considered.
    recorder.cancel();
    // This page is the one pre-loaded after the cancel. Its error belongs to no recording.
    page()->post({{"type", "error"}, {"message", "Ignored"}});
    EXPECT_FALSE(recorder.error());
}

TEST_F(RecorderTest, FinishStagesAreRecordedOnlyByTheirNames) {
    record();
    // Holding the page's finish() keeps the recording in its finishing phase for as long as the
    // test needs. It must be set before finish() is called.
    page()->held.insert("finish");
    QCoro::Task<std::optional<TeamDictationResult>> finishing = recorder.finish();
    // Finishing mutes the page and waits for the connection first, so the page's own finish() is
    // reached some turns later.
    ASSERT_TRUE(spinUntil([&] { return page()->pending.contains("finish"); }));
    clock->advance(250ms);
    page()->post({{"type", "finishStage"}, {"stage", "audioDrained"}});
    page()->post({{"type", "finishStage"}, {"stage", "somethingElse"}});
    page()->post({{"type", "finishStage"}, {"stage", 3}});
    // Finish stages are timed from the call of finish(): the clock moved 250 ms since then, so
    // 0.25 seconds.
    EXPECT_DOUBLE_EQ(recorder.finishTimings().value("audioDrained"), 0.25);
    EXPECT_FALSE(recorder.finishTimings().contains("somethingElse"));
    page()->finishResult = QVariantMap{{"text", "x"}, {"complete", true}};
    // The held call is answered by hand. Setting finishResult alone does not wake a call that is
    // already waiting.
    page()->pending.take("finish")->succeed(page()->finishResult);
    // Awaited so that the recording is over before the fixture takes the recorder apart.
    await(std::move(finishing));
}

// The watchdog runs from the beginning of a recording. The two signals may come in either order,
// and one without the other does not stop it.
TEST_F(RecorderTest, TheWatchdogWantsBothReadyAndConnectedWithin35Seconds) {
    const struct {
        const char *name;
        bool ready, connected;
        bool fails;
    } cases[] = {
        {"ready without connected", true, false, true},
        {"connected without ready", false, true, true},
        {"both", true, true, false},
        {"neither", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.setError(std::nullopt);
        // Goes no further than preparation, so each row posts the two signals itself.
        record("prepared");
        if (c.connected)
            page()->postType("connected");
        if (c.ready)
            page()->postType("ready");
        // Stops one second short: nothing may fail at 34 seconds, and the next second lands
        // exactly on the limit of 35.
        clock->advance(34s);
        EXPECT_NE(recorder.phase(), TeamDictation::Phase::Idle);
        clock->advance(1s);
        EXPECT_EQ(recorder.phase() == TeamDictation::Phase::Idle, c.fails);
        EXPECT_EQ(recorder.error(), c.fails ? std::optional<QString>(connectMessage) : std::nullopt);
        // Ends the row that survived. The failed rows are idle already, where cancelling does no
        // more than clear the error and replace the page.
        recorder.cancel();
    }
}

TEST_F(RecorderTest, TheWatchdogStillFiresWhileFinishingWithoutAConnection) {
    record("prepared");
    // Ready without connected is enough to listen, and so enough for finish() to be accepted.
    page()->postType("ready");
    // The page never reports a connection, so without the watchdog finish() would wait for ever.
    page()->held.insert("whenConnected");
    QCoro::Task<std::optional<TeamDictationResult>> finishing = recorder.finish();
    ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Finishing; }));
    clock->advance(35s);
    // The failure has to end the waiting finish() too, which then hands back nothing.
    EXPECT_FALSE(await(std::move(finishing)));
    EXPECT_EQ(recorder.error(), connectMessage);
}

TEST_F(RecorderTest, TheRecordingLimitEndsListeningAsStopAndEdit) {
    record();
    // The limit is 600 seconds of listening, tried one second before and exactly at it.
    clock->advance(599s);
    EXPECT_TRUE(host.finishes.isEmpty());
    clock->advance(1s);
    // The limit hands the ending to the host through the event loop, so it is not there as soon as
    // the clock has moved.
    ASSERT_TRUE(spinUntil([&] { return host.finishes.size() == 1; }));
    // The recorder does not finish by itself. It asks its host to, and false is the value for
    // stopping to edit.
    EXPECT_EQ(host.finishes.first(), false);

    // A limit that falls due after the owner finished does nothing.
    recorder.cancel();
    host.finishes.clear();
    record();
    page()->finishResult = QVariantMap{{"text", "x"}, {"complete", true}};
    await(recorder.finish());
    // Well past 600 seconds, so a limit left running by the finished recording would have fallen
    // due.
    clock->advance(700s);
    ASSERT_TRUE(spinPastPosted()) << "what the limit handed on never ran";
    EXPECT_TRUE(host.finishes.isEmpty());
}

TEST_F(RecorderTest, TheCoresRecordCanFailOrCancel) {
    record();
    // The record has an error status and no message, so the recorder supplies its own. The last
    // field is the text the core kept.
    recorder.update(TeamDictationState{*recorder.id(), "c1", "error", {}, {}, "what the core kept"});
    ASSERT_EQ(host.recoveries.size(), 1);
    EXPECT_EQ(host.recoveries[0].message, "Voice is unavailable. Try reconnecting.");
    EXPECT_EQ(host.recoveries[0].text, "what the core kept");
    EXPECT_EQ(core->count("team.dictation.recover"), 0) << "the core's text is the fallback";

    record();
    // An error from earlier, to show that a cancel coming from the core clears it as the user's
    // own does.
    recorder.setError("Old");
    recorder.update(TeamDictationState{*recorder.id(), "other conversation", "cancelled", {}, {}, {}});
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle) << "the conversation id is not compared";
    EXPECT_FALSE(recorder.error());
}

// The order in which a failure looks for text: the page's transcript, then the fallback handed to
// fail(), then the core, which is asked only if it had started. Text found goes to the host with
// the message. With none, the message becomes the recorder's error.
TEST_F(RecorderTest, FailuresKeepWhatWasHeard) {
    const struct {
        const char *name;
        QString transcript;
        std::optional<QString> fallback;
        bool serverStarted;
        QByteArray recovered; // reply of "team.dictation.recover"
        int recovers;
        std::optional<QString> handedText; // to the host
        std::optional<QString> error;
    } cases[] = {
        {"the page's transcript", "  heard \n", std::nullopt, true, R"({"text":"core"})", 0, "heard",
         std::nullopt},
        {"the fallback", "", "fallback", true, R"({"text":"core"})", 0, "fallback", std::nullopt},
        {"the core's recovered text", "", std::nullopt, true, R"({"text":"core text"})", 1, "core text",
         std::nullopt},
        {"recovery of white space", "", std::nullopt, true, R"({"text":"  "})", 1, std::nullopt, "Broke."},
        {"recovery that fails", "", std::nullopt, true, "not json", 1, std::nullopt, "Broke."},
        {"before the core started", "", std::nullopt, false, R"({"text":"core"})", 0, std::nullopt, "Broke."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the host and the core, so the list is cleared here and the requests are
        // counted from the row's beginning.
        host.recoveries.clear();
        core->reply("team.dictation.recover", FakeReply::ok(c.recovered));
        const int recovers = core->count("team.dictation.recover");
        record(c.serverStarted ? "listening" : "prepared");
        if (!c.transcript.isEmpty())
            page()->post({{"type", "transcript"}, {"text", c.transcript}});
        // The core's reply is held back so that the state while it is being asked can be looked
        // at.
        if (c.recovers)
            core->hold("team.dictation.recover");
        recorder.fail("Broke.", c.fallback);
        if (c.recovers) {
            EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Finishing) << "recovering";
            EXPECT_FALSE(recorder.page()) << "the page is stopped while the core is asked";
            // A second failure during the recovery must neither ask the core again nor replace the
            // first message. The checks below still expect one request and "Broke.".
            recorder.fail("Again.", std::nullopt);
            ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
            // Holding ends before the release, so a later request is answered at once. The one
            // already waiting is let go by hand.
            core->hold("team.dictation.recover", false);
            core->releaseNext();
            ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Idle; }));
        }
        EXPECT_EQ(core->count("team.dictation.recover") - recovers, c.recovers) << "one recovery a recording";
        EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle);
        if (c.handedText) {
            // Fatal, because the lines after it read the first element.
            ASSERT_EQ(host.recoveries.size(), 1);
            EXPECT_EQ(host.recoveries[0].text, *c.handedText);
            EXPECT_EQ(host.recoveries[0].message, "Broke.");
            EXPECT_EQ(host.recoveries[0].target, target);
        } else {
            EXPECT_TRUE(host.recoveries.isEmpty());
        }
        EXPECT_EQ(recorder.error(), c.error);
        recorder.setError(std::nullopt);
    }
}

TEST_F(RecorderTest, CancellingTellsTheCoreOnlyWhenItStarted) {
    // No offer was made, so the core never started and there is nothing to tell it.
    record("prepared");
    recorder.cancel();
    // A request sent by mistake might still be queued, so the queue runs empty before none are
    // counted.
    ASSERT_TRUE(spinPastPosted()) << "what the cancel handed on never ran";
    EXPECT_EQ(core->count("team.dictation.cancel"), 0);
    EXPECT_EQ(recorder.target(), target) << "kept after cancel";

    record();
    // Kept here because cancelling clears the recorder's id, while the request must still carry
    // it.
    const QString id = *recorder.id();
    recorder.setError("Shown");
    recorder.cancel();
    ASSERT_TRUE(spinUntil([&] { return core->count("team.dictation.cancel") == 1; }));
    EXPECT_EQ(core->paramsOf("team.dictation.cancel").first(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}, {"dictationId", id}}));
    EXPECT_FALSE(recorder.error());
    EXPECT_EQ(recorder.target(), target);

    // Idle: the error goes and the pre-loaded page is replaced; the core hears nothing.
    ScriptedPage *preloaded = page();
    recorder.setError("Shown");
    recorder.cancel();
    EXPECT_FALSE(recorder.error());
    EXPECT_NE(page(), preloaded);
    // The count below must not be read while an earlier cancel is still being sent, so the running
    // call is waited for by its name and the posted events after it.
    ASSERT_TRUE(spinPastDetached("cancelling a dictation")) << "the core was still being told of a cancel";
    ASSERT_TRUE(spinPastPosted()) << "what the cancel handed on never ran";
    EXPECT_EQ(core->count("team.dictation.cancel"), 1);
}

TEST_F(RecorderTest, ClosingTheWindowCancels) {
    QWindow window;
    // The window is handed over with the recording, which is how the recorder comes to hear of its
    // closing.
    recorder.begin(&host, target, &window, {});
    QCloseEvent close;
    // The event is delivered directly, so the recording has ended when the call returns and the
    // window need never be shown.
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle);
}

TEST_F(RecorderTest, ThePagesProcessEnding) {
    record();
    page()->post({{"type", "transcript"}, {"text", "so far"}});
    // The page's process ends in the middle of a recording, so this is a failure like any other
    // and what was heard goes to the host.
    page()->die();
    ASSERT_EQ(host.recoveries.size(), 1);
    EXPECT_EQ(host.recoveries[0].message, "The microphone connection stopped. Try again.");
    EXPECT_EQ(host.recoveries[0].text, "so far");

    // While idle the page is dropped quietly and the next recording loads a new one.
    const qsizetype loaded = pages.size();
    // This is the page pre-loaded after the failure, which no recording uses yet.
    page()->die();
    EXPECT_FALSE(recorder.page());
    // No page is loaded in its place while idle, so one that died at each load could not keep the
    // recorder busy in a circle.
    EXPECT_EQ(pages.size(), loaded);
    EXPECT_FALSE(recorder.error());
    record();
    EXPECT_EQ(pages.size(), loaded + 1);
}

TEST_F(RecorderTest, TargetResolutionAndPreparationFailures) {
    TeamConversationTarget resolved = target;
    resolved.key.conversationID = "c9";
    // The target given at first is provisional. The last argument is asked for the final one
    // before preparation goes on, and what it returns replaces the first.
    recorder.begin(
        &host, target, nullptr,
        [resolved]() -> QCoro::Task<std::optional<TeamConversationTarget>> { co_return resolved; });
    // Permission comes after the destination, so once it is recorded the target must be the
    // resolved one.
    ASSERT_TRUE(spinUntil([&] { return recorder.startupTimings().contains("permission"); }));
    EXPECT_EQ(recorder.target(), resolved);
    EXPECT_TRUE(recorder.startupTimings().contains("destination"));
    recorder.cancel();

    recorder.begin(&host, target, nullptr, []() -> QCoro::Task<std::optional<TeamConversationTarget>> {
        throw CoreError("Open a conversation with this Team member first.");
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // task and thrown where the recorder awaits it, not out of the call itself.
        co_return std::nullopt;
    });
    ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Idle; }));
    EXPECT_EQ(recorder.error(), "Open a conversation with this Team member first.");

    // Left to the end of the test, because the failing preparation replaces the working one for
    // every later recording.
    recorder.setMediaPreparation(
        []() -> QCoro::Task<QString> {
            throw CoreError("The voice component is missing. Rebuild or reinstall Kelm.");
            co_return QString();
        },
        std::nullopt);
    recorder.begin(&host, target, nullptr, {});
    // Each failed step before listening brings the recorder back to idle with that step's own
    // message, so another recording can begin.
    ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Idle; }));
    EXPECT_EQ(recorder.error(), "The voice component is missing. Rebuild or reinstall Kelm.");
}

TEST_F(RecorderTest, TranscriptsAreCutByWholeCharactersAndSentWhole) {
    // 90,000 characters whose last is a thumbs-up with a skin tone (four UTF-16 units), then one more.
    const QString thumbs = QString::fromUtf8("👍🏽");
    ASSERT_EQ(thumbs.size(), 4);
    const QString text = QString(89999, 'a') + thumbs + QString::fromUtf8("é");
    record();
    page()->post({{"type", "transcript"}, {"text", text}});
    // The limit counts characters as a reader sees them: 89,999 letters and one emoji make 90,000,
    // though they fill 90,003 UTF-16 units. A cut at 90,000 units would have split the emoji after
    // its first unit.
    EXPECT_EQ(recorder.transcript().size(), 89999 + 4) << "the emoji is cut whole, the accent left out";
    EXPECT_TRUE(recorder.transcript().endsWith(thumbs));
    page()->finishResult = QVariantMap{{"text", text}, {"complete", true}};
    core->reply("team.dictation.finish", FakeReply::ok(R"({"text":"short","complete":true})"));
    await(recorder.finish());
    // The limit is for the text kept for display. The page's final text goes to the core uncut,
    // with the accented letter at its end.
    EXPECT_EQ(core->paramsOf("team.dictation.finish").last().value("text").toString(), text)
        << "the core receives the whole text";

    const QString combining = QString::fromUtf8("e\u0301");
    // A letter and its combining accent are two units but one character, so asking for one gives
    // both.
    EXPECT_EQ(firstGraphemes(combining + combining, 1), combining);
    // Asking for more characters than there are gives the text unchanged.
    EXPECT_EQ(firstGraphemes("abc", 5), "abc");
}

TEST_F(RecorderTest, DiagnosticsAreWrittenOnlyWhenAskedForExactly) {
    for (const char *value : {"true", "1"}) {
        // The recorder exists already when the variable is set, and its value changes between the
        // rounds, so it has to be read again for each recording.
        qputenv("KELM_DICTATION_DIAGNOSTICS", value);
        // Only the recording itself is captured, so what cancelling writes is not part of the
        // check.
        testing::internal::CaptureStderr();
        record("prepared");
        const std::string written = testing::internal::GetCapturedStderr();
        recorder.cancel();
        if (QByteArray(value) == "1")
            EXPECT_NE(written.find("Kelm dictation permission: 0 ms\n"), std::string::npos) << written;
        else
            EXPECT_EQ(written.find("Kelm dictation"), std::string::npos) << written;
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run in it.
    qunsetenv("KELM_DICTATION_DIAGNOSTICS");
}

} // namespace
