/*
 * Drives AppDelegate's quit decision against a fake core, both through requestQuit and through a
 * SIGTERM raised in the test process itself. Renames enter the model's outline queue, the fake
 * core accepts, fails or holds them, and the tests read the outcome from quitApproved, the model's
 * error message and whether the core was stopped. An ordinary quit waits for queued writes and is
 * refused while a failed one stays queued; SIGTERM gets through in both situations and keeps the
 * remaining changes for the next start. Replies and holds are set up before the rename or quit
 * that meets them.
 */
#include "core/development_context.h"
#include "main_window_fixture.h"
#include "shell/app_delegate.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace kelm {
namespace {

using test::FakeReply;
using test::WindowHarness;

const QString kEntry1 = QStringLiteral("0b8a4d4c-9d1e-4a55-8a70-4f2f1e3a0001");
const QString kEntry2 = QStringLiteral("0b8a4d4c-9d1e-4a55-8a70-4f2f1e3a0002");

test::SnapshotJson withEntries() {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    // The titles match the old titles the tests pass with their renames and with the inline draft,
    // so each change starts from what the snapshot holds.
    snapshot.entries = {test::entryJson(kEntry1, "C1", "Old one", 0),
                        test::entryJson(kEntry2, "C1", "Old two", 1)};
    return snapshot;
}

// The core takes every rename and answers with the renamed entry.
FakeReply acceptRename(const QJsonObject &params) {
    QJsonObject entry =
        test::entryJson(params.value("id").toString(), "C1", params.value("title").toString());
    // insert replaces an existing key, so the reply carries revision 2 whatever entryJson put
    // there, and a second rename of the same entry would get 2 again.
    entry.insert("revision", 2);
    return FakeReply::ok(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

class QuitPathTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the spy goes before the delegate it watches, and the
    // delegate before the harness that owns its model. Moving the harness down would leave the
    // delegate with a model already gone.
    WindowHarness harness{withEntries()};
    AppDelegate delegate;
    QSignalSpy approved{&delegate, &AppDelegate::quitApproved};

    void SetUp() override {
        harness.start();
        delegate.setModel(harness.model.get());
    }

    AppModel &model() { return *harness.model; }
    void rename(const QString &id, const QString &from, const QString &to) {
        model().enqueueOutline(OutlineChange::Rename{id, from, to});
    }
};

// Without a model there is no queue to wait for, so the approval comes inside requestQuit itself:
// the count is read with no turn of the event loop between.
TEST(QuitWithoutModel, MayQuitAtOnce) {
    AppDelegate delegate;
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::Now);
    delegate.requestQuit();
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(QuitPathTest, NothingQueuedQuitsAtOnceAndStopsTheCore) {
    delegate.requestQuit();
    EXPECT_EQ(approved.count(), 1);
    EXPECT_TRUE(harness.core->stopped());
    delegate.requestQuit();
    EXPECT_EQ(approved.count(), 1) << "a finished quit is not approved twice";
}

TEST_F(QuitPathTest, WaitsForTwoAcceptedWritesThenQuits) {
    harness.core->on(QStringLiteral("entry.rename"), acceptRename);
    // A held call reaches the core but gets no answer until releaseNext, which lets the test look
    // at the quit between the two writes.
    harness.core->hold(QStringLiteral("entry.rename"));
    rename(kEntry1, QStringLiteral("Old one"), QStringLiteral("New one"));
    rename(kEntry2, QStringLiteral("Old two"), QStringLiteral("New two"));
    // Two renames are queued but only one call is held: the writer sends the second only after the
    // first is answered.
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));

    delegate.requestQuit();
    EXPECT_TRUE(delegate.decisionPending());
    delegate.requestQuit(); // joins the pending decision
    EXPECT_EQ(approved.count(), 0);
    EXPECT_FALSE(harness.core->stopped());

    ASSERT_TRUE(harness.core->releaseNext());
    // The count is back at 1 because the release let the writer go on to the second rename, which
    // is now the held call.
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
    EXPECT_EQ(approved.count(), 0) << "one write still to go";
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(test::spinUntil([&] { return approved.count() == 1; }));

    EXPECT_EQ(harness.core->count(QStringLiteral("entry.rename")), 2);
    EXPECT_TRUE(model().outlineChanges().isEmpty());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_TRUE(harness.core->stopped());
    EXPECT_FALSE(delegate.decisionPending());
    // The approval can arrive before the writer has wound up. Its end and the events it posted are
    // run through first, so that a second approval caused by either would show in the last count.
    ASSERT_TRUE(test::spinUntil([&] { return !model().outlineWriterRunning(); }))
        << "the outline writer never ended after its last write";
    ASSERT_TRUE(test::spinPastPosted()) << "what the last write handed on never ran";
    EXPECT_EQ(approved.count(), 1) << "the quit was approved again";
}

