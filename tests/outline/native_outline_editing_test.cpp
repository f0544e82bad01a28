// Title editing and the command table of an outline pane: keys, clicks, trash with a neighbour,
// cancelling, list paste, and rows whose entries vanished.
#include "accessible_events.h"
#include "native_outline_fixture.h"

#include "platform/pasteboard_types.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>

using namespace kelm;
using namespace kelm::test;

namespace {

// Sends one press and one release straight to the widget, both carrying the repeat flag.
// QTest::keyClick has no parameter for that flag, so held keys are imitated with this instead.
void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeat);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// Starts from an empty collection. Return ends one title and opens the next entry, Alt+Return
// opens a child, and Shift+Tab moves the open entry out a level, all without leaving the keyboard.
TEST_F(NativeOutlineTest, ReturnTypingAndTabBuildAnOutlineFromTheKeyboard) {
    load({});
    NativeOutline &pane = open();
    pane.perform("append");
    flush();
    ASSERT_TRUE(pane.editingField());
    QTest::keyClicks(pane.editingField(), "One");
    QTest::keyClick(pane.editingField(), Qt::Key_Return);
    flush();
    ASSERT_TRUE(pane.editingField());
    // The placeholder title is fully selected, so the first typed letter replaces it. Otherwise
    // the entry would end up as "Untitled entryTwo" or similar.
    EXPECT_EQ(pane.editingField()->selectedText(), "Untitled entry");
    QTest::keyClicks(pane.editingField(), "Two");
    QTest::keyClick(pane.editingField(), Qt::Key_Return, Qt::AltModifier); // a child of Two
    flush();
    QTest::keyClicks(pane.editingField(), "Three");
    // Three was made as a child of Two. Moving it out a level puts it right after Two at the top
    // level, which gives the order checked below.
    QTest::keyClick(pane.editingField(), Qt::Key_Backtab, Qt::ShiftModifier);
    flush();
    ASSERT_TRUE(pane.editingField()) << "Shift+Tab stays in the field rather than moving the keyboard";
    EXPECT_EQ(pane.editingField()->text(), "Three");

    ASSERT_TRUE(settle());
    QStringList titles;
    // A "^" is added to the title of an entry that has a parent, so the plain list expected below
    // checks the nesting as well as the order.
    for (const Entry &entry : core->entries)
        titles.append(entry.title + (entry.parentId ? "^" : ""));
    EXPECT_EQ(titles, (QStringList{"One", "Two", "Three"})) << "all top level, in order, written to the core";
    // All three entries were typed into, so none may still be marked as an untouched quick add.
    EXPECT_TRUE(model->quickAddPlaceholders().isEmpty());
}

TEST_F(NativeOutlineTest, OutlineKeysRunCommandsAndHeldDeleteTrashesOnce) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
          outlineEntry("C", std::nullopt, 2)});
    NativeOutline &pane = open();
    model->setSelectedEntryID(QStringLiteral("B"));
    flush();
    pane.view()->setFocus();

    // Tab belongs to the outline, not to focus navigation: B goes under A and its title opens.
    QTest::keyClick(pane.view(), Qt::Key_Tab);
    flush();
    EXPECT_EQ(rows(pane), "A\n  B\nC");
    ASSERT_TRUE(pane.editingField());
    // Ends the edit that the indent opened. The keyboard must return to the rows, since a Delete
    // in an open field would go to the title text.
    QTest::keyClick(pane.editingField(), Qt::Key_Escape);
    flush();
    EXPECT_TRUE(pane.view()->hasFocus());

    // Delete held down on C: the first press trashes, the repeats do nothing. The row goes, and a screen
    // reader hears what became of it, once.
    model->setSelectedEntryID(QStringLiteral("C"));
    flush();
    // Created only now, so that it starts listening after the indent and the change of selection,
    // and what it hears belongs to the Delete.
    AccessibleEventLog heard;
    pressKey(pane.view(), Qt::Key_Delete);
    for (int i = 0; i < 5; ++i)
        pressKey(pane.view(), Qt::Key_Delete, Qt::NoModifier, true);
    flush();
    EXPECT_EQ(queued<OutlineChange::Trash>().size(), 1);
    EXPECT_EQ(rows(pane), "A\n  B");
    // C was the last row, and after the indent the row above it is B, now nested under A.
    EXPECT_EQ(model->selectedEntryID(), "B") << "the row above takes the selection";
    QStringList alerts;
    for (const AccessibleEventLog::Seen &seen : heard.alerts())
        alerts.append(seen.reading);
    // Comparing the whole list also rules out a second announcement from the repeated presses.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("\"\u201CC\u201D moved to Trash\" QObject")})
        << "the trashed row went without a word";

    // Control-Delete and Option-Delete are no trash.
    pressKey(pane.view(), Qt::Key_Delete, Qt::MetaModifier);
    // The selection is on B by now, so if either key combination trashed an entry, the count below
    // would rise from 1 to 2.
    pressKey(pane.view(), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(queued<OutlineChange::Trash>().size(), 1);
}

