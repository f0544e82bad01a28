// What a screen reader reaches of an outline pane: its rows, their action buttons and the title editor,
// which row has the focus, and the way out of the outline by keys.
#include "accessible_events.h"
#include "native_outline_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace kelm;
using namespace kelm::test;

namespace {

QAccessibleInterface *outlineInterface(NativeOutline &pane) {
    return QAccessible::queryAccessibleInterface(pane.view());
}

QStringList childNames(QAccessibleInterface *parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names.append(parent->child(i)->text(QAccessible::Name));
    return names;
}

QAccessibleInterface *childNamed(QAccessibleInterface *parent, const QString &name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(QAccessible::Name) == name)
            return parent->child(i);
    }
    return nullptr;
}

} // namespace

TEST_F(NativeOutlineTest, RowsAreTreeItemsFollowedByTheirButtonsWhichPressAsAClickDoes) {
    Entry task = outlineEntry("T", std::nullopt, 1);
    task.isTask = true;
    Entry noted = outlineEntry("A", std::nullopt, 0);
    noted.notes = QStringLiteral("why");
    load({noted, task, outlineEntry("C", "T", 0)});
    NativeOutline &pane = open();
    QAccessibleInterface *tree = outlineInterface(pane);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->text(QAccessible::Name), "Backlog outline");
    EXPECT_TRUE(tree->text(QAccessible::Description).contains("Ctrl+Tab"));

    // One child a shown row, in row order, named as the cell is; no header row.
    EXPECT_EQ(childNames(tree),
              (QStringList{"A, entry, human, has notes", "T, task, human", "C, entry, human"}));
    for (int i = 0; i < tree->childCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree->child(i)->role(), QAccessible::TreeItem);
        EXPECT_EQ(tree->child(i)->parent(), tree);
        EXPECT_EQ(tree->indexOfChild(tree->child(i)), i);
    }
    QAccessibleInterface *rowT = tree->child(1);
    EXPECT_TRUE(rowT->state().expandable);
    EXPECT_TRUE(rowT->state().expanded);
    rowT->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(childNames(tree), (QStringList{"A, entry, human, has notes", "T, task, human"}));
    EXPECT_FALSE(rowT->state().expanded);
    rowT->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

    // No row holds its buttons: a screen reader would read them as the row. The buttons a selected row shows
    // follow the rows, as push buttons that control it.
    QAccessibleInterface *rowA = tree->child(0);
    EXPECT_EQ(rowA->childCount(), 0);
    rowA->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selectedEntryID(), "A");
    EXPECT_TRUE(rowA->state().selected);
    EXPECT_EQ(rowA->childCount(), 0);
    EXPECT_EQ(childNames(tree),
              (QStringList{"A, entry, human, has notes", "T, task, human", "C, entry, human", "Details",
                           "Record note", "Mark as task", "Mark as milestone", "Add to session"}));
    const auto controlled = rowA->relations(QAccessible::Controller);
    ASSERT_EQ(controlled.size(), 5);
    for (int i = 3; i < tree->childCount(); ++i) {
        QAccessibleInterface *button = tree->child(i);
        SCOPED_TRACE(button->text(QAccessible::Name).toStdString());
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->parent(), tree);
        EXPECT_EQ(tree->indexOfChild(button), i);
        EXPECT_EQ(controlled.at(i - 3).first, button);
        const auto controls = button->relations(QAccessible::Controlled);
        ASSERT_EQ(controls.size(), 1);
        EXPECT_EQ(controls.first().first, rowA);
        EXPECT_EQ(button->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
        // Where the button is painted, a hit test finds it.
        EXPECT_EQ(tree->childAt(button->rect().center().x(), button->rect().center().y()), button);
    }

    // Pressing through the interface does what the mouse does.
    childNamed(tree, "Mark as task")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.task").isEmpty(); }));
    EXPECT_TRUE(core->callsOf("entry.task").first().params.value("isTask").toBool());
    childNamed(tree, "Details")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->detailEntryID(), "A");

    // Under a task, "Mark as task" is disabled: it says why and offers no press.
    QAccessibleInterface *rowC = tree->child(2);
    rowC->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QAccessibleInterface *blocked = childNamed(tree, "Mark as task");
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(blocked->state().disabled);
    EXPECT_TRUE(blocked->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(blocked->text(QAccessible::Description),
              "Task boundaries require an accepted, unstarted subtree in one pane with no other tasks.");
    const qsizetype taskCalls = core->callsOf("entry.task").size();
    blocked->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(settle());
    EXPECT_EQ(core->callsOf("entry.task").size(), taskCalls);
    EXPECT_EQ(childNames(tree).size(), 3 + 5) << "the buttons of A went with the selection";
    EXPECT_TRUE(rowA->relations(QAccessible::Controller).isEmpty());
    EXPECT_EQ(blocked->relations(QAccessible::Controlled).value(0).first, rowC);
}