TEST_F(QuitPathTest, RefusesWhileTheQueueIsPausedAndQuitsOnceDiscarded) {
    harness.core->reply(QStringLiteral("entry.rename"),
                        FakeReply::failure(QStringLiteral("The entry changed.")));
    rename(kEntry1, QStringLiteral("Old one"), QStringLiteral("New one"));
    ASSERT_TRUE(test::spinUntil([&] { return model().outlineWriteError().has_value(); }));
    // The failed write ends the writer but leaves its change in the queue. That is the paused
    // state in which the quit below is refused.
    ASSERT_FALSE(model().outlineWriterRunning());

    QSignalSpy decided(&delegate, &AppDelegate::terminationDecided);
    delegate.requestQuit();
    ASSERT_TRUE(test::spinUntil([&] { return decided.count() == 1; }));
    // The signal's first argument tells whether the application may end; false is the refusal.
    EXPECT_FALSE(decided.first().first().toBool());
    EXPECT_EQ(approved.count(), 0);
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Save or discard the pending outline changes before quitting."));
    EXPECT_FALSE(harness.core->stopped());
    EXPECT_EQ(model().outlineChanges().size(), 1) << "the change stays queued";

    model().setErrorMessage(std::nullopt);
    // Discarding empties the queue, so the next request has nothing to wait for and is approved
    // within the call, as the check without a spin shows.
    ASSERT_TRUE(model().discardOutlineChanges());
    delegate.requestQuit();
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(QuitPathTest, CommitsATitleBeingEditedAndWritesItFirst) {
    harness.core->on(QStringLiteral("entry.rename"), acceptRename);
    // The test only sets the draft and never commits it, so the rename counted below can come only
    // from the quit. The spaces around the typed text show that the title is trimmed: "  Typed
    // title " reaches the core as "Typed title".
    model().setInlineTitleDraft(
        kEntry1, InlineTitleDraft{QStringLiteral("  Typed title "), QStringLiteral("Old one")});

    delegate.requestQuit();
    ASSERT_TRUE(test::spinUntil([&] { return approved.count() == 1; }));
    const QList<QJsonObject> renames = harness.core->paramsOf(QStringLiteral("entry.rename"));
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].value("id").toString(), kEntry1);
    EXPECT_EQ(renames[0].value("title").toString(), QStringLiteral("Typed title"));
    EXPECT_TRUE(model().inlineTitleDrafts().isEmpty());
}

// A logout or a service stop is followed by a kill: SIGTERM ends the application on its own terms rather
// than leaving it refusing each signal until the kill cuts the core short.
TEST_F(QuitPathTest, SigtermEndsTheApplicationThoughChangesStayQueued) {
    harness.core->reply(QStringLiteral("entry.rename"),
                        FakeReply::failure(QStringLiteral("The entry changed.")));
    rename(kEntry1, QStringLiteral("Old one"), QStringLiteral("New one"));
    ASSERT_TRUE(test::spinUntil([&] { return model().outlineWriteError().has_value(); }));
    // This has to succeed before the raise: SIGTERM's default action would end the whole test
    // program.
    ASSERT_TRUE(delegate.handleTermination());

    ::raise(SIGTERM);
    ASSERT_TRUE(test::spinUntil([&] { return approved.count() == 1; }))
        << "SIGTERM was refused while an outline change stayed queued";
    EXPECT_EQ(model().errorMessage(), std::nullopt) << "nobody is there to read a refusal";
    EXPECT_TRUE(harness.core->stopped());
    // With nothing kept, value_or gives an empty array, so the check fails on a size of 0 instead
    // of reading an empty optional.
    EXPECT_EQ(model().keptOutlineChanges().value_or(QJsonArray()).size(), 1)
        << "the change still queued was dropped rather than kept for the next start";
    EXPECT_FALSE(harness.defaults->contains(model().keptOutlineChangesKey()))
        << "a queued title was kept in the shared defaults, readable by others";
}

TEST_F(QuitPathTest, SigtermWaitsForTheWriterOnlyWithinItsBound) {
    harness.core->on(QStringLiteral("entry.rename"), acceptRename);
    // Nothing in this test releases the call, so the write never ends and only the bound can let
    // the quit through.
    harness.core->hold(QStringLiteral("entry.rename"));
    rename(kEntry1, QStringLiteral("Old one"), QStringLiteral("New one"));
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
    ASSERT_TRUE(delegate.handleTermination());
    // Shortens the wait to 50 ms, so the approval below comes from the bound running out.
    delegate.setDecisionBound(std::chrono::milliseconds(50));

    ::raise(SIGTERM);
    ASSERT_TRUE(test::spinUntil([&] { return approved.count() == 1; }))
        << "SIGTERM waited past its bound for a write the core never answered";
    EXPECT_TRUE(harness.core->stopped());
    // A change already sent but not answered still counts as unwritten, so it is kept like one
    // that was never sent.
    EXPECT_EQ(model().keptOutlineChanges().value_or(QJsonArray()).size(), 1)
        << "the change the writer was still waiting on was dropped rather than kept for the next start";
}

TEST(QuitTermination, SigtermTakesTheQuitPathInAnyWorkspace) {
    AppDelegate delegate;
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    ASSERT_TRUE(delegate.handleTermination())
        << "no SIGTERM watcher: a logout would end the application at once, losing what is being typed";
    // A second call reports success as well, so callers need not track whether the handler is in
    // place.
    EXPECT_TRUE(delegate.handleTermination()) << "installed once, still installed";

    ::raise(SIGTERM); // handled: the process goes on and the quit takes the usual path
    ASSERT_TRUE(test::spinUntil([&] { return approved.count() == 1; }));
}

} // namespace
} // namespace kelm