// Delete as the X server delivers it: a held key repeats as a release and a press stamped alike, and only
// some of those presses come flagged as repeats. Each key down trashes one entry, however it is held.
TEST_F(NativeOutlineTest, EachDeleteKeyDownTrashesOneEntryWhateverTheRepeatsLookLike) {
    // One key event of a scripted sequence: its type, its time stamp in milliseconds, and whether
    // it is marked as an auto-repeat.
    struct Key {
        QEvent::Type type;
        quint64 at;
        bool flagged = false;
    };
    // A hold from `at`: the key down, then repeats 40 ms apart after 660 ms, the odd ones unflagged.
    const auto hold = [](quint64 at, int repeats) {
        // For hold(1000, 6) the key goes down at 1000, the six release and press pairs are stamped
        // 1660, 1700 and so on to 1860, and the last release comes at 1915.
        QList<Key> keys{{QEvent::KeyPress, at}};
        for (int i = 0; i < repeats; ++i) {
            const quint64 stamp = at + 660 + quint64(i) * 40;
            // The release and the press of a pair share one stamp and one flag. For an unflagged
            // pair, the equal stamps are the only sign in these events that the key never really
            // came up.
            keys.append({QEvent::KeyRelease, stamp, i % 2 == 0});
            keys.append({QEvent::KeyPress, stamp, i % 2 == 0});
        }
        // The true key up: it is unflagged, and no press with the same stamp follows it.
        keys.append({QEvent::KeyRelease, at + 660 + quint64(repeats) * 40 + 15});
        return keys;
    };
    // A real tap has its release 90 ms after the press, so the two stamps differ. In the three
    // taps case the next press follows 310 ms after that release, for example 1090 and then 1400.
    const auto tap = [](quint64 at) {
        return QList<Key>{{QEvent::KeyPress, at}, {QEvent::KeyRelease, at + 90}};
    };
    const struct {
        const char *what;
        QList<Key> keys;
        int trashed;
    } cases[] = {
        {"a hold", hold(1000, 6), 1},
        {"a tap, then a hold", tap(1000) + hold(3000, 6), 2},
        {"three taps", tap(1000) + tap(1400) + tap(1800), 3},
        {"a hold whose repeats are all flagged",
         [] {
             // This sequence has no closing release. It ends on a flagged press at 1820, so the
             // single trash can't depend on seeing the key come up.
             QList<Key> keys{{QEvent::KeyPress, 1000}};
             for (int i = 0; i < 5; ++i)
                 keys += {{QEvent::KeyRelease, 1660 + quint64(i) * 40, true},
                          {QEvent::KeyPress, 1660 + quint64(i) * 40, true}};
             return keys;
         }(),
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's pane goes before new entries are loaded, so each case works on a
        // pane of its own.
        panes.clear();
        QList<Entry> entries;
        // Eight entries, A to H, are as many as the presses in the longest case: one for the tap
        // and seven for the hold. If every press trashed an entry, the count would show it in
        // full.
        for (int i = 0; i < 8; ++i)
            entries.append(outlineEntry(QString(QChar('A' + i)), std::nullopt, i));
        load(entries);
        NativeOutline &pane = open();
        // Starts at the last row, so that each trash can hand the selection to the row above and
        // the next key down has an entry to act on.
        model->setSelectedEntryID(QStringLiteral("H"));
        flush();
        pane.view()->setFocus();
        for (const Key &key : c.keys) {
            QKeyEvent event(key.type, Qt::Key_Delete, Qt::NoModifier, QString(), key.flagged);
            event.setTimestamp(key.at);
            // Qt asks with a ShortcutOverride before it delivers a key press. The imitation has to
            // do the same, with the same stamp and flag, because the view may see the key there
            // first.
            if (key.type == QEvent::KeyPress) {
                QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier, QString(),
                                   key.flagged);
                override.setTimestamp(key.at);
                QApplication::sendEvent(pane.view(), &override);
            }
            QApplication::sendEvent(pane.view(), &event);
            // Flushed after every event, so that a changed selection has taken effect before the
            // next press arrives.
            flush();
        }
        ASSERT_TRUE(settle());
        // Counts the requests that reached the core, not the queued changes, since the wait above
        // has let the queue be written.
        EXPECT_EQ(core->callsOf("entry.trash").size(), c.trashed) << "entries went to Trash";
    }
}