TEST_F(NativeOutlineTest, OnlyTheControlWithTheKeyboardIsFocusedAndTheTitleEditorIsReached) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
    NativeOutline &pane = open();
    auto *other = new QLineEdit(&pane);
    other->show();
    QAccessibleInterface *tree = outlineInterface(pane);
    model->setSelectedEntryID(QStringLiteral("A"));
    flush();
    pane.view()->setCurrentIndex(indexOf(pane, "A"));
    QAccessibleInterface *rowA = tree->child(0);

    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    EXPECT_FALSE(rowA->state().focused) << "the current row of an outline without the keyboard";
    EXPECT_EQ(tree->focusChild(), nullptr);

    pane.view()->setFocus();
    EXPECT_TRUE(rowA->state().focused);
    EXPECT_EQ(tree->focusChild(), rowA);

    // While its title is edited the row holds the editor alone, named by the entry's title, and has the
    // focus.
    pane.beginEditing(QStringLiteral("A"), true);
    ASSERT_TRUE(pane.editingField());
    pane.editingField()->setText(QStringLiteral("A draft"));
    ASSERT_EQ(rowA->childCount(), 1);
    QAccessibleInterface *editor = rowA->child(0);
    EXPECT_EQ(editor->object(), pane.editingField());
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), "Entry title: A") << "never the draft";
    EXPECT_EQ(rowA->indexOfChild(editor), 0);
    EXPECT_TRUE(editor->state().focused);
    EXPECT_FALSE(rowA->state().focused);
    EXPECT_EQ(tree->focusChild(), editor);
}

// A screen reader keeps the names it has read: a row renamed tells it the new name, once; a refresh that
// changes nothing, or a row it never read, tells it nothing.
TEST_F(NativeOutlineTest, ARenamedRowTellsItsNewNameAndAnUnchangedRefreshNothing) {
    const QList<Entry> entries{outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
                               outlineEntry("C", std::nullopt, 2)};
    load(entries);
    NativeOutline &pane = open();
    AccessibleEventLog heard;
    QAccessibleInterface *tree = outlineInterface(pane);
    EXPECT_EQ(tree->child(0)->text(QAccessible::Name), "A, entry, human");
    EXPECT_EQ(tree->child(1)->text(QAccessible::Name), "B, entry, human");

    QList<Entry> renamed = entries;
    renamed[0].title = QStringLiteral("Ant");
    renamed[2].title = QStringLiteral("Cat");
    load(renamed);
    flush();
    EXPECT_EQ(heard.names(), QStringList{"Ant, entry, human"}) << "C was never read, so nothing to correct";

    heard.clear();
    load(renamed);
    flush();
    EXPECT_TRUE(heard.names().isEmpty()) << heard.names().join(QLatin1Char('\n')).toStdString();
}

