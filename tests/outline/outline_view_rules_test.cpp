// The widget-free rules behind the outline view: its key maps, list-paste detection, dragged ids, drop
// rules, the row tree and its signature.
#include "outline/outline_drop.h"
#include "outline/outline_keys.h"
#include "outline/outline_list_paste.h"
#include "outline/outline_tree.h"
#include "outline_entries.h"
#include "platform/pasteboard_types.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

using Kind = OutlineKeyResult::Kind;
// On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
// which is how the row notes in the tables below are to be read.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifier ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier meta = Qt::MetaModifier;

// Flattens a result to one string so that a table row can expect either a kind or a command by
// name. Kinds and commands share that one set of strings, so a command called "default" could not
// be told from Kind::Default.
QString describe(const OutlineKeyResult &result) {
    switch (result.kind) {
    case Kind::Default:
        return QStringLiteral("default");
    case Kind::Swallow:
        return QStringLiteral("swallow");
    case Kind::Cancel:
        return QStringLiteral("cancel");
    case Kind::Command:
        return result.command;
    }
    // Reached only for a kind outside the four cases. The empty string it gives matches no row, so
    // such a result fails the table.
    return {};
}

// Each call gives a fresh id, so two ids in one test differ. The form without braces is the one
// the drag tests write to the pasteboard.
QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The tree as "id(children...)" in display order, with context rows marked "~".
QString shape(const OutlineTree &tree) {
    // A std::function because a lambda cannot call itself by name. It recurses once per level, so
    // it suits only small trees; the deep outline test compares ids directly instead.
    std::function<QString(const QString &)> node = [&](const QString &id) {
        QString text = id;
        // Relies on every id listed by rootIDs and childIDs having an item.
        if (tree.item(id)->context)
            text += QLatin1Char('~');
        const QStringList children = tree.childIDs(id);
        // A leaf gets no parentheses, so "B(R1) R2" says that R1 is under B and that R2 is a root
        // without children.
        if (!children.isEmpty()) {
            QStringList parts;
            for (const QString &child : children)
                parts.append(node(child));
            text += QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        return text;
    };
    QStringList parts;
    for (const QString &root : tree.rootIDs())
        parts.append(node(root));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Keys pressed while rows are selected and no title is being edited. The keypad flag must not
// change what Enter does, and Shift-Tab has to work both as Key_Backtab and as Key_Tab with Shift,
// since either can arrive.
TEST(OutlineKeyMap, OutlineKeysTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // True for the events a held key goes on sending. For Delete that turns "trash" into
        // "swallow" rather than "default", so the repeat is used up without trashing the next row.
        bool repeat;
        const char *expected;
    };
    const Case cases[] = {
        {Qt::Key_V, ctrl, false, "paste"},
        {Qt::Key_V, none, false, "default"},
        {Qt::Key_Return, none, false, "sibling"},
        {Qt::Key_Enter, Qt::KeypadModifier, false, "sibling"},
        {Qt::Key_Return, shift, false, "sibling"},
        {Qt::Key_Return, meta, false, "sibling"},
        {Qt::Key_Return, alt, false, "child"},
        {Qt::Key_Enter, alt | Qt::KeypadModifier, false, "child"},
        {Qt::Key_Return, ctrl, false, "default"}, // Command-Return: nothing special
        {Qt::Key_Tab, none, false, "indent"},
        {Qt::Key_Backtab, shift, false, "outdent"},
        {Qt::Key_Tab, shift, false, "outdent"},
        {Qt::Key_Tab, alt, false, "default"}, // Option-Tab: the outline's own handling
        {Qt::Key_F2, none, false, "edit"},
        {Qt::Key_F2, ctrl | shift, false, "edit"},
        {Qt::Key_BracketRight, ctrl, false, "indent"},
        {Qt::Key_BracketLeft, ctrl, false, "outdent"},
        {Qt::Key_BracketRight, none, false, "default"},
        {Qt::Key_Backspace, none, false, "trash"},
        {Qt::Key_Delete, none, false, "trash"},
        {Qt::Key_Delete, ctrl, false, "trash"},
        {Qt::Key_Backspace, shift, false, "trash"},
        {Qt::Key_Delete, none, true, "swallow"},  // a held key trashes once
        {Qt::Key_Delete, meta, false, "default"}, // Control-Delete
        {Qt::Key_Delete, alt, false, "default"},  // Option-Delete
        {Qt::Key_Up, alt, false, "up"},
        {Qt::Key_Down, alt, false, "down"},
        {Qt::Key_Left, alt, false, "default"},
        {Qt::Key_Up, none, false, "default"},
        {Qt::Key_A, none, false, "default"},
    };
    for (const Case &c : cases) {
        // The row's inputs are printed on failure because the expected string alone, such as
        // "default", fits many rows.
        EXPECT_EQ(describe(outlineKeyCommand(c.key, c.modifiers, c.repeat)), QString::fromUtf8(c.expected))
            << "key " << c.key << " modifiers " << c.modifiers.toInt() << " repeat " << c.repeat;
    }
}

// Keys pressed inside the title field. Two states outrank the key: while the input method is
// composing, the rows for Return, Tab, Backspace and Escape all give "default", and Backspace or
// Delete trashes the entry only when the title is empty.
TEST(OutlineKeyMap, TitleEditingKeysTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        // Whether the title has no text. With composing also set, Backspace stays "default",
        // because the text being composed is not yet part of the title.
        bool empty;
        bool composing;
        const char *expected;
    };
    const Case cases[] = {
        {Qt::Key_Return, none, false, false, false, "sibling"},
        {Qt::Key_Enter, Qt::KeypadModifier, false, false, false, "sibling"},
        {Qt::Key_Return, alt, false, false, false, "child"},
        {Qt::Key_Return, none, false, false, true, "default"}, // the input method's Return
        {Qt::Key_Tab, none, false, false, false, "indent"},
        {Qt::Key_Backtab, shift, false, false, false, "outdent"},
        {Qt::Key_Tab, shift, false, false, false, "outdent"},
        {Qt::Key_Tab, none, false, false, true, "default"},
        {Qt::Key_Backspace, none, false, false, false, "default"}, // ordinary deletion
        {Qt::Key_Delete, none, true, false, false, "default"},
        {Qt::Key_Backspace, none, false, true, false, "trash"},
        {Qt::Key_Delete, none, false, true, false, "trash"},
        {Qt::Key_Backspace, none, true, true, false, "swallow"},
        {Qt::Key_Backspace, none, false, true, true, "default"},
        {Qt::Key_Escape, none, false, false, false, "cancel"},
        {Qt::Key_Escape, none, false, false, true, "default"}, // ends the composition, not the edit
        {Qt::Key_Up, none, false, false, false, "default"},
        {Qt::Key_Left, shift, false, true, false, "default"},
        {Qt::Key_A, none, false, true, false, "default"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(titleEditingKey(c.key, c.modifiers, c.repeat, c.empty, c.composing)),
                  QString::fromUtf8(c.expected))
            << "key " << c.key << " empty " << c.empty << " repeat " << c.repeat << " composing "
            << c.composing;
    }
}

