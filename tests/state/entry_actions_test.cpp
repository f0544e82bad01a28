/*
 * These tests drive the model's actions on outline entries against a fake core that records calls
 * and can hold or refuse them. A change to the outline, such as a rename, move or trash, is
 * queued, shown at once in the projected entries and sent by a writer. A direct action such as
 * entry.task, and a planning request, first commits open title drafts, then waits for that writer
 * and goes on with the revision known afterwards; if changes stay queued it is refused with a
 * message. Most tests load entries, act, then spin the event loop until the effect shows.
 */
#include "../outline/outline_model_fixture.h"

using namespace kelm;
using namespace kelm::test;

namespace {

const QString actionRefused =
    QStringLiteral("Save or discard pending outline changes before changing entries.");
const QString planningRefused = QStringLiteral("Save or discard pending outline changes before planning.");

// The run's id is built from the entry's, so run("C", "cancelled") has the id run-C, and two runs
// for one entry would share an id.
TaskRun run(const QString &entryID, const QString &status) {
    TaskRun result;
    result.id = "run-" + entryID;
    result.entryId = entryID;
    result.collectionId = "c1";
    result.status = status;
    return result;
}

class EntryActionsTest : public OutlineModelTest {
protected:
    // Swaps entries and runs inside the model's present snapshot and leaves its other fields as
    // they were. Nothing is queued or sent here, which suits tests that ask only how the model
    // judges given data.
    void show(QList<Entry> entries, QList<TaskRun> runs = {}) {
        Snapshot snapshot = model->snapshot();
        snapshot.entries = std::move(entries);
        snapshot.runs = std::move(runs);
        model->setSnapshot(std::move(snapshot));
    }
    // Pauses the queue on a failed rename of `id`.
    void pause(const QString &id) {
        // The refusal must be in place before the rename is queued, as the writer may send it as
        // soon as the loop runs. The second field of Rename is the title the change starts from,
        // here the id itself.
        core->failures.insert("entry.rename", "Refused.");
        model->enqueueOutline(OutlineChange::Rename{id, id, "x"});
        ASSERT_TRUE(settle());
        // Lifting the refusal does not restart the queue: the rename stays in it and the writer
        // stays idle, so later calls meet a paused queue rather than a refusing core.
        core->failures.clear();
    }
};

} // namespace

