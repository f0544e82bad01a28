/*
 * Covers edits of single entries: inserting, indenting, renaming through inline drafts, carrying
 * detail drafts over to new revisions, and removing quick-added entries nobody worked on. The
 * model queues each edit and shows it at once, so the tests read the queue for what will be sent
 * and outlineEntries() for what is shown, calling settle() where the fake core must have answered
 * first. The draft and quick-add rules are plain functions, checked with tables of cases. The
 * clean-up tests create entries in collection c1 and then navigate away, which is what starts the
 * removal.
 */
#include "outline/entry_draft_rebase.h"
#include "outline/quick_add.h"
#include "outline_model_fixture.h"

#include "dictation/team_dictation.h"
#include "team/model/team_model.h"

#include <QRegularExpression>

using namespace kelm;
using namespace kelm::test;

namespace {

class OutlineEditsTest : public OutlineModelTest {
protected:
    // The changes queued since the test began, as their kinds' payloads.
    template <class T> QList<T> queued() const {
        // Reads the live queue in order. Changes already written have left it, so use this before
        // settling.
        QList<T> result;
        for (const OutlineChange &change : model->outlineChanges()) {
            if (const auto *action = std::get_if<T>(&change.action))
                result.append(*action);
        }
        return result;
    }
};

} // namespace

TEST_F(OutlineEditsTest, NewEntryGoesAfterBothPanesSelectedAndFocusedAsAQuickAdd) {
    // The two entries sit in different panes but share one top-level group, with uneven positions
    // that the insert has to even out.
    load({outlineEntry("B", std::nullopt, 0.5), outlineEntry("R", std::nullopt, 4.5, "roadmap")});
    const QString id = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);

    // Lower-case and without braces, unlike the default text of QUuid::toString().
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch());
    const std::optional<Entry> entry = shown(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(group(model->outlineEntries()), "B R " + id);
    // The group is renumbered from zero: B goes from 0.5 to 0, R takes 1 although it is in the
    // other pane, and the new entry gets 2.
    EXPECT_EQ(entry->position, 2);
    EXPECT_EQ(shown("B")->position, 0);
    EXPECT_EQ(entry->title, "Untitled entry");
    EXPECT_EQ(entry->placement, "backlog");
    EXPECT_EQ(entry->revision, 1);
    EXPECT_EQ(entry->suggestion, "accepted");
    // Whole seconds and a Z are required; a fraction or a numeric offset would not match.
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(entry->createdAt).hasMatch())
        << entry->createdAt.toStdString();
    EXPECT_EQ(model->selectedEntryID(), id);
    ASSERT_TRUE(model->outlineFocus());
    EXPECT_EQ(model->outlineFocus()->entryID, id);
    EXPECT_EQ(model->outlineFocus()->placement, "backlog");
    EXPECT_TRUE(model->outlineFocus()->selectAll);
    EXPECT_EQ(model->quickAddPlaceholders().value(id), "c1");
    // Holds because the insert is still queued; nothing has been settled yet.
    EXPECT_TRUE(model->entryIsSaving(id));
}

TEST_F(OutlineEditsTest, SiblingAndChildInsertsFindTheirPlace) {
    load({outlineEntry("P", std::nullopt, 0), outlineEntry("C1", "P", 0), outlineEntry("C2", "P", 1),
          outlineEntry("Q", std::nullopt, 1)});
    const Entry c1 = *shown("C1");
    const Entry c2 = *shown("C2");
    const Entry p = *shown("P");

    const QString afterLast = model->insertOutlineEntry("c1", "backlog", c2, false);
    const QString afterFirst = model->insertOutlineEntry("c1", "backlog", c1, false);
    const QString child = model->insertOutlineEntry("c1", "backlog", p, true);

    const auto inserts = queued<OutlineChange::Insert>();
    ASSERT_EQ(inserts.size(), 3);
    // C2 was the last child when its insert was made, so there is nothing to go before. The insert
    // after C1 names C2, and the child insert goes to the end of P, behind the entry just placed
    // after C2.
    EXPECT_FALSE(inserts[0].beforeID);
    EXPECT_EQ(inserts[1].beforeID, "C2");
    EXPECT_FALSE(inserts[2].beforeID);
    EXPECT_EQ(group(model->outlineEntries(), "P"),
              QStringList({"C1", afterFirst, "C2", afterLast, child}).join(' '));
    EXPECT_EQ(group(model->outlineEntries()), "P Q");
}