// Tab or Shift+Tab where the entry cannot move: the edit goes on in the same editor, untouched, rather
// than being closed and opened again.
TEST_F(NativeOutlineTest, AnIndentThatCannotHappenLeavesTheEditAsItIs) {
    // A has no sibling before it to go under, and B has no parent to move out of, so neither key
    // has anywhere to take its entry.
    const struct {
        const char *what;
        const char *entry;
        Qt::Key key;
    } cases[] = {
        {"Tab on the first entry", "A", Qt::Key_Tab},
        {"Shift+Tab on a top-level entry", "B", Qt::Key_Backtab},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        panes.clear();
        load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
        NativeOutline &pane = open();
        pane.beginEditing(QString::fromUtf8(c.entry), false);
        flush();
        // The guarded pointer turns null if the editor is deleted, so a closed editor can be
        // detected without touching freed memory.
        const QPointer<EntryTitleField> field = pane.editingField();
        ASSERT_TRUE(field);
        QTest::keyClicks(field, " draft");
        // An unusual cursor place, neither the start nor the end of the text, which an editor
        // opened afresh would be unlikely to have.
        field->setCursorPosition(1);
        int focusEvents = 0;
        // Counts focus changes on the editor. It returns false so that the events still reach the
        // field and the filter only observes.
        struct FocusCount : QObject {
            int &count;
            explicit FocusCount(int &counted)
                : count(counted) {}
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
                    ++count;
                return false;
            }
        } counter(focusEvents);
        // Installed after the edit was opened and typed into, so only focus changes caused by the
        // one key are counted.
        field->installEventFilter(&counter);
        QTest::keyClick(field, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        flush();
        ASSERT_TRUE(field) << "the editor was closed";
        // Stops counting here, so that focus changes from closing the pane later can't reach the
        // counter, which lives only for this case.
        field->removeEventFilter(&counter);
        EXPECT_EQ(pane.editingField(), field.data()) << "the edit moved to another editor";
        EXPECT_EQ(focusEvents, 0) << "the editor lost and took the keyboard again";
        // The edit was opened without selecting the title, so the typed text was added after it:
        // "A" became "A draft".
        EXPECT_EQ(field->text(), QString::fromUtf8(c.entry) + " draft");
        EXPECT_EQ(field->cursorPosition(), 1);
        EXPECT_TRUE(queued<OutlineChange::Move>().isEmpty());
    }
}