// A list starts with "-", "*" or "+", or with digits and "." or ")", and white space must follow
// the marker. Only the first line that is not blank counts, so "plain\n- later list" is no list. A
// checkbox adds nothing to the test: "- [X]done" passes on its "- " alone.
TEST(OutlineListPaste, RecognisesListsByTheirStartOnly) {
    const struct {
        const char *text;
        bool list;
    } cases[] = {
        {"- one", true},
        {"* two\n* three", true},
        {"+ three", true},
        {"1) first", true},
        {"12. twelfth\nsecond line", true},
        {"* [x] done", true},
        {"- [ ] open", true},
        {"- [X]done", true},
        {"\n\n   - after blank lines", true},
        {"\t-\ttabbed", true},
        {"one - two", false},
        {"[ ] item", false},
        {"-one", false},
        {"1.first", false},
        {"1 first", false},
        {"a) first", false},
        {"plain\n- later list", false},
        {"", false},
        {"   ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(looksLikeMarkdownList(QString::fromUtf8(c.text)), c.list) << c.text;

    // The arguments are the title's length and the selected length. A list paste applies when they
    // are equal, that is when the whole title would be replaced; an empty title qualifies as 0
    // equals 0.
    EXPECT_TRUE(listPasteApplies(0, 0));
    EXPECT_TRUE(listPasteApplies(5, 5));
    EXPECT_FALSE(listPasteApplies(5, 4)) << "a partly selected title takes plain text";
    EXPECT_FALSE(listPasteApplies(5, 0));
}

// Recognition must not slow down with the size of the clipboard text, since a paste is decided
// while the user waits.
TEST(OutlineListPaste, AHugeListIsRecognisedWithoutReadingIt) {
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("- item %1\n").arg(i);
    // The hard case: no line settles the answer early, so the scan may run to the end. A pattern
    // that backtracks over white space could take time that grows with the square of the length.
    QString blank(2'000'000, QLatin1Char(' ')); // white space without a list after it
    QElapsedTimer timer;
    // Started after both strings are built, so that only the two calls are timed.
    timer.start();
    EXPECT_TRUE(looksLikeMarkdownList(text));
    EXPECT_FALSE(looksLikeMarkdownList(blank));
    EXPECT_LT(timer.elapsed(), 500);
}

TEST(OutlineDraggedIDs, ReadsTheSelectionOnceEachAndRefusesForeignIDs) {
    const QString a = uuid(), b = uuid();
    {
        QMimeData mime;
        mime.setData(entryPasteboardType, a.toUtf8());
        // Holds b, an empty line, a, b again and a trailing newline. Empty lines are skipped and
        // the second b is dropped, which leaves b then a in order of first appearance. The
        // single-entry type holds only a, so a result starting with b proves which type was read.
        mime.setData(entrySelectionPasteboardType, (b + "\n\n" + a + "\n" + b + "\n").toUtf8());
        EXPECT_EQ(outlineDraggedEntryIDs(&mime), (QStringList{b, a})) << "the selection wins, deduplicated";
    }
    {
        QMimeData mime;
        mime.setData(entryPasteboardType, a.toUtf8());
        // Without a selection type, the single-entry type is used and gives a list of one.
        EXPECT_EQ(outlineDraggedEntryIDs(&mime), QStringList{a});
    }
    {
        QMimeData mime;
        mime.setData(entrySelectionPasteboardType, (a + "\nnot-an-id\n" + b).toUtf8());
        // One bad line refuses the whole drag, although a and b are valid. Returning just those
        // two would move part of what was dragged.
        EXPECT_TRUE(outlineDraggedEntryIDs(&mime).isEmpty());
    }
    {
        QMimeData mime;
        mime.setText(a);
        EXPECT_TRUE(outlineDraggedEntryIDs(&mime).isEmpty()) << "plain text is no entry drag";
    }
}

TEST(OutlineDrop, DraggedEntriesMustAllBeInTheOutline) {
    const QList<Entry> outline{outlineEntry("A"), outlineEntry("B"), outlineEntry("C")};
    const auto found = draggedOutlineEntries({"C", "A"}, outline);
    // Must stop the test here on failure, since the next lines dereference the optional.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2);
    EXPECT_EQ(found->at(0).id, "C") << "drag order";
    // A single unknown id gives no result at all, not a shorter list, and an empty drag is
    // likewise no result rather than an empty list.
    EXPECT_FALSE(draggedOutlineEntries({"A", "gone"}, outline));
    EXPECT_FALSE(draggedOutlineEntries({}, outline));
}

TEST(OutlineDrop, OwnSubtreeIsRefusedAndForeignEntriesOnlyLandAtTheBacklogRoot) {
    // P > Q > R in this collection; S is a sibling of P; X lives in another collection.
    const QHash<QString, QString> parents{{"Q", "P"}, {"R", "Q"}};
    // An entry missing from the map has no parent, which is what ends the ancestor walk at a root
    // such as P or S.
    const auto treeParent = [&](const QString &id) -> std::optional<QString> {
        return parents.contains(id) ? std::optional<QString>(parents.value(id)) : std::nullopt;
    };
    const Entry p = outlineEntry("P"), q = outlineEntry("Q", "P"), s = outlineEntry("S");
    // The last argument puts X in collection c2, while every drop below is aimed at c1.
    const Entry x = outlineEntry("X", std::nullopt, 0, "backlog", "c2");
    // Dragging S and Q onto R shows the walk: it goes from R up to Q, which is being dragged, so
    // the drop is refused for both although S alone could land there. A foreign entry needs both
    // the backlog and no target, and one foreign entry holds the whole drag to that.
    const struct {
        QList<Entry> dragged;
        const char *placement;
        std::optional<QString> target;
        bool allowed;
        const char *why;
    } cases[] = {
        {{p}, "backlog", std::nullopt, true, "to the top level"},
        {{p}, "backlog", QStringLiteral("S"), true, "onto a sibling"},
        {{p}, "backlog", QStringLiteral("P"), false, "onto itself"},
        {{p}, "backlog", QStringLiteral("R"), false, "into its own grandchild"},
        {{s, q}, "backlog", QStringLiteral("R"), false, "one of several into its own child"},
        {{q}, "roadmap", QStringLiteral("S"), true, "into the other pane of the collection"},
        {{x}, "backlog", std::nullopt, true, "another collection's entry at the backlog root"},
        {{x}, "backlog", QStringLiteral("S"), false, "another collection's entry onto a row"},
        {{x}, "roadmap", std::nullopt, false, "another collection's entry into a roadmap"},
        {{s, x}, "backlog", QStringLiteral("P"), false, "a mixed drag onto a row"},
        {{}, "backlog", std::nullopt, false, "nothing dragged"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outlineDropAllowed(c.dragged, "c1", QString::fromUtf8(c.placement), c.target, treeParent),
                  c.allowed)
            << c.why;
    }
}

TEST(OutlineDrop, TheAncestorWalkEndsOnACycle) {
    // A broken chain that loops back on itself must end the walk, not hang it.
    const auto looping = [](const QString &id) -> std::optional<QString> {
        // From L1 the walk goes to L2, back to L1 and so on, never reaching a root.
        return id == QLatin1String("L1") ? QStringLiteral("L2") : QStringLiteral("L1");
    };
    // A is not on the loop, so the walk must notice that it is repeating itself and then allow the
    // drop.
    EXPECT_TRUE(outlineDropAllowed({outlineEntry("A")}, "c1", "backlog", QStringLiteral("L1"), looping));
    // L2 is met one step above L1, so the guard against loops must not stop the walk before each
    // entry on the loop has been compared.
    EXPECT_FALSE(outlineDropAllowed({outlineEntry("L2")}, "c1", "backlog", QStringLiteral("L1"), looping));
}

TEST(OutlineDrop, PlansAMoveBeforeTheRowAtTheDropOrATransfer) {
    const Entry a = outlineEntry("A"), b = outlineEntry("B");
    // The rows already under the target, in display order. A is among them and B is not, so
    // dragging A exercises a move within its own siblings.
    const QStringList siblings{"K1", "A", "K2"};

    // Index 2 lies between A and K2, so the entry at that index, K2, becomes beforeId.
    const auto between = planOutlineDrop({b}, "c1", "roadmap", QStringLiteral("P"), siblings, 2);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->action, "move");
    EXPECT_EQ(between->extra.value("parentId").toString(), "P");
    EXPECT_EQ(between->extra.value("beforeId").toString(), "K2");
    EXPECT_EQ(between->extra.value("placement").toString(), "roadmap");

    // Index -1 stands for a drop on the row itself rather than between two rows.
    const auto onto = planOutlineDrop({b}, "c1", "backlog", QStringLiteral("P"), siblings, -1);
    ASSERT_TRUE(onto);
    // isNull() is false for a key that is absent, so this also requires beforeId to be present as
    // an explicit null.
    EXPECT_TRUE(onto->extra.value("beforeId").isNull()) << "dropped onto a row: its last child";

    // Index 3 equals the number of siblings, so there is no row to stand before.
    const auto atRoot = planOutlineDrop({b}, "c1", "backlog", std::nullopt, siblings, 3);
    ASSERT_TRUE(atRoot);
    EXPECT_TRUE(atRoot->extra.value("parentId").isNull());
    EXPECT_TRUE(atRoot->extra.value("beforeId").isNull()) << "past the end";

    // Index 1 is A, which is itself being dragged. A position "before A" would depend on an entry
    // that is about to move, so there is no plan.
    EXPECT_FALSE(planOutlineDrop({a, b}, "c1", "backlog", QStringLiteral("P"), siblings, 1))
        << "right before one of the dragged entries";

    const Entry x = outlineEntry("X", std::nullopt, 0, "backlog", "c2");
    const auto transfer = planOutlineDrop({x}, "c1", "backlog", std::nullopt, siblings, 0);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->action, "transfer");
    // Compares the whole object: a transfer carries no parent, placement or position, even though
    // index 0 points at K1.
    EXPECT_EQ(transfer->extra, (QJsonObject{{"targetCollectionId", "c1"}}));
    EXPECT_FALSE(planOutlineDrop({x}, "c1", "backlog", QStringLiteral("P"), siblings, 0));
}