TEST_F(EntryActionsTest, CanMarkAsTaskMatrix) {
    // P > C > G in one pane; X and Y form a parent cycle.
    const struct {
        const char *name;
        // Edits the list built in the loop below, where index 0 is P, 1 is C and 2 is G. A case
        // thus changes the asked entry, its ancestor or its descendant by position, and reordering
        // that list would change what the cases test.
        std::function<void(QList<Entry> &, QList<TaskRun> &)> change;
        QString asked;
        bool expected;
    } cases[] = {
        {"accepted entry, accepted ancestors, no runs", [](auto &, auto &) {}, "C", true},
        {"already a task", [](auto &e, auto &) { e[1].isTask = true; }, "C", false},
        {"pending suggestion", [](auto &e, auto &) { e[1].suggestion = "pending"; }, "C", false},
        {"below a task", [](auto &e, auto &) { e[0].isTask = true; }, "C", false},
        {"parent not accepted", [](auto &e, auto &) { e[0].suggestion = "pending"; }, "G", false},
        {"a task below", [](auto &e, auto &) { e[2].isTask = true; }, "C", false},
        {"an entry of the other pane below", [](auto &e, auto &) { e[2].placement = "roadmap"; }, "C", false},
        {"own run, any status", [](auto &, auto &r) { r.append(run("C", "cancelled")); }, "C", false},
        {"descendant's run", [](auto &, auto &r) { r.append(run("G", "completed")); }, "C", false},
        {"ancestor's run", [](auto &, auto &r) { r.append(run("P", "active")); }, "G", false},
        {"unrelated run", [](auto &, auto &r) { r.append(run("other", "active")); }, "C", true},
        {"trashed task below is ignored",
         [](auto &e, auto &) {
             // The same edit as in "a task below", which answers false; the deletion time alone
             // turns the answer to true.
             e[2].isTask = true;
             e[2].deletedAt = "2024-01-01T00:00:00Z";
         },
         "C", true},
        {"another collection's task is ignored",
         [](auto &e, auto &) {
             e[2].isTask = true;
             e[2].collectionId = "c2";
         },
         "C", true},
        {"a cycle in the parent chain", [](auto &, auto &) {}, "X", false},
        {"below a cycle it is not part of", [](auto &, auto &) {}, "E", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's edits do not reach the next. E hangs below X,
        // whose parent chain runs X, Y, X without end; the walk up from E has to stop although it
        // never returns to E.
        QList<Entry> entries{outlineEntry("P"),      outlineEntry("C", "P"), outlineEntry("G", "C"),
                             outlineEntry("X", "Y"), outlineEntry("Y", "X"), outlineEntry("E", "X")};
        QList<TaskRun> runs;
        c.change(entries, runs);
        show(entries, runs);
        // The entry is taken from the edited list, so the copy handed over carries the case's
        // changes, just as the snapshot does.
        EXPECT_EQ(model->canMarkAsTask(*entryWithID(entries, c.asked)), c.expected);
    }
}

TEST_F(EntryActionsTest, MoveByOnePlaceAmongSiblingsOfBothPanes) {
    // A, R and B are siblings at the top in that order, with R in the roadmap pane; K is the only
    // child of A.
    const QList<Entry> base{outlineEntry("A", std::nullopt, 0), outlineEntry("R", std::nullopt, 1, "roadmap"),
                            outlineEntry("B", std::nullopt, 2), outlineEntry("K", "A", 0)};
    const struct {
        const char *name;
        QString id;
        int direction;
        // A filled outer value with an empty inner one means a move to the end. R moved down from
        // A, R, B has nothing after it and gives A, B, R; A moved down goes before B and gives R,
        // A, B. In the table, std::nullopt leaves the outer value empty, while
        // std::optional<QString>() fills it with an empty inner one.
        std::optional<std::optional<QString>> before; // none: nothing queued
    } cases[] = {
        {"first up", "A", -1, std::nullopt},
        {"last down", "B", 1, std::nullopt},
        {"no direction", "R", 0, std::nullopt},
        {"only child", "K", 1, std::nullopt},
        {"first down", "A", 1, std::optional<QString>("B")},
        {"last but one down goes last", "R", 1, std::optional<QString>()},
        {"last up, before the other pane's entry", "B", -1, std::optional<QString>("R")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(base);
        // The open draft shows whether moveBy got as far as committing: a real move commits it, a
        // move that cannot happen leaves it alone.
        model->setInlineTitleDraft("A", {"Changed", "A"});
        model->moveBy(*shown(c.id), c.direction);
        // Moves are picked out by type because the committed draft puts a rename of A into the
        // same queue.
        QList<OutlineChange::Move> moves;
        for (const OutlineChange &change : model->outlineChanges()) {
            if (const auto *move = std::get_if<OutlineChange::Move>(&change.action))
                moves.append(*move);
        }
        if (!c.before) {
            EXPECT_TRUE(model->outlineChanges().isEmpty());
            EXPECT_EQ(model->inlineTitleDrafts().size(), 1); // nothing committed either
            model->removeInlineTitleDraft("A");
            continue;
        }
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].id, c.id);
        EXPECT_EQ(moves[0].beforeID, *c.before);
        // The neighbour's pane does not rub off: B goes before R, which is in the roadmap, and
        // still keeps its own placement.
        EXPECT_EQ(moves[0].placement, shown(c.id)->placement);
        EXPECT_TRUE(model->inlineTitleDrafts().isEmpty());
        ASSERT_TRUE(settle());
    }
}