// After a trash, the edit goes on in the previous visible row that belongs to the pane's
// placement, or in the next one outside the trashed branch if there is none above.
TEST_F(NativeOutlineTest, TrashKeepsEditingInTheNearestEligibleRow) {
    // Roadmap pane: K is backlog context above R1 and R2; R1 has a child R1a.
    const struct {
        const char *trashed;
        const char *placement;
        // Empty when no row is left to take over, in which case the selection must be empty too.
        std::optional<QString> neighbour;
        const char *why;
    } cases[] = {
        {"B", "backlog", QStringLiteral("A1"), "the previous visible row, even a child of another row"},
        {"A", "backlog", QStringLiteral("B"), "the first row: the next one outside its branch"},
        {"R1", "roadmap", QStringLiteral("R2"), "a context row above is passed by"},
        {"R2", "roadmap", QStringLiteral("R1"), "the previous visible row; R1's child is hidden"},
        {"O", "backlog", std::nullopt, "the only row of its collection: nothing is left to edit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        panes.clear();
        // O lives alone in the second collection, which makes it the only row of its pane. The
        // other cases share the first collection.
        const QString collection = QString::fromUtf8(c.trashed) == "O" ? "c2" : "c1";
        core->collections = {fakeCollection("c1"), fakeCollection("c2")};
        // The first collection's tree is A with child A1, then B, then K with children R1 and R2,
        // and R1a under R1. Trashing B therefore lands on A1, while trashing A must skip A1, which
        // goes with it.
        load({outlineEntry("A", std::nullopt, 0), outlineEntry("A1", "A", 0),
              outlineEntry("B", std::nullopt, 1), outlineEntry("K", std::nullopt, 2),
              outlineEntry("R1", "K", 0, "roadmap"), outlineEntry("R1a", "R1", 0, "roadmap"),
              outlineEntry("R2", "K", 1, "roadmap"), outlineEntry("O", std::nullopt, 0, "backlog", "c2")});
        NativeOutline &pane = open(QString::fromUtf8(c.placement), collection);
        pane.beginEditing(QString::fromUtf8(c.trashed), false);
        ASSERT_TRUE(pane.editingField());
        // Emptied first, because Backspace trashes the entry only when there is no text left to
        // delete.
        pane.editingField()->clear();
        QTest::keyClick(pane.editingField(), Qt::Key_Backspace); // in an empty title: trash
        flush();

        EXPECT_EQ(model->selectedEntryID(), c.neighbour);
        ASSERT_EQ(queued<OutlineChange::Trash>().size(), 1);
        EXPECT_EQ(queued<OutlineChange::Trash>().first().id, c.trashed);
        EXPECT_TRUE(queued<OutlineChange::Rename>().isEmpty()) << "an emptied title is never sent";
        if (c.neighbour) {
            ASSERT_TRUE(pane.editingField());
            EXPECT_EQ(pane.editingField()->entryID(), *c.neighbour);
            EXPECT_FALSE(pane.editingField()->hasSelectedText());
            // The neighbour opens with the cursor at its end, as if Backspace had joined two
            // lines. The id's length serves here because these entries have their id as title.
            EXPECT_EQ(pane.editingField()->cursorPosition(), c.neighbour->size());
        } else {
            EXPECT_FALSE(pane.editingField());
        }
        ASSERT_TRUE(settle());
        // Leaves no change queued for the next case, which expects exactly one trash.
        model->discardOutlineChanges();
    }
}

// An unnamed quick add outlives the loss of focus and is removed only when the owner moves to
// another collection.
TEST_F(NativeOutlineTest, AnEntryAddedByAClickBelowAndLeftUnnamedGoesWhenTheOwnerLeaves) {
    // A second collection is needed so that there is somewhere to go.
    core->collections.append(fakeCollection("c2"));
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    model->setNavigation(QStringLiteral("collections:c1"));
    NativeOutline &pane = open();
    const QRect last = pane.view()->visualRect(indexOf(pane, "B"));
    // 30 pixels under the last row, in the empty part of the viewport, where a click asks for a
    // new entry.
    const QPoint below(last.left() + 40, last.bottom() + 30);
    QWidget *viewport = pane.view()->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    flush();
    ASSERT_TRUE(pane.editingField());
    EXPECT_EQ(pane.editingField()->selectedText(), "Untitled entry");
    // Taken while the field is open, since the id can't be read from it once the edit has ended.
    const QString quick = pane.editingField()->entryID();

    // Leaving the field unnamed (not Escape, which drops the entry at once) keeps it for now.
    pane.view()->setFocus();
    flush();
    EXPECT_FALSE(pane.editingField());
    EXPECT_TRUE(model->quickAddPlaceholders().contains(quick)) << "left unnamed, it is still a quick add";
    // Waits for the insert to be written first. Checking earlier could pass only because nothing
    // had been sent yet.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(core->callsOf("entry.cleanup").isEmpty()) << "nothing goes while the owner is here";

    model->setNavigation(QStringLiteral("collections:c2"));
    ASSERT_TRUE(spinUntil([&] { return model->quickAddPlaceholders().isEmpty(); }));
    ASSERT_EQ(core->callsOf("entry.cleanup").size(), 1);
    // The request names this one entry, so the named entries A and B are never offered for
    // removal.
    EXPECT_EQ(core->callsOf("entry.cleanup").first().params.value("entryIds").toArray(), QJsonArray{quick});
    EXPECT_FALSE(core->find(quick));
    flush();
    EXPECT_FALSE(indexOf(pane, quick).isValid());
}

// An entry made by "New entry" or a click below the rows and abandoned with Escape before a letter was
// typed goes at once, after its insert was written, while the owner stays on the collection; one the
// entry sheet holds open stays for the departure's clean-up.
TEST_F(NativeOutlineTest, AnUntouchedNewEntryCancelledWithEscapeGoesAtOnce) {
    // The two flags choose how the entry is made and whether its sheet is open when Escape is
    // pressed.
    struct Case {
        const char *name;
        bool clickBelow;
        bool detailsOpen;
    };
    for (const Case &each : {Case{"New entry", false, false}, Case{"click below the rows", true, false},
                             Case{"New entry, its sheet open", false, true}}) {
        SCOPED_TRACE(each.name);
        panes.clear();
        load({outlineEntry("A", std::nullopt, 0)});
        model->setNavigation(QStringLiteral("collections:c1"));
        NativeOutline &pane = open();
        if (each.clickBelow) {
            const QRect last = pane.view()->visualRect(indexOf(pane, "A"));
            const QPoint below(last.left() + 40, last.bottom() + 30);
            QWidget *viewport = pane.view()->viewport();
            sendMouse(viewport, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
            sendMouse(viewport, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
        } else {
            // Makes the entry through the model, with no parent, where the other branch goes
            // through the mouse. Both must leave a field open on an unnamed entry.
            model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
        }
        flush();
        ASSERT_TRUE(pane.editingField());
        const QString quick = pane.editingField()->entryID();
        // Opened before Escape, because the cancelling itself has to see that the sheet still
        // shows the entry.
        if (each.detailsOpen)
            model->setDetailEntryID(quick);
        QTest::keyClick(pane.editingField(), Qt::Key_Escape);
        flush();
        ASSERT_TRUE(quiesce());
        if (each.detailsOpen) {
            EXPECT_TRUE(core->callsOf("entry.cleanup").isEmpty());
            EXPECT_TRUE(model->quickAddPlaceholders().contains(quick)) << "the departure still tries";
            EXPECT_TRUE(core->find(quick));
            model->setDetailEntryID(std::nullopt);
        } else {
            ASSERT_EQ(core->callsOf("entry.cleanup").size(), 1) << "still in the backlog";
            EXPECT_EQ(core->callsOf("entry.cleanup").first().params.value("entryIds").toArray(),
                      QJsonArray{quick});
            EXPECT_FALSE(core->find(quick));
            EXPECT_FALSE(model->quickAddPlaceholders().contains(quick));
            flush();
            EXPECT_FALSE(indexOf(pane, quick).isValid());
        }
        // The navigation hasn't changed, so the removal above can't have come from leaving the
        // collection.
        EXPECT_EQ(model->navigation().value_or(QString()), "collections:c1");
    }
}

// Covers the ways an edit ends without a new title: Escape, a blank title and an unchanged one.
// Only a title that really differs after trimming may reach the core.
TEST_F(NativeOutlineTest, EscapeOrABlankTitleRestoresTheTitle) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    const QString quick = model->insertOutlineEntry("c1", "backlog", std::nullopt, false);
    flush();
    ASSERT_TRUE(pane.editingField());
    QTest::keyClicks(pane.editingField(), "Draft");
    EXPECT_FALSE(model->quickAddPlaceholders().contains(quick)) << "typing unmarks the quick add";
    QTest::keyClick(pane.editingField(), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(pane.editingField());
    EXPECT_FALSE(model->inlineTitleDrafts().contains(quick));
    // The insert itself stays; only the typed "Draft" is dropped. Having been typed into once, the
    // entry is no longer a quick add, although it shows the placeholder title again.
    EXPECT_EQ(indexOf(pane, quick).data().toString(), "Untitled entry");
    EXPECT_FALSE(model->quickAddPlaceholders().contains(quick)) << "even after Escape";

    // A title of only spaces, committed by leaving the field, puts the old title back.
    pane.beginEditing("A", true);
    QPointer<EntryTitleField> field = pane.editingField();
    ASSERT_TRUE(field);
    // The title was opened fully selected, so these spaces replace "A" and don't follow it.
    QTest::keyClicks(field, "   ");
    pane.view()->setFocus();
    flush();
    EXPECT_FALSE(pane.editingField());
    EXPECT_EQ(indexOf(pane, "A").data().toString(), "A");
    EXPECT_TRUE(queued<OutlineChange::Rename>().isEmpty());

    // Spaces around a changed title are trimmed; an unchanged one queues nothing.
    pane.beginEditing("B", true);
    QTest::keyClicks(pane.editingField(), "  Bee  ");
    pane.view()->setFocus();
    pane.beginEditing("A", true);
    // Retypes the same title over the selected one. The field was edited, yet old and new text are
    // equal, so no rename may follow.
    QTest::keyClicks(pane.editingField(), "A");
    pane.view()->setFocus();
    ASSERT_TRUE(settle());
    const auto renames = core->callsOf("entry.rename");
    ASSERT_EQ(renames.size(), 1);
    // The rename carries the title from before the edit along with the new one, and the new one
    // has lost its outer spaces: "  Bee  " becomes "Bee".
    EXPECT_EQ(renames.first().params.value("expectedTitle").toString(), "B");
    EXPECT_EQ(renames.first().params.value("title").toString(), "Bee");
}

TEST_F(NativeOutlineTest, EditWhileEditingSelectsTheTitleAndCommitsNothing) {
    load({outlineEntry("A", std::nullopt, 0)});
    NativeOutline &pane = open();
    // Opened without a selection, so the letters typed next extend "A" to "Alpha".
    pane.beginEditing("A", false);
    QTest::keyClicks(pane.editingField(), "lpha");
    pane.perform("edit");
    ASSERT_TRUE(pane.editingField());
    EXPECT_EQ(pane.editingField()->selectedText(), "Alpha");
    // The new text is still only in the open field. Had the command ended and reopened the edit, a
    // rename from "A" to "Alpha" would be queued here.
    EXPECT_TRUE(model->outlineChanges().isEmpty());
}

// Both panes show the same collection, so a command's effect depends on the pane it is run in and
// on whether its row can be a target there.
TEST_F(NativeOutlineTest, CommandsWithoutATargetAndInTheRoadmap) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("K", std::nullopt, 1),
          outlineEntry("R", "K", 0, "roadmap")});
    // K belongs to the backlog and appears in the Roadmap pane only because R sits under it, which
    // is what makes it a context row there.
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    core->held = {"entry.create"}; // keeps the inserts in the queue to be read

    // No row selected: "child" adds a top-level entry at the end, as "sibling" does.
    backlog.perform("child");
    flush();
    ASSERT_EQ(queued<OutlineChange::Insert>().size(), 1);
    EXPECT_FALSE(queued<OutlineChange::Insert>().first().entry.parentId);
    EXPECT_FALSE(queued<OutlineChange::Insert>().first().beforeID);

    // A context row is no target: "sibling" falls back to a new top-level entry, "task" does nothing.
    roadmap.perform("task", QStringLiteral("K"));
    roadmap.perform("sibling", QStringLiteral("K"));
    flush();
    // One insert from the backlog and one from "sibling". The "task" command left no trace among
    // them.
    ASSERT_EQ(queued<OutlineChange::Insert>().size(), 2);
    EXPECT_EQ(queued<OutlineChange::Insert>().last().entry.placement, "roadmap");
    EXPECT_FALSE(queued<OutlineChange::Insert>().last().entry.parentId);

    // "paste" and "append" do nothing in the Roadmap pane.
    QGuiApplication::clipboard()->setText("- pasted");
    roadmap.perform("paste");
    roadmap.perform("append");
    // Lets the two held inserts go through, so that the wait below can end.
    core->held.clear();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(core->callsOf("entry.paste").isEmpty());
    // Still the two creates from before, which shows that "append" in the Roadmap pane added no
    // third.
    EXPECT_EQ(core->callsOf("entry.create").size(), 2);

    // "placement" moves a backlog entry to the end of its siblings in the roadmap.
    backlog.perform("placement", QStringLiteral("A"));
    ASSERT_EQ(queued<OutlineChange::Move>().size(), 1);
    const OutlineChange::Move move = queued<OutlineChange::Move>().first();
    EXPECT_EQ(move.placement, "roadmap");
    EXPECT_FALSE(move.parentID);
    // An empty beforeID puts the entry last among its new siblings.
    EXPECT_FALSE(move.beforeID);
}

