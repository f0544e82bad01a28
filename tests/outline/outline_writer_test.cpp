/*
 * Queues outline edits on the model and checks what reaches the core, what the outline shows
 * meanwhile and what stays queued when a write fails. Tests load a snapshot, tell the core which
 * methods to hold, refuse or answer in a special way, enqueue changes, and wait for the writer
 * before they look at the result. An edit shows at once, while the writer sends the queue one
 * change at a time from the front. A failure pauses the writer with the failed change still first,
 * until the queue is retried or discarded. Moves and trashes depend on entry revisions, so a
 * snapshot refresh may have to come before them.
 */
#include "outline_model_fixture.h"

#include <qcoro/qcorotask.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Compared whole, as the message the owner sees when a change names an entry that the snapshot
// lacks.
const QString unavailable = QStringLiteral("The entry is no longer available. Refresh to review it.");

// The title differs from the id, so a rename queued behind the insert has to give "Untitled entry"
// as its old title.
Entry newEntry(const QString &id, std::optional<QString> parent = std::nullopt) {
    Entry entry = outlineEntry(id, std::move(parent));
    entry.title = QStringLiteral("Untitled entry");
    return entry;
}

class OutlineWriterTest : public OutlineModelTest {};

} // namespace

TEST_F(OutlineWriterTest, InsertRenameMoveWritesInOrderAndRefreshesRevisionsBeforeTheMove) {
    load({outlineEntry("B", std::nullopt, 0)});
    // Holding the snapshot reply stops the writer between the rename and the move, which leaves
    // time to inspect the queue and to change the revision.
    core->held.insert("system.snapshot");

    model->enqueueOutline(OutlineChange::Insert{newEntry("a"), std::nullopt});
    model->enqueueOutline(OutlineChange::Rename{"a", "Untitled entry", "Alpha"});
    model->enqueueOutline(OutlineChange::Move{"a", std::nullopt, "B", "backlog"});
    EXPECT_TRUE(model->outlineWriterRunning());
    EXPECT_EQ(group(model->outlineEntries()), "a B"); // shown before anything is written

    // The move waits for a full refresh; meanwhile someone else edits "a" in the core.
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("system.snapshot").isEmpty(); }));
    // methods() leaves out system.snapshot, which has been called by now. The rename went out
    // without waiting for the refresh; only the move waits.
    EXPECT_EQ(core->methods(), (QStringList{"entry.create", "entry.rename"}));
    // The create and the rename left the queue as they were written, so only the move remains.
    EXPECT_EQ(model->outlineChanges().size(), 1);
    EXPECT_TRUE(model->outlineRevisionsNeedRefresh());
    // Index 1 is "a", created after B was loaded. Revision 7 is in neither earlier reply, so the
    // move can learn it only from the refresh.
    core->entries[1].revision = 7;
    core->held.clear();
    ASSERT_TRUE(settle());

    EXPECT_EQ(core->methods(), (QStringList{"entry.create", "entry.rename", "entry.move"}));
    const QJsonObject create = core->callsOf("entry.create").first().params;
    // An absent key would read as Undefined, which is not equal to Null, so the null has to be
    // sent explicitly.
    EXPECT_EQ(create.value("parentId"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(create.value("beforeId"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(create.value("title"), "Untitled entry");
    const QJsonObject rename = core->callsOf("entry.rename").first().params;
    // The rename's old title goes out as expectedTitle, whereas the move is guarded by
    // expectedRevision.
    EXPECT_EQ(rename.value("expectedTitle"), "Untitled entry");
    EXPECT_EQ(rename.value("title"), "Alpha");
    const QJsonObject move = core->callsOf("entry.move").first().params;
    EXPECT_EQ(move.value("expectedRevision").toInteger(), 7);
    EXPECT_EQ(move.value("beforeId"), "B");
    EXPECT_EQ(move.value("parentId"), QJsonValue(QJsonValue::Null));

    EXPECT_TRUE(model->outlineChanges().isEmpty());
    EXPECT_FALSE(model->outlineWriteError());
    EXPECT_EQ(group(model->snapshot().entries), "a B");
    EXPECT_EQ(shown("a")->title, "Alpha");
    // Three writes raise it by only two, so it is not a plain count of writes.
    EXPECT_EQ(model->outlineMutationGeneration(), 2);
}

TEST_F(OutlineWriterTest, FailurePausesWithTheTailKeptUntilRetry) {
    load({outlineEntry("X", std::nullopt, 0), outlineEntry("Y", std::nullopt, 1),
          outlineEntry("Z", std::nullopt, 2)});
    // Refuses every entry.move until the failures are cleared, so the rename before it gets
    // through and the trash behind it is never tried.
    core->failures.insert("entry.move", "The entry changed since you loaded it.");

    model->enqueueOutline(OutlineChange::Rename{"X", "X", "Ex"});
    model->enqueueOutline(OutlineChange::Move{"Y", std::nullopt, "X", "backlog"});
    model->enqueueOutline(OutlineChange::Trash{"Z"});
    ASSERT_TRUE(settle());

    EXPECT_EQ(model->outlineWriteError(), "The entry changed since you loaded it.");
    // The refused move stays at the front and the trash keeps its place behind it. The rename was
    // written and is not undone.
    ASSERT_EQ(model->outlineChanges().size(), 2);
    EXPECT_TRUE(std::holds_alternative<OutlineChange::Move>(model->outlineChanges()[0].action));
    EXPECT_TRUE(std::holds_alternative<OutlineChange::Trash>(model->outlineChanges()[1].action));
    EXPECT_EQ(core->find("X")->title, "Ex");
    // Z is hidden although its trash was never sent, because the outline shows the queued changes
    // on top of the snapshot.
    EXPECT_EQ(group(model->outlineEntries()), "Y X"); // still shown

    // Later edits queue up but nothing is sent while paused; a second start does nothing.
    const qsizetype sent = core->calls.size();
    model->enqueueOutline(OutlineChange::Rename{"Y", "Y", "Why"});
    model->startOutlineWriter();
    EXPECT_FALSE(model->outlineWriterRunning());
    // Lets any work already started run to its end first; a call sent late would otherwise escape
    // the count below.
    ASSERT_TRUE(quiesce()) << "the second start left work running";
    EXPECT_EQ(core->calls.size(), sent);
    EXPECT_EQ(shown("Y")->title, "Why");

    core->failures.clear();
    model->retryOutlineChanges();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model->outlineWriteError());
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    // mid(1) drops the rename of X. The move appears twice, once refused and once retried, and the
    // rename of Y comes last because it was queued behind the trash.
    EXPECT_EQ(core->methods().mid(1),
              (QStringList{"entry.move", "entry.move", "entry.trash", "entry.rename"}));
    EXPECT_EQ(group(core->entries), "Y X");
}

// A rename the core refused, then corrected by the owner: Retry sends the correction, not the refused
// title again. A rename still being written is never changed under the writer, nor is one the core may have
// applied without answering: the correction follows it, and Retry finds it applied rather than refused.
TEST_F(OutlineWriterTest, ACorrectedRenameReplacesTheQueuedOneUnlessItIsBeingWritten) {
    const QString refusal = QStringLiteral("A title can be at most 2,000 characters; this one has 2,100.");
    const struct {
        const char *what;
        const char *first; // what becomes of the first rename: "refused", "held" while the correction
                           // comes, or "unanswered" (applied, but its reply never came)
        const char *correction;
        // With "X>Long" queued, correcting Long to Short gives "X>Short" if the core refused,
        // since the core still holds X. Putting X back then leaves nothing to rename, so the list
        // is empty. If Long is or may be in the core, "Long>Short" is added behind it instead.
        QStringList renamesQueued; // "from>to", after the correction
        QStringList renamesSent;   // titles, once settled
        const char *title;         // the core's, once settled
    } cases[] = {
        {"refused, then shortened", "refused", "Short", {"X>Short"}, {"Long", "Short"}, "Short"},
        {"refused, then put back", "refused", "X", {}, {"Long"}, "X"},
        {"being written", "held", "Short", {"X>Long", "Long>Short"}, {"Long", "Short"}, "Short"},
        {"applied without an answer",
         "unanswered",
         "Short",
         {"X>Long", "Long>Short"},
         {"Long", "Short"},
         "Short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh load, since the titles compared at the end must come from
        // this case's calls alone.
        load({outlineEntry("X", std::nullopt, 0), outlineEntry("Y", std::nullopt, 1)});
        const QString first = QString::fromUtf8(c.first);
        if (first == "refused")
            core->failures.insert("entry.rename", refusal);
        else if (first == "held")
            core->held.insert("entry.rename");
        else
            core->unanswered.insert("entry.rename");
        model->enqueueOutline(OutlineChange::Rename{"X", "X", "Long"});
        // A second change behind the rename shows that a correction neither drops nor blocks the
        // rest of the queue.
        model->enqueueOutline(OutlineChange::Trash{"Y"});
        // A held rename never settles, so that case waits just until the call has reached the
        // core. The other two end paused with an error, the unanswered one included, although its
        // title was applied.
        if (first != "held") {
            ASSERT_TRUE(settle());
            ASSERT_TRUE(model->outlineWriteError());
        } else {
            ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.rename").isEmpty(); }));
        }

        // As the title field commits an edit started from the title shown.
        model->enqueueOutline(OutlineChange::Rename{"X", "Long", QString::fromUtf8(c.correction)});
        QStringList renames;
        for (const OutlineChange &change : model->outlineChanges()) {
            // Skips the trash of Y, which is in the queue too.
            if (const auto *rename = std::get_if<OutlineChange::Rename>(&change.action))
                renames.append(rename->from + ">" + rename->to);
        }
        EXPECT_EQ(renames, c.renamesQueued);
        EXPECT_EQ(shown("X")->title, QString::fromUtf8(c.correction));

        core->failures.clear();
        core->held.clear();
        core->unanswered.clear();
        // In the held case there is no error to retry; that writer goes on because the hold was
        // cleared above.
        model->retryOutlineChanges();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(model->outlineWriteError());
        EXPECT_TRUE(model->outlineChanges().isEmpty());
        QStringList sent;
        for (const auto &call : core->callsOf("entry.rename"))
            sent.append(call.params.value("title").toString());
        // For the unanswered case Long must appear once. Sending it again on Retry would give
        // Long, Long, Short, and the core's title would no longer match the old title X.
        EXPECT_EQ(sent, c.renamesSent);
        EXPECT_EQ(core->find("X")->title, QString::fromUtf8(c.title));
        EXPECT_TRUE(core->find("Y")->deletedAt) << "the change after the rename was written too";
    }
}

TEST_F(OutlineWriterTest, RefusesToSendWhatItCannotGiveARevisionFor) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});

    // A selection naming an entry the snapshot lacks sends nothing.
    model->enqueueOutline(OutlineChange::MoveSelection{{"A", "gone"}, std::nullopt, std::nullopt, "roadmap"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->outlineWriteError(), unavailable);
    EXPECT_TRUE(core->methods().isEmpty());
    EXPECT_EQ(model->outlineChanges().size(), 1);

    // After a create, a move whose revision refresh fails pauses with its own message.
    ASSERT_TRUE(model->discardOutlineChanges());
    model->enqueueOutline(OutlineChange::Insert{newEntry("n"), std::nullopt});
    // Once written, the create leaves the revisions in need of a refresh, so the trash that
    // follows has to fetch a snapshot first.
    ASSERT_TRUE(settle());
    // Fails just the next snapshot call, so the retry further down gets its refresh.
    core->snapshotFailures = 1;
    model->enqueueOutline(OutlineChange::Trash{"n"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->outlineWriteError(), "Could not refresh entry revisions. Retry the pending changes.");
    EXPECT_EQ(core->methods(), QStringList{"entry.create"});

    model->retryOutlineChanges();
    ASSERT_TRUE(settle());
    EXPECT_EQ(core->methods(), (QStringList{"entry.create", "entry.trash"}));
    EXPECT_TRUE(core->find("n")->deletedAt.has_value());
}

TEST_F(OutlineWriterTest, MergesTheCoresVersionOnlyIntoKnownCollections) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    // QList shares its data between copies until one is changed, so the merge must not write
    // through to this one.
    const QList<Entry> held = model->snapshot().entries; // a reader's copy from before the write

    // The core stores another title than the one sent: the outline shows the core's.
    core->replies.insert("entry.rename", QJsonDocument(entryJson([] {
                                             Entry stored = outlineEntry("A");
                                             stored.title = "Stored title";
                                             stored.revision = 5;
                                             return stored;
                                         }()))
                                             .toJson());
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "Sent title"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown("A")->title, "Stored title");
    EXPECT_EQ(entryWithID(model->snapshot().entries, "A")->revision, 5);
    EXPECT_FALSE(model->outlineRevisionsNeedRefresh()); // a rename does not ask for fresh revisions
    // The entry changed where it stood, and the copy taken before did not change with it.
    EXPECT_EQ(group(model->snapshot().entries), "A B");
    EXPECT_EQ(model->snapshot().entries[0].id, "A");
    EXPECT_EQ(model->snapshot().entries[1].title, "B");
    EXPECT_EQ(held[0].title, "A");
    EXPECT_EQ(held[0].revision, 1);

    // A created entry of a collection the snapshot does not hold is not merged, but the change leaves.
    const qint64 generation = model->outlineMutationGeneration();
    Entry elsewhere = newEntry("e");
    // The loaded snapshot has no collection by this id, so the reply has nowhere to go.
    elsewhere.collectionId = "removed";
    model->enqueueOutline(OutlineChange::Insert{elsewhere, std::nullopt});
    ASSERT_TRUE(settle());
    // The core accepted the create, so the change is done even though nothing was merged. Keeping
    // it would create the entry again on a retry.
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    EXPECT_EQ(entryWithID(model->snapshot().entries, "e"), nullptr);
    // The generation still rises by one and a refresh is still asked for: both follow the write,
    // not the merge.
    EXPECT_EQ(model->outlineMutationGeneration(), generation + 1);
    EXPECT_TRUE(model->outlineRevisionsNeedRefresh());
}