TEST_F(EntryActionsTest, TrashIsQueuedNotSent) {
    load({outlineEntry("A"), outlineEntry("A1", "A")});
    model->entryAction("entry.trash", *shown("A"));
    ASSERT_EQ(model->outlineChanges().size(), 1);
    EXPECT_TRUE(std::holds_alternative<OutlineChange::Trash>(model->outlineChanges()[0].action));
    // One queued change covers the subtree: the child is shown as trashed before the core has
    // answered, with "pending" standing in for a deletion time.
    EXPECT_EQ(shown("A1")->deletedAt, "pending");
    EXPECT_TRUE(model->entryIsSaving("A"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(core->methods(), QStringList{"entry.trash"});
    EXPECT_FALSE(model->entryIsSaving("A"));
}

TEST_F(EntryActionsTest, ActionWaitsForTheWriterAndSendsTheNewerRevision) {
    load({outlineEntry("A")});
    const Entry before = *shown("A");
    // A held method is recorded as called but gets no reply until it is released, which keeps the
    // writer busy for as long as the test needs.
    core->held.insert("entry.rename");
    model->setInlineTitleDraft("A", {"Renamed", "A"});
    model->entryAction("entry.task", before, {{"isTask", true}});

    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.rename").isEmpty(); })) << "no rename was sent";
    // Gives the action the chance to go out too early. Without this turn of the loop the next
    // check could pass merely because the action had not run yet.
    ASSERT_TRUE(spinPastPosted()) << "what the action handed on never ran";
    EXPECT_EQ(core->methods(), QStringList{"entry.rename"}); // the action waits
    core->held.clear();
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.task").isEmpty(); }));
    const QJsonObject sent = core->callsOf("entry.task").first().params;
    // The copy handed in was loaded at revision 1 and the rename raised the entry to 2. The action
    // must send 2, or the core would refuse it as out of date.
    EXPECT_EQ(sent, (QJsonObject{{"id", "A"}, {"expectedRevision", 2}, {"isTask", true}}));
    ASSERT_TRUE(spinUntil([&] { return core->calls.last().method == "system.snapshot"; }));
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(EntryActionsTest, ActionsOnASiblingOfAWrittenInsertTakeTheRevisionOfAFreshSnapshot) {
    // Each action reports the revision of B it went out with, once it has.
    using Sent = std::function<std::optional<qint64>(const AppModel &, const FakeOutlineCore &)>;
    const auto sentAs = [](const char *method) -> Sent {
        return [method](const AppModel &, const FakeOutlineCore &core) -> std::optional<qint64> {
            const QList<FakeOutlineCore::Call> calls = core.callsOf(method);
            if (calls.isEmpty())
                return std::nullopt;
            const QJsonObject params = calls.first().params;
            const QJsonArray items = params.value("entries").toArray();
            // A batch or paste carries its revisions inside an "entries" array, the other methods
            // at the top level. A missing revision reads as 0 and so fails the comparison with 2.
            return (items.isEmpty() ? params : items.first().toObject())
                .value("expectedRevision")
                .toInteger();
        };
    };
    const struct {
        const char *name;
        std::function<void(AppModel &, const Entry &)> act;
        Sent sent;
    } cases[] = {
        {"entry action", [](AppModel &m, const Entry &b) { m.entryAction("entry.accept", b); },
         sentAs("entry.accept")},
        {"multi-entry action", [](AppModel &m, const Entry &b) { m.batchOutline({b}, "accept"); },
         sentAs("entry.batch")},
        {"paste over it", [](AppModel &m, const Entry &b) { m.pasteOutline("One\nTwo", "c1", b, true); },
         sentAs("entry.paste")},
        {"dictated note",
         [](AppModel &m, const Entry &b) {
             const TeamNoteTarget target{b.id, "p1", b.collectionId, b.title, b.notes, b.revision};
             m.appendDictatedNote("Call back", target, false);
             // Saving returns a task that may throw, and this table entry is an ordinary function.
             // The small coroutine takes the task by value, so its frame keeps the task alive
             // after the call returns, and it swallows the exception because the case is judged by
             // the request sent.
             [](QCoro::Task<bool> save) -> QCoro::Task<void> {
                 try {
                     co_await std::move(save);
                 } catch (const std::exception &) {
                 }
             }(m.saveDictatedNote(target));
         },
         sentAs("entry.update")},
        {"planning", [](AppModel &m, const Entry &b) { m.showEntryPlanning(b, false); },
         [](const AppModel &m, const FakeOutlineCore &) -> std::optional<qint64> {
             // Planning is seen in the model rather than in a call to the core: the revision is
             // read from the entry the request holds, and there is none until the request appears.
             if (!m.planningRequest())
                 return std::nullopt;
             return m.planningRequest()->entry.revision;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load({outlineEntry("A"), outlineEntry("B", std::nullopt, 1)});
        model->setErrorMessage(std::nullopt);
        core->replies.insert("entry.update", R"({"revision": 3})");
        model->insertOutlineEntry("c1", "backlog", *shown("A"), false);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(model->outlineRevisionsNeedRefresh());
        // Written straight into the core's store, so the model is not told. It still holds B at
        // revision 1 while the core has 2, and only the refresh flag says that its revisions may
        // be behind.
        for (Entry &stored : core->entries) {
            if (stored.id == "B")
                stored.revision = 2; // renumbered by the core with the new entry
        }
        const Entry stale = *shown("B");
        ASSERT_EQ(stale.revision, 1);

        c.act(*model, stale);
        ASSERT_TRUE(spinUntil([&] { return c.sent(*model, *core).has_value(); }));
        EXPECT_EQ(c.sent(*model, *core), 2);
        EXPECT_NE(model->errorMessage(), "The entry changed since you loaded it. Refresh and try again.");
        // Taking the fresh snapshot clears the flag. With the message check above, this shows that
        // the action refreshed first instead of sending 1 and being refused.
        EXPECT_FALSE(model->outlineRevisionsNeedRefresh());
        ASSERT_TRUE(quiesce()) << "the action's reply, or the refresh that follows it, never came";
        model->cancelEntryPlanning();
    }
}

TEST_F(EntryActionsTest, ActionIsNotSentWhileChangesStayQueued) {
    // The queue is paused already, or the write the action waits for fails meanwhile.
    for (const bool pausedBefore : {true, false}) {
        SCOPED_TRACE(pausedBefore ? "paused before" : "fails while waiting");
        load({outlineEntry("A"), outlineEntry("B")});
        model->setErrorMessage(std::nullopt);
        if (pausedBefore) {
            pause("B");
        } else {
            // Held and set to fail together: the rename is already on its way when the action
            // starts to wait, and it is refused only once the hold is lifted.
            core->held.insert("entry.rename");
            core->failures.insert("entry.rename", "Refused.");
            model->enqueueOutline(OutlineChange::Rename{"B", "B", "x"});
        }
        model->entryAction("entry.accept", *shown("A"));
        ASSERT_TRUE(spinPastPosted()) << "what the action handed on never ran";
        // Tells the two passes apart: a paused queue has no writer running, while in the second
        // pass the writer is still waiting for the held reply.
        EXPECT_EQ(model->outlineWriterRunning(), !pausedBefore);
        core->held.clear();
        ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
        EXPECT_EQ(model->errorMessage(), actionRefused);
        // The writer's own failure is kept apart from the general message, so the refused action
        // does not hide why the queue stopped.
        EXPECT_EQ(model->outlineWriteError(), "Refused.");
        EXPECT_TRUE(core->callsOf("entry.accept").isEmpty());
        core->failures.clear();
        // The refused rename would otherwise stay queued and pause the next pass from its start.
        ASSERT_TRUE(model->discardOutlineChanges());
    }
}

TEST_F(EntryActionsTest, ActionWithoutPendingChangesSendsTheGivenRevisionAndReportsRefusals) {
    load({outlineEntry("A")});
    Entry stale = *shown("A");
    // With nothing queued the model has no reason to replace the revision: 5 goes out as given,
    // although the stored entry is at 1, and the core refuses the mismatch.
    stale.revision = 5;
    model->entryAction("entry.transfer", stale, {{"targetCollectionId", "c2"}});
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(core->callsOf("entry.transfer").first().params,
              (QJsonObject{{"id", "A"}, {"expectedRevision", 5}, {"targetCollectionId", "c2"}}));
    EXPECT_EQ(model->errorMessage(), "The entry changed since you loaded it. Refresh and try again.");
    // Waiting for all work to end comes before the check for a missing snapshot; a refresh still
    // under way would be overlooked.
    ASSERT_TRUE(quiesce()) << "the failed action left work running";
    EXPECT_TRUE(core->callsOf("system.snapshot").isEmpty()); // no refresh after a failure
}

TEST_F(EntryActionsTest, ActRefreshesOnSuccessAndReportsFailures) {
    load({outlineEntry("A")});
    model->act("entry.restore", {{"id", "A"}});
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("system.snapshot").isEmpty(); }));
    // A snapshot call has just been recorded, yet the list holds the restore alone: methods()
    // leaves snapshot calls out, so they have to be looked up with callsOf.
    EXPECT_EQ(core->methods(), QStringList{"entry.restore"});

    // Drops the refresh recorded above, which would otherwise break the check that a failed call
    // brings none.
    core->calls.clear();
    model->act("unknown.method", {});
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->errorMessage(), "Unknown method unknown.method.");
    ASSERT_TRUE(quiesce()) << "the failed call left work running";
    EXPECT_TRUE(core->callsOf("system.snapshot").isEmpty());
}

TEST_F(EntryActionsTest, DetailsOpenOnlyForLiveEntries) {
    load({outlineEntry("A"), trashed(outlineEntry("T"))});
    model->setInlineTitleDraft("A", {"Named", "A"});
    // A trashed entry is turned away only after the open draft has been committed, and neither the
    // selection nor the details change.
    model->showEntryDetails(*shown("T"));
    EXPECT_FALSE(model->detailEntryID());
    EXPECT_FALSE(model->selectedEntryID());
    EXPECT_TRUE(model->inlineTitleDrafts().isEmpty()); // committed first

    model->showEntryDetails(*shown("A"));
    EXPECT_EQ(model->selectedEntryID(), "A");
    EXPECT_EQ(model->detailEntryID(), "A");
    EXPECT_EQ(model->detailEntry()->title, "Named"); // the projected version
}

TEST_F(EntryActionsTest, SavingFollowsEveryKindOfQueuedChange) {
    load({outlineEntry("A"), outlineEntry("B", std::nullopt, 1), outlineEntry("C", std::nullopt, 2)});
    core->held.insert("entry.batch");
    model->enqueueOutline(OutlineChange::MoveSelection{{"A", "C"}, std::nullopt, "B", "backlog"});
    EXPECT_TRUE(model->entryIsSaving("C"));
    // B only marks the place the selection goes before. It is not moved itself, so it does not
    // count as being saved, while C, the second of the moved ids, does.
    EXPECT_FALSE(model->entryIsSaving("B"));
    core->held.clear();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model->entryIsSaving("C"));
}