TEST_F(NativeOutlineTest, ClickingATitleEditsItAndMovingFivePixelsDragsIt) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    QWidget *viewport = pane.view()->viewport();
    QList<QStringList> drags;
    // Takes the place of the real drag, which would wait for the mouse. Each record holds the id
    // of the dragged title first, then the ids of all the rows carried, and the hook deletes the
    // data it was handed.
    pane.runDrag = [&](QMimeData *mime, const QPixmap &image) {
        EXPECT_EQ(image.deviceIndependentSize().height(), 26);
        // The carried ids arrive as one text separated by line feeds.
        drags.append(QString::fromUtf8(mime->data(entrySelectionPasteboardType)).split('\n'));
        drags.last().prepend(QString::fromUtf8(mime->data(entryPasteboardType)));
        delete mime;
    };

    // Under 5 pixels of travel: still a click, which edits the title.
    const QPoint start = titlePoint(pane, "A");
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The distance is measured in a straight line: 3 across and 3 down is about 4.2 pixels, under
    // the limit, although the two add up to 6.
    sendMouse(viewport, QEvent::MouseMove, start + QPoint(3, 3), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, start + QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    flush();
    EXPECT_TRUE(drags.isEmpty());
    ASSERT_TRUE(pane.editingField());
    EXPECT_EQ(pane.editingField()->entryID(), "A");
    EXPECT_EQ(model->selectedEntryID(), "A");
    EXPECT_TRUE(model->inlineTitleDrafts().contains("A"));

    // 5 pixels: a drag of that entry alone, the open edit ended first.
    const QPoint other = titlePoint(pane, "B");
    sendMouse(viewport, QEvent::MouseButtonPress, other, Qt::LeftButton, Qt::LeftButton);
    // 3 across and 4 down is exactly 5 pixels, and the limit itself already counts as a drag.
    sendMouse(viewport, QEvent::MouseMove, other + QPoint(3, 4), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, other + QPoint(3, 4), Qt::LeftButton, Qt::NoButton);
    flush();
    ASSERT_EQ(drags.size(), 1);
    // The first B is the dragged title, the second the whole list of carried rows. A, though it
    // was being edited, isn't carried along.
    EXPECT_EQ(drags.first(), (QStringList{"B", "B"}));
    EXPECT_FALSE(pane.editingField());

    // Dragging a title of one of several selected rows carries them all.
    QItemSelection both;
    both.select(indexOf(pane, "A"), indexOf(pane, "B"));
    pane.view()->selectionModel()->select(both,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The press falls on a row that is already selected and must not reduce the selection to that
    // row, or the drag would carry B alone.
    sendMouse(viewport, QEvent::MouseButtonPress, other, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, other + QPoint(0, 8), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(drags.size(), 2);
    // B was grabbed, and the carried rows follow in outline order, A before B.
    EXPECT_EQ(drags.last(), (QStringList{"B", "A", "B"}));

    // Shift-click on a title extends the selection instead of editing.
    pane.view()->selectionModel()->clearSelection();
    // Selects A alone, which gives the Shift-click on B a row to extend from.
    model->setSelectedEntryID(QStringLiteral("A"));
    flush();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, other);
    flush();
    EXPECT_FALSE(pane.editingField());
    EXPECT_EQ(selectedIDs(pane), (QStringList{"A", "B"}));
}

// Three things must hold for a click under the rows to add an entry: the Backlog pane, no Shift,
// and not being the second half of a double click.
TEST_F(NativeOutlineTest, AClickBelowTheRowsAppendsInTheBacklogOnly) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("R", std::nullopt, 1, "roadmap")});
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    const QPoint below(100, backlog.view()->rowsBottom() + 150);
    // Holds back the creates, so that the inserts stay in the queue and can be counted.
    core->held = {"entry.create"};

    QTest::mouseClick(backlog.view()->viewport(), Qt::LeftButton, Qt::ShiftModifier, below);
    QTest::mouseClick(roadmap.view()->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    flush();
    EXPECT_TRUE(queued<OutlineChange::Insert>().isEmpty());

    // A double click arrives as press, release, double click, release.
    QWidget *viewport = backlog.view()->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    sendMouse(viewport, QEvent::MouseButtonDblClick, below, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    flush();
    // The first press and release already made the entry. The double click event that follows must
    // be swallowed, or two entries would appear.
    ASSERT_EQ(queued<OutlineChange::Insert>().size(), 1) << "the second click of a double click adds nothing";
    EXPECT_EQ(queued<OutlineChange::Insert>().first().entry.placement, "backlog");
    ASSERT_TRUE(backlog.editingField());
    // The open field belongs to the entry that was just queued, so the owner can type its title
    // straight away.
    EXPECT_EQ(backlog.editingField()->entryID(), queued<OutlineChange::Insert>().first().entry.id);
}

// The pasted text goes to the core whole, in a single request, and isn't split into one insert per
// line in the pane.
TEST_F(NativeOutlineTest, APastedListBecomesOnePasteRequestHoweverLong) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    QString list;
    for (int i = 0; i < 10000; ++i)
        list += QStringLiteral("- item %1\n").arg(i);
    QGuiApplication::clipboard()->setText(list);

    // The title is fully selected, which is the condition for a pasted list to be imported in its
    // place.
    pane.beginEditing("A", true);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(pane.editingField(), Qt::Key_V, Qt::ControlModifier);
    // Measures only the key press, before events are processed, so work done there for each of the
    // 10,000 lines would show in the time.
    EXPECT_LT(timer.elapsed(), 1000) << "handing over the text does not hold the window";
    flush();
    // The list replaces the entry, so the field closes and its text isn't committed as a title.
    EXPECT_FALSE(pane.editingField());
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.paste").isEmpty(); }));
    ASSERT_TRUE(settle());
    const auto pastes = core->callsOf("entry.paste");
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_EQ(pastes.first().params.value("text").toString(), list) << "the whole text, once";
    EXPECT_EQ(pastes.first().params.value("replaceId").toString(), "A");
    // B is the sibling after A. Replacing A and inserting before B puts the items where A stood.
    EXPECT_EQ(pastes.first().params.value("beforeId").toString(), "B");
    EXPECT_EQ(pastes.first().params.value("placement").toString(), "backlog");
}