// Entries A and B in an outline pane of an active window, between two fields focus can move to and from.
class FramedOutlineTest : public NativeOutlineTest {
protected:
    void SetUp() override {
        NativeOutlineTest::SetUp();
        load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1)});
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        pane = new NativeOutline(*model, QStringLiteral("c1"), QStringLiteral("backlog"), &window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(pane);
        layout->addWidget(after);
        window.resize(760, 500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        flush();
    }
    void TearDown() override {
        delete pane;
        NativeOutlineTest::TearDown();
    }

    QWidget window;
    QLineEdit *before = nullptr;
    NativeOutline *pane = nullptr;
    QLineEdit *after = nullptr;
};

TEST_F(FramedOutlineTest, CtrlTabLeavesTheOutlineWhereTabIndents) {
    model->setSelectedEntryID(QStringLiteral("B"));
    flush();

    // Tab itself indents; Shift+Tab outdents it again.
    pane->view()->setFocus();
    QTest::keyClick(pane->view(), Qt::Key_Tab);
    flush();
    EXPECT_EQ(rows(*pane), "A\n  B");
    QTest::keyClick(pane->view(), Qt::Key_Backtab, Qt::ShiftModifier);
    flush();
    EXPECT_EQ(rows(*pane), "A\nB");

    struct Case {
        const char *name;
        bool editing;
        Qt::KeyboardModifiers modifiers;
        QLineEdit *reached;
    };
    const Case cases[] = {
        {"Ctrl+Tab from the outline", false, Qt::ControlModifier, after},
        {"Ctrl+Shift+Tab from the outline", false, Qt::ControlModifier | Qt::ShiftModifier, before},
        {"Ctrl+Tab from a title", true, Qt::ControlModifier, after},
        {"Ctrl+Shift+Tab from a title", true, Qt::ControlModifier | Qt::ShiftModifier, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *from = pane->view();
        if (c.editing) {
            pane->beginEditing(QStringLiteral("B"), false);
            ASSERT_TRUE(pane->editingField());
            from = pane->editingField();
        } else {
            pane->view()->setFocus();
        }
        ASSERT_TRUE(from->hasFocus());
        const int key = c.modifiers.testFlag(Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        QTest::keyClick(from, Qt::Key(key), c.modifiers);
        flush();
        EXPECT_TRUE(c.reached->hasFocus());
        EXPECT_EQ(rows(*pane), "A\nB") << "nothing was indented or outdented";
    }
}

// Tabbing into an outline where nothing is selected selects the row the focus lands on, so what the keys act
// on (F2 edits it) is the row that shows the focus and that a screen reader is told has it.
TEST_F(FramedOutlineTest, TabbingInSelectsTheFocusedRowWhenNothingIsSelected) {
    struct Case {
        const char *name;
        std::optional<QString> selectedBefore;
        QLineEdit *from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString selected;
    };
    const Case cases[] = {
        {"Tab in, nothing selected", std::nullopt, before, Qt::Key_Tab, Qt::NoModifier, "A"},
        {"Shift+Tab in, nothing selected", std::nullopt, after, Qt::Key_Backtab, Qt::ShiftModifier, "A"},
        {"Tab in, B selected", QStringLiteral("B"), before, Qt::Key_Tab, Qt::NoModifier, "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedEntryID(c.selectedBefore);
        flush();
        c.from->setFocus();
        ASSERT_TRUE(c.from->hasFocus());
        QTest::keyClick(c.from, c.key, c.modifiers);
        flush();
        ASSERT_TRUE(pane->view()->hasFocus());
        EXPECT_EQ(model->selectedEntryID(), c.selected);
        QAccessibleInterface *row = outlineInterface(*pane)->focusChild();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(QAccessible::Name).section(QLatin1Char(','), 0, 0), c.selected);

        QTest::keyClick(pane->view(), Qt::Key_F2);
        flush();
        ASSERT_TRUE(pane->editingField()) << "F2 edited nothing";
        EXPECT_EQ(pane->editingField()->entryID(), c.selected);
        QTest::keyClick(pane->editingField(), Qt::Key_Escape);
        flush();
    }
}