TEST_F(OutlineEditsTest, IndentAndOutdent) {
    // P has children K1, K2 (roadmap), K3; Q follows P at the top level.
    load({outlineEntry("P", std::nullopt, 0), outlineEntry("K1", "P", 0),
          outlineEntry("K2", "P", 1, "roadmap"), outlineEntry("K3", "P", 2),
          outlineEntry("Q", std::nullopt, 1)});

    // Nothing to indent under, or nothing above to outdent to: no change, no focus.
    model->nestOutlineEntry(*shown("K1"), false);
    // The flag picks the direction: false indents, true outdents.
    model->nestOutlineEntry(*shown("P"), true);
    EXPECT_TRUE(model->outlineChanges().isEmpty());
    EXPECT_FALSE(model->outlineFocus());

    // K3's previous sibling in the list is K2 in the other pane: it goes under K1, its own pane's.
    model->nestOutlineEntry(*shown("K3"), false);
    // With K3 gone under K1, P's own children are K1 and K2, which is where the outdent below
    // starts from.
    EXPECT_EQ(shown("K3")->parentId, "K1");
    ASSERT_TRUE(model->outlineFocus());
    EXPECT_EQ(model->outlineFocus()->entryID, "K3");
    // An insert asks for selectAll; nesting only puts the focus back on the entry.
    EXPECT_FALSE(model->outlineFocus()->selectAll);

    // Outdenting the second child of P puts it between P and Q; K1 stays under P.
    model->nestOutlineEntry(*shown("K2"), true);
    EXPECT_EQ(group(model->outlineEntries()), "P K2 Q");
    EXPECT_EQ(group(model->outlineEntries(), "P"), "K1");
    EXPECT_EQ(shown("K2")->placement, "roadmap");
    // The old parent's next sibling becomes beforeID, which is what puts K2 directly after P.
    EXPECT_EQ(queued<OutlineChange::Move>().last().beforeID, "Q");
    // The selection is not touched.
    EXPECT_FALSE(model->selectedEntryID());
}

TEST_F(OutlineEditsTest, CommittingTitleDraftsQueuesOnlyRealChanges) {
    load({outlineEntry("A"), outlineEntry("B", std::nullopt, 1), outlineEntry("C", std::nullopt, 2),
          outlineEntry("D", std::nullopt, 3)});
    const QString fresh = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
    // Counted after the insert, which is itself a queued change, so the difference is only what
    // committing the drafts adds.
    const qsizetype before = model->outlineChanges().size();

    model->setInlineTitleDraft("A", {"  A \n", "A"});     // differs only by spaces and line breaks
    model->setInlineTitleDraft("B", {"  \n\t", "B"});     // blank: the title stays
    model->setInlineTitleDraft("gone", {"Title", "Old"}); // its entry is not in the outline
    // A draft holds the typed text and then the title it began from. The typed text is trimmed, so
    // this one becomes a rename to "Named".
    model->setInlineTitleDraft(fresh, {"  Named  ", "Untitled entry"});
    model->commitInlineDrafts();

    // Drafts that led to no change are cleared as well, including the one without an entry.
    EXPECT_TRUE(model->inlineTitleDrafts().isEmpty());
    ASSERT_EQ(model->outlineChanges().size(), before + 1);
    const auto renames = queued<OutlineChange::Rename>();
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].id, fresh);
    EXPECT_EQ(renames[0].from, "Untitled entry");
    EXPECT_EQ(renames[0].to, "Named");
    // Naming the entry ends its quick-add state, so it no longer counts as a candidate for
    // clean-up.
    EXPECT_FALSE(model->quickAddPlaceholders().contains(fresh));
    EXPECT_EQ(shown("B")->title, "B");
}