TEST_F(NativeOutlineTest, OnlyAListReplacingTheWholeBacklogTitleIsImported) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("R", std::nullopt, 1, "roadmap")});
    NativeOutline &backlog = open();
    NativeOutline &roadmap = open("roadmap");
    // Pastes with Ctrl+V into a freshly opened title. The last argument decides whether the paste
    // replaces the whole title or is added to it.
    const auto pasteInto = [&](NativeOutline &pane, const QString &id, const QString &text, bool selectAll) {
        QGuiApplication::clipboard()->setText(text);
        pane.beginEditing(id, selectAll);
        QTest::keyClick(pane.editingField(), Qt::Key_V, Qt::ControlModifier);
        flush();
    };

    // The dash stands in the middle of the line, so this isn't a list item even though the whole
    // title would be replaced.
    pasteInto(backlog, "A", "one - two", true);
    ASSERT_TRUE(backlog.editingField());
    EXPECT_EQ(backlog.editingField()->text(), "one - two") << "no list: plain text";
    // Escape drops the pasted text, so that the next case starts from the title "A" again.
    QTest::keyClick(backlog.editingField(), Qt::Key_Escape);

    // A real list item, but nothing is selected: "A" stays and the text is added after it.
    pasteInto(backlog, "A", "- one", false);
    ASSERT_TRUE(backlog.editingField());
    EXPECT_EQ(backlog.editingField()->text(), "A- one") << "a title that is kept takes plain text";
    QTest::keyClick(backlog.editingField(), Qt::Key_Escape);

    pasteInto(roadmap, "R", "- one", true);
    ASSERT_TRUE(roadmap.editingField());
    EXPECT_EQ(roadmap.editingField()->text(), "- one") << "the Roadmap pastes plain text";
    QTest::keyClick(roadmap.editingField(), Qt::Key_Escape);

    // The field's context menu pastes through the same import.
    QGuiApplication::clipboard()->setText("1) first\n2) second");
    backlog.beginEditing("A", true);
    // The menu is the caller's to delete, which is done once its action has run.
    QMenu *menu = backlog.editingField()->createTitleContextMenu();
    QAction *paste = nullptr;
    for (QAction *action : menu->actions()) {
        // Looked up by object name, because the visible label could change with the language.
        if (action->objectName() == "edit-paste")
            paste = action;
    }
    ASSERT_TRUE(paste);
    paste->trigger();
    delete menu;
    flush();
    EXPECT_FALSE(backlog.editingField());
    ASSERT_TRUE(settle());
    // Exactly one request in the whole test, so none of the three plain pastes above reached the
    // core as an import. Numbered lines such as "1)" count as a list too.
    ASSERT_TRUE(spinUntil([&] { return core->callsOf("entry.paste").size() == 1; }));
    EXPECT_EQ(core->callsOf("entry.paste").first().params.value("text").toString(), "1) first\n2) second");
}