TEST_F(OutlineWriterTest, UndecodableReplyPausesAndKeepsTheChange) {
    load({outlineEntry("A")});
    // Valid JSON whose id is a number, so it is the decoding of the entry that fails and not the
    // call itself.
    core->replies.insert("entry.rename", R"({"id": 5})");
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "B"});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(model->outlineWriteError());
    EXPECT_TRUE(model->outlineWriteError()->contains("id: expected a string"))
        << model->outlineWriteError()->toStdString();
    // A reply that cannot be read is treated as a failed write: the change stays queued, and the
    // generation below does not move.
    EXPECT_EQ(model->outlineChanges().size(), 1);
    EXPECT_EQ(model->outlineMutationGeneration(), 0);
}

TEST_F(OutlineWriterTest, FailedRefreshAfterAMoveDoesNotFailTheWrite) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    // The move can use the revision it was loaded with, so the one failure falls on the refresh
    // that follows it.
    core->snapshotFailures = 1;
    model->enqueueOutline(OutlineChange::Move{"B", std::nullopt, "A", "backlog"});
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "Ay"});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model->outlineWriteError());
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    // The move is sent once, as its failed refresh does not put it back in the queue, and the
    // rename needs no fresh revision to go on.
    EXPECT_EQ(core->methods(), (QStringList{"entry.move", "entry.rename"}));
}