TEST_F(EntryActionsTest, PlanningKeepsOnlyTheLatestRequestWithTheStoredEntry) {
    load({outlineEntry("A"), outlineEntry("B"), outlineEntry("Z")});
    // Holding a rename of an unrelated entry keeps the writer busy, so both planning calls below
    // wait and the later one can replace the earlier.
    core->held.insert("entry.rename");
    model->enqueueOutline(OutlineChange::Rename{"Z", "Z", "Zed"});

    Entry oldCopy = *shown("B");
    // Revision 0 marks the copy as out of date. The request below holds revision 1, which shows
    // that the entry was looked up again rather than taken from the caller.
    oldCopy.revision = 0;
    model->showEntryPlanning(*shown("A"), false);
    model->showEntryPlanning(oldCopy, true);
    core->held.clear();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(spinUntil([&] { return model->planningRequest().has_value(); }));
    EXPECT_EQ(model->planningRequest()->entry.id, "B");
    EXPECT_EQ(model->planningRequest()->entry.revision, 1);
    EXPECT_TRUE(model->planningRequest()->markAsMilestone);
    EXPECT_EQ(model->selectedEntryID(), "B");

    // A navigation change while planning waits for the writer leaves no request at all.
    core->held.insert("entry.rename");
    model->enqueueOutline(OutlineChange::Rename{"Z", "Zed", "Zee"});
    model->showEntryPlanning(*shown("A"), false);
    EXPECT_FALSE(model->planningRequest());
    model->setNavigation(QStringLiteral("roadmap:c1"));
    core->held.clear();
    // The waiting call must have run its course before its lack of effect means anything. Going
    // elsewhere drops it silently, without a request or an error.
    ASSERT_TRUE(quiesce()) << "the writer never went idle";
    EXPECT_FALSE(model->planningRequest());
    EXPECT_FALSE(model->errorMessage());

    // Still queued after the writer: refused with a message.
    pause("Z");
    // With the queue already paused there is no writer to wait for, so the refusal is there as
    // soon as the call returns.
    model->showEntryPlanning(*shown("A"), false);
    EXPECT_EQ(model->errorMessage(), planningRefused);
    EXPECT_FALSE(model->planningRequest());
}