// The pane learns of a new snapshot a little later than the model does. Input on a row in that gap
// must change nothing, raise no error and send nothing to the core.
TEST_F(NativeOutlineTest, ARowWhoseEntryVanishedDoesNothing) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    QWidget *viewport = pane.view()->viewport();
    // The places of B's button and title are read while the row still has its entry, since they
    // are needed after the entry is gone.
    const QRect details = buttonRect(pane, "B", "details");
    const QPoint title = titlePoint(pane, "B");
    ASSERT_FALSE(details.isEmpty());

    // A refresh drops B; before the pane has caught up, the owner clicks B's button, title and keys.
    Snapshot snapshot = model->snapshot();
    // B was loaded last, so it is the entry removed here.
    snapshot.entries.removeLast();
    // No flush follows, so the pane can still be showing B while the model's snapshot no longer
    // holds it.
    model->setSnapshot(snapshot);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, details.center());
    pane.perform("task", QStringLiteral("B"));
    pane.perform("trash", QStringLiteral("B"));
    pane.perform("queue", QStringLiteral("B"));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, title);
    // Whether the click opens a field isn't fixed here. If it does, the typed text must vanish
    // with the row and not become a rename.
    if (pane.editingField())
        QTest::keyClicks(pane.editingField(), "typed");
    flush();
    EXPECT_FALSE(pane.editingField()) << "the edit ends with its row";

    EXPECT_EQ(model->detailEntryID(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_TRUE(queued<OutlineChange::Trash>().isEmpty());
    EXPECT_TRUE(queued<OutlineChange::Rename>().isEmpty());
    EXPECT_TRUE(model->sessionQueue().isEmpty());
    // Only the first row is compared, and B is checked by its id on the next line.
    EXPECT_EQ(rows(pane).split('\n').first(), "A");
    EXPECT_FALSE(pane.treeModel()->node("B"));
    ASSERT_TRUE(settle());
    // Asked after the queue has settled, so a late request would have been seen.
    EXPECT_TRUE(core->callsOf("entry.task").isEmpty());
}