TEST_F(OutlineWriterTest, ManyWaitersShareOneWriterAndDiscardWaitsForItsEnd) {
    load({outlineEntry("A")});
    core->held.insert("entry.rename");
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "B"});
    model->enqueueOutline(OutlineChange::Rename{"A", "B", "C"});

    int finished = 0;
    // Takes the model and the counter as parameters, because a coroutine copies those into its own
    // frame, while captures would live only as long as the lambda.
    const auto wait = [](AppModel *model, int *finished) -> QCoro::Task<void> {
        co_await model->waitForOutlineWriter();
        ++*finished;
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Both calls are now waiting for the same writer.
    wait(model.get(), &finished);
    wait(model.get(), &finished);
    ASSERT_TRUE(spinPastPosted()) << "what the waits handed on never ran";
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(model->discardOutlineChanges()); // refused while writing
    // The rename being written stays in the queue until its reply arrives, so both are still
    // counted.
    EXPECT_EQ(model->outlineChanges().size(), 2);

    core->held.clear();
    ASSERT_TRUE(spinUntil([&] { return finished == 2; }));
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    // One call for each rename: the second waiter did not start a writer that would have sent them
    // again.
    EXPECT_EQ(core->methods(), (QStringList{"entry.rename", "entry.rename"}));
}

TEST_F(OutlineWriterTest, DiscardEmptiesQueueErrorDraftsAndTheMarksOfDiscardedInserts) {
    load({outlineEntry("A")});
    // Keeps the insert in the queue with an error, so that discarding has an unsent entry to
    // remove.
    core->failures.insert("entry.create", "The core refused.");
    const QString kept = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
    ASSERT_TRUE(settle());
    model->setInlineTitleDraft("A", {"Draft", "A"});
    // The one mark belongs to the refused insert, which is still queued.
    ASSERT_EQ(model->quickAddPlaceholders().size(), 1);

    // Succeeds because a paused writer is not running; in the test above the same call is refused
    // in the middle of a write.
    EXPECT_TRUE(model->discardOutlineChanges());
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    EXPECT_FALSE(model->outlineWriteError());
    EXPECT_TRUE(model->inlineTitleDrafts().isEmpty());
    EXPECT_FALSE(model->quickAddPlaceholders().contains(kept));
    // The entry was shown only through the queued insert, so it disappears along with the queue.
    EXPECT_FALSE(shown(kept));
}