// A draft may move to the new revision only if it began on the old one. A field the core changed
// takes the core's value if the owner had left it alone, and is no conflict if both chose the
// same. A real conflict in one field holds back the whole draft: with the title changed from T to
// Core, a draft titled T moves to Core at revision 2, while one titled Mine stays at revision 1.
TEST(EntryDraftRebase, MovesDraftsOnlyWhereNothingIsLost) {
    const auto entry = [](const QString &title, const QString &notes, qint64 revision) {
        Entry e = outlineEntry("E");
        e.title = title;
        e.notes = notes;
        e.revision = revision;
        return e;
    };
    // Drafts are written as title, notes and the revision they began on.
    const struct {
        const char *name;
        Entry old;
        Entry next;
        EntryDraft draft;
        EntryDraft expected;
    } cases[] = {
        {"revision raised, nothing else",
         entry("T", "n", 1),
         entry("T", "n", 2),
         {"Mine", "edit", 1},
         {"Mine", "edit", 2}},
        {"core retitled, owner kept the title",
         entry("T", "n", 1),
         entry("Core", "n", 2),
         {"T", "edit", 1},
         {"Core", "edit", 2}},
        {"core retitled, owner's own title",
         entry("T", "n", 1),
         entry("Core", "n", 2),
         {"Mine", "edit", 1},
         {"Mine", "edit", 1}},
        {"both chose the same title",
         entry("T", "n", 1),
         entry("Same", "n", 2),
         {"Same", "edit", 1},
         {"Same", "edit", 2}},
        {"core changed the notes",
         entry("T", "n", 1),
         entry("T", "other", 2),
         {"T", "edit", 1},
         {"T", "edit", 1}},
        {"draft began on another revision",
         entry("T", "n", 3),
         entry("T", "n", 4),
         {"T", "edit", 1},
         {"T", "edit", 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second draft has no entry in either list and must come through unchanged rather than
        // be dropped.
        const QMap<QString, EntryDraft> drafts{{"E", c.draft}, {"missing", {"x", "y", 1}}};
        const QMap<QString, EntryDraft> result = rebaseEntryDrafts(drafts, {c.old}, {c.next});
        EXPECT_EQ(result.value("E"), c.expected);
        EXPECT_EQ(result.value("missing"), (EntryDraft{"x", "y", 1}));
    }
}

TEST_F(OutlineEditsTest, WrittenEntriesRebaseTheirDrafts) {
    load({outlineEntry("A")});
    // The draft's title equals the entry's, so the owner has not touched it. When the rename
    // returns at revision 2, the draft takes the title Core and that revision but keeps its notes.
    model->setEntryDrafts({{"A", {"A", "notes", 1}}});
    model->enqueueOutline(OutlineChange::Rename{"A", "A", "Core"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->entryDrafts().value("A"), (EntryDraft{"Core", "notes", 2}));
}

TEST(QuickAddRule, AnythingTheOwnerDidKeepsTheEntry) {
    const auto untouched = [](const QString &id) {
        return quickAddEntry(id, "c1", std::nullopt, "backlog", "2024-01-01T00:00:00Z");
    };
    // worked is true where clean-up must leave the entry out. An entry that is trashed or gone
    // counts too, while a trashed child does not protect its parent.
    const struct {
        const char *name;
        // Gets the whole outline, in which index 0 is the quick-add being judged; children are
        // appended behind it.
        std::function<void(QList<Entry> &)> change;
        bool worked;
    } cases[] = {
        {"untouched", [](QList<Entry> &) {}, false},
        {"only a trashed child", [&](QList<Entry> &e) { e.append(trashed(outlineEntry("k", "q"))); }, false},
        {"renamed", [](QList<Entry> &e) { e[0].title = "Groceries"; }, true},
        {"notes", [](QList<Entry> &e) { e[0].notes = "x"; }, true},
        {"a live child", [&](QList<Entry> &e) { e.append(outlineEntry("k", "q")); }, true},
        {"a task", [](QList<Entry> &e) { e[0].isTask = true; }, true},
        {"a milestone", [](QList<Entry> &e) { e[0].milestone = 1; }, true},
        {"trashed", [](QList<Entry> &e) { e[0].deletedAt = "pending"; }, true},
        {"gone", [](QList<Entry> &e) { e.clear(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second entry is just as untouched but is not asked about, so its id must never turn
        // up in the result.
        QList<Entry> outline{untouched("q"), untouched("other")};
        c.change(outline);
        EXPECT_EQ(workedOnQuickAdds({"q"}, outline), c.worked ? QStringList{"q"} : QStringList{});
    }
}

// ----- Quick-add clean-up -------------------------------------------------------------------------------

class QuickAddCleanupTest : public OutlineEditsTest {
protected:
    void SetUp() override {
        OutlineEditsTest::SetUp();
        // Gives the tests a second collection to navigate to when they leave c1.
        core->collections.append(fakeCollection("c2"));
        load({outlineEntry("A")});
        model->setNavigation(QStringLiteral("collections:c1"));
    }
    QString quickAdd() {
        const QString id = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
        // The insert has to be written before a test navigates away, because pending writes hold
        // the clean-up back.
        EXPECT_TRUE(settle());
        return id;
    }
    bool cleanupSent() const { return !core->callsOf("entry.cleanup").isEmpty(); }
};

TEST_F(QuickAddCleanupTest, LeavingSendsOnlyUntouchedEntriesNobodyKeeps) {
    const QString open = quickAdd();
    const QString untouched = quickAdd();
    const QString dictated = quickAdd();
    // Open in the detail view, this entry must be kept although its content is untouched; the
    // dictation target below protects the third one in the same way.
    model->setDetailEntryID(open);
    TeamNoteTarget note;
    note.entryID = dictated;
    model->team().dictation().setTarget(TeamConversationTarget{note});

    model->setNavigation(QStringLiteral("collections:c2"));
    // All three marks go, also those of the two entries that were kept, so empty marks do not mean
    // that everything was removed.
    ASSERT_TRUE(spinUntil([&] { return model->quickAddPlaceholders().isEmpty(); }));
    ASSERT_EQ(core->callsOf("entry.cleanup").size(), 1);
    EXPECT_EQ(core->callsOf("entry.cleanup").first().params.value("entryIds").toArray(),
              QJsonArray{untouched});
    EXPECT_FALSE(core->find(untouched));
    EXPECT_TRUE(core->find(open));
    EXPECT_TRUE(core->find(dictated));
}

TEST_F(QuickAddCleanupTest, NeverSendsAnEntryTheOwnerWorkedOn) {
    const QString withNotes = quickAdd();
    const QString withChild = quickAdd();
    const QString renamedElsewhere = quickAdd();
    const QString task = quickAdd();
    // Changes that reached the core without the outline's rename (another screen, an agent).
    for (Entry &entry : core->entries) {
        if (entry.id == withNotes)
            entry.notes = "Notes";
        if (entry.id == renamedElsewhere)
            entry.title = "A real title";
        if (entry.id == task)
            entry.isTask = true;
    }
    // A live child is enough to keep its parent, though the parent's own fields stay as they were
    // created.
    core->entries.append(outlineEntry("kid", withChild));
    // Brings the edits made directly in the core into the model before it has to judge the
    // entries.
    await(model->refresh());

    model->setNavigation(QStringLiteral("collections:c2"));
    ASSERT_TRUE(spinUntil([&] { return model->quickAddPlaceholders().isEmpty(); }));
    // Needed before checking that something did not happen: a request still on its way would
    // otherwise go unnoticed.
    ASSERT_TRUE(quiesce()) << "leaving the collection left work running";
    EXPECT_FALSE(cleanupSent());
    // A, the four quick-adds and the child: 1 + 4 + 1 = 6, so nothing was removed.
    EXPECT_EQ(core->entries.size(), 6);
}

TEST_F(QuickAddCleanupTest, StaysWhileOnTheCollectionOrWithWritesPending) {
    const QString id = quickAdd();

    // From the collection's page to its roadmap page: still on the collection.
    model->setNavigation(QStringLiteral("roadmap:c1"));
    ASSERT_TRUE(quiesce()) << "the navigation left work running";
    EXPECT_FALSE(cleanupSent());
    EXPECT_TRUE(model->quickAddPlaceholders().contains(id));

    // Leaving while a change is paused in the queue: nothing removed, marks kept for later.
    core->failures.insert("entry.move", "Refused.");
    // The entry comes after A, so moving it up is a real change; its refusal leaves the move
    // pending in the queue.
    model->moveBy(*shown(id), -1);
    ASSERT_TRUE(settle());
    model->setNavigation(QStringLiteral("collections:c2"));
    ASSERT_TRUE(quiesce()) << "leaving the collection left work running";
    EXPECT_FALSE(cleanupSent());
    EXPECT_TRUE(model->quickAddPlaceholders().contains(id));
}

TEST_F(QuickAddCleanupTest, FailureKeepsTheMarksAndTellsTheOwner) {
    const QString id = quickAdd();
    // Planted after quickAdd() has settled and before navigating, so only the clean-up request
    // meets it.
    core->failures.insert("entry.cleanup",
                          "The local core is unavailable. Quit and reopen Kelm to reconnect.");
    model->setNavigation(QStringLiteral("collections:c2"));
    // Waits on the message rather than on the marks, which a failed clean-up never clears.
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->errorMessage(), "The local core is unavailable. Quit and reopen Kelm to reconnect.");
    EXPECT_TRUE(model->quickAddPlaceholders().contains(id));
}
