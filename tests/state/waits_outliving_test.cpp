// Waits that outlive what they wait on: callers of a model that goes away go on and learn it is gone, and a
// scripted core's held calls end with the core, or when abandoned, instead of keeping their callers (and
// the core they hold) suspended for good.
#include "app_model_fixture.h"

#include "core/core_error.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// How a task ended; shared with the task, which may end after the test (when it fails).
using End = std::shared_ptr<std::optional<QString>>;

End noEnd() {
    return std::make_shared<std::optional<QString>>();
}

// Runs the task to its end and notes how it ended.
template <class T> QCoro::Task<void> noteEnd(QCoro::Task<T> task, End end) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            *end = QStringLiteral("returned");
        } else {
            const T value = co_await std::move(task);
            *end = QStringLiteral("returned %1").arg(value);
        }
    } catch (const CoreError &error) {
        *end = QStringLiteral("threw: ") + error.message();
    }
}

TEST(FakeCoreHeldCallTest, EndsWhenTheCoreGoesAwayOrItsHeldCallsAreAbandoned) {
    struct Case {
        const char *name;
        bool callerKeepsTheCore; // as the application's parts keep their client while a call runs
    };
    for (const Case &c : {Case{"core destroyed", false}, Case{"held calls abandoned", true}}) {
        SCOPED_TRACE(c.name);
        auto core = std::make_shared<FakeCore>();
        core->reply("entry.accept", FakeReply::ok("{}"));
        core->hold("entry.accept");
        const std::weak_ptr<FakeCore> watched = core;
        const End end = noEnd();
        // Left to run on by itself: its frame, and the core it may keep, go when it ends.
        [](FakeCore &core, [[maybe_unused]] std::shared_ptr<FakeCore> kept, End end) -> QCoro::Task<void> {
            const QString method = QStringLiteral("entry.accept");
            QCoro::Task<void> noted = noteEnd(core.call(method), end);
            co_await std::move(noted);
        }(*core, c.callerKeepsTheCore ? core : nullptr, end);
        ASSERT_EQ(core->heldCount(), 1);

        if (c.callerKeepsTheCore)
            core->abandonHeldCalls();
        core.reset();
        ASSERT_TRUE(spinUntil([&] { return end->has_value(); }, 2s)) << "the held call ends";
        EXPECT_EQ(*end, "threw: The scripted core went away before the call was released.");
        EXPECT_TRUE(watched.expired()) << "and lets its caller, and the core, go";
    }
}

TEST(ModelGoneTest, CallersWaitingOnTheModelGoOnWhenItGoesAway) {
    AppModelFixture fixture;
    const ProjectJson alpha("Alpha");
    const QString entryID = newID();
    SnapshotJson snapshot = alpha.snapshot();
    snapshot.entries = QJsonArray{entryJson(entryID, alpha.collections.first(), "One")};
    fixture.serve(snapshot);
    AppModel &app = fixture.make();
    await(app.refresh());
    fixture.core->hold("entry.rename");
    fixture.core->hold("system.snapshot");

    // The writer and a pass run, and start() runs with a second caller joining it.
    app.enqueueOutline(OutlineChange::Rename{entryID, "One", "Uno"});
    ASSERT_TRUE(app.outlineWriterRunning());
    const TeamNoteTarget target{entryID, alpha.id, alpha.collections.first(), "One", "", 1};
    app.appendDictatedNote("Call back", target, false);
    struct Case {
        const char *name;
        QString expected;
        End end = noEnd();
    };
    Case cases[] = {
        {"waiting for the writer", "returned 0"},
        {"outline writes settled", "returned 0"},
        {"saving a dictated note", "threw: The note editor is no longer available."},
        {"refresh", "returned"},
        {"start", "returned"},
        {"start joined", "returned"},
    };
    std::vector<QCoro::Task<void>> waits;
    waits.push_back(noteEnd(app.waitForOutlineWriter(), cases[0].end));
    waits.push_back(noteEnd(app.outlineWritesSettled("Refused."), cases[1].end));
    waits.push_back(noteEnd(app.saveDictatedNote(target), cases[2].end));
    waits.push_back(noteEnd(app.refresh(), cases[3].end));
    waits.push_back(noteEnd(app.start(), cases[4].end));
    waits.push_back(noteEnd(app.start(), cases[5].end));
    ASSERT_TRUE(spinPastPosted()) << "what the waits handed on never ran";
    for (const Case &c : cases)
        EXPECT_FALSE(*c.end) << c.name << " waits";

    fixture.model.reset();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(spinUntil([&] { return c.end->has_value(); }, 2s));
        EXPECT_EQ(*c.end, c.expected);
    }
}

} // namespace