TEST(OutlineTreeBuild, ShowsThePanePlusTheContextItNeeds) {
    // Roadmap entry R1 sits under backlog entry B; B2 is a backlog entry with no roadmap descendant.
    const QList<Entry> entries{
        outlineEntry("B", std::nullopt, 0),  outlineEntry("R1", "B", 0, "roadmap"),
        outlineEntry("B2", std::nullopt, 1), outlineEntry("R2", std::nullopt, 2, "roadmap"),
        outlineEntry("O", "elsewhere", 3), // parent in another collection or trashed: top level
    };
    // R1 brings in its parent B as a context row, while B2 has nothing below it in the roadmap and
    // is left out.
    EXPECT_EQ(shape(buildOutlineTree(entries, "roadmap", false)), "B~(R1) R2");
    EXPECT_EQ(shape(buildOutlineTree(entries, "backlog", false)), "B B2 O");
    // The last argument adds the other pane's entries as context rows, in their usual places: R2
    // at position 2 comes between B2 at 1 and O at 3.
    EXPECT_EQ(shape(buildOutlineTree(entries, "backlog", true)), "B(R1~) B2 R2~ O");
}

TEST(OutlineTreeBuild, EqualPositionsKeepListOrderAndDuplicatesKeepTheFirst) {
    // The copy's position 9 would also sort A last, so the order alone cannot tell which of the
    // two was kept. The changed title can.
    Entry duplicate = outlineEntry("A", std::nullopt, 9);
    duplicate.title = QStringLiteral("second A");
    const QList<Entry> entries{outlineEntry("C", std::nullopt, 1), outlineEntry("A", std::nullopt, 1),
                               outlineEntry("B", std::nullopt, 0), duplicate};
    const OutlineTree tree = buildOutlineTree(entries, "backlog", false);
    // B comes first with position 0. C and A share position 1 and stay in list order; sorting ties
    // by id would give A before C.
    EXPECT_EQ(shape(tree), "B C A");
    EXPECT_EQ(tree.item(u"A")->entry->title, "A");
    // Four entries went in, but the repeated id is counted once.
    EXPECT_EQ(tree.rows, 3);
}