TEST_F(EntryActionsTest, RoadmapLeavesOutClosedTasksWithTheirSubtrees) {
    // X and Y, and Q and W, are parent cycles; XE and QE hang below them.
    const QList<Entry> entries{
        outlineEntry("Done"),   outlineEntry("Under", "Done"), outlineEntry("Going"),
        outlineEntry("X", "Y"), outlineEntry("Y", "X"),        outlineEntry("XE", "X"),
        outlineEntry("Q", "W"), outlineEntry("W", "Q"),        outlineEntry("QE", "Q")};
    // Done takes Under with it. The cancelled W closes its whole cycle, and QE goes too as it
    // hangs below Q. A waiting run does not close Going, and the cycle of X and Y has no run, so
    // four of the nine entries remain.
    show(entries, {run("Done", "completed"), run("Going", "waiting"), run("W", "cancelled")});
    QStringList roadmap;
    for (const Entry &entry : model->outlineEntries("roadmap"))
        roadmap.append(entry.id);
    EXPECT_EQ(roadmap, (QStringList{"Going", "X", "Y", "XE"}));
    // Closed runs thin out the roadmap only; the backlog still lists all nine.
    EXPECT_EQ(model->outlineEntries("backlog").size(), entries.size());
}

TEST_F(EntryActionsTest, SelectedEntryComesFromTheProjectionTrashedOrNot) {
    load({outlineEntry("A")});
    model->setSelectedEntryID("A");
    // The hold keeps the trash unanswered, so the entry read below is the projected one with its
    // "pending" mark.
    core->held.insert("entry.trash");
    model->entryAction("entry.trash", *shown("A"));
    ASSERT_TRUE(model->selectedEntry());
    EXPECT_EQ(model->selectedEntry()->deletedAt, "pending");
    model->setSelectedEntryID("missing");
    EXPECT_FALSE(model->selectedEntry());
}