TEST(OutlineTreeBuild, ACycleOfParentsStillGivesEveryRowOnce) {
    // X > Y > X loops; Z hangs under Y; S is its own parent. Nothing may hang or vanish.
    const QList<Entry> entries{outlineEntry("X", "Y", 0), outlineEntry("Y", "X", 1),
                               outlineEntry("Z", "Y", 0), outlineEntry("S", "S", 2),
                               outlineEntry("T", std::nullopt, 3)};
    QElapsedTimer timer;
    timer.start();
    const OutlineTree tree = buildOutlineTree(entries, "backlog", false);
    // Catches a walk that has become slow. One that never ends would not get as far as this check.
    EXPECT_LT(timer.elapsed(), 1000);
    // S is treated as a root and sorts with T by position. No root leads to X and Y, so their loop
    // is opened at X and placed after the real roots, despite X's position 0. X is not repeated
    // under Y.
    EXPECT_EQ(shape(tree), "S T X(Y(Z))");

    // A roadmap entry under a looping backlog chain: its ancestor walk ends too.
    const QList<Entry> context{outlineEntry("X", "Y", 0), outlineEntry("Y", "X", 1),
                               outlineEntry("R", "X", 0, "roadmap")};
    // R needs X, and X names Y as its parent, so both come in as context. The loop is again opened
    // at X, whose children sort as R at 0 and Y at 1.
    EXPECT_EQ(shape(buildOutlineTree(context, "roadmap", false)), "X~(R Y~)");
}

TEST(OutlineTreeBuild, AVeryDeepOutlineBuildsWithoutRecursion) {
    QList<Entry> entries;
    // Each entry is the child of the one before, which makes a single chain 20,000 levels deep. A
    // build with one stack frame per level would risk running out of stack.
    for (int i = 0; i < 20000; ++i)
        entries.append(outlineEntry(QString::number(i),
                                    i ? std::optional<QString>(QString::number(i - 1)) : std::nullopt));
    const OutlineTree tree = buildOutlineTree(entries, "backlog", false);
    // Only the two ends are checked, by id, because shape() would recurse through every level.
    EXPECT_EQ(tree.rootIDs(), QStringList{"0"});
    EXPECT_EQ(tree.childIDs(u"19998"), QStringList{"19999"});
}
