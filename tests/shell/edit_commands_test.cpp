// The Edit menu acts on the focused text field and is enabled only for what that field can do now.
#include "shell/edit_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

using Commands = QList<EditCommand>;

// The order matters: enabled() walks this list and the expected lists are compared element by
// element, so expectations have to name commands in this same order.
const Commands kAll{EditCommand::Undo,  EditCommand::Redo,   EditCommand::Cut,      EditCommand::Copy,
                    EditCommand::Paste, EditCommand::Delete, EditCommand::SelectAll};

// Members initialise in declaration order, so window must stay before the menu and central before
// the controls built on it. The window is held by value and its destructor deletes the widget tree
// beneath it, which gives each test a fresh set of controls.
struct EditWindow {
    QMainWindow window;
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    EditCommands *commands = new EditCommands(*edit);
    QWidget *central = new QWidget(&window);
    QLineEdit *line = new QLineEdit(central);
    QLineEdit *password = new QLineEdit(central);
    QPlainTextEdit *plain = new QPlainTextEdit(central);
    QTextEdit *readOnly = new QTextEdit(central);
    QPushButton *button = new QPushButton(QStringLiteral("Button"), central);

    EditWindow() {
        auto *layout = new QVBoxLayout(central);
        for (QWidget *widget : std::initializer_list<QWidget *>{line, password, plain, readOnly, button})
            layout->addWidget(widget);
        password->setEchoMode(QLineEdit::Password);
        readOnly->setPlainText(QStringLiteral("Kept"));
        readOnly->setReadOnly(true);
        window.setCentralWidget(central);
        window.show();
        // Keyboard focus belongs to the active window. Without this, setFocus() would only mark a
        // widget to receive focus later, and the commands would have no focused field to act on.
        QApplication::setActiveWindow(&window);
    }
    void focus(QWidget *widget) {
        // The reason matters for QLineEdit: arriving by Tab selects the whole text, which would
        // add Cut, Copy and Delete to the "typed field" case. OtherFocusReason leaves the
        // selection as prepared.
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    Commands enabled() const {
        Commands on;
        for (EditCommand command : kAll)
            if (commands->action(command)->isEnabled())
                on.append(command);
        return on;
    }
};

TEST(EditCommandsTest, EnabledForWhatTheFocusedControlCanDoNow) {
    using E = EditCommand;
    // prepare puts a new window into the named state and returns the widget to focus. enabled is
    // the complete expected set, so an extra enabled command fails as well as a missing one.
    struct Case {
        const char *state;
        std::function<QWidget *(EditWindow &)> prepare;
        Commands enabled;
    };
    const Case cases[] = {
        {"empty field", [](EditWindow &w) { return w.line; }, {E::Paste}},
        {"typed field",
         [](EditWindow &w) {
             w.focus(w.line);
             // Real key presses leave an undo step, hence Undo in the expected list. The next case
             // uses setText(), which clears a line edit's undo history, so Undo is absent there.
             QTest::keyClicks(w.line, "hello");
             return w.line;
         },
         {E::Undo, E::Paste, E::SelectAll}},
        {"field with a selection",
         [](EditWindow &w) {
             w.line->setText("hello");
             w.line->setSelection(0, 2);
             return w.line;
         },
         {E::Cut, E::Copy, E::Paste, E::Delete, E::SelectAll}},
        {"password with a selection",
         [](EditWindow &w) {
             w.password->setText("secret");
             // The selection can be deleted or replaced, but a line edit that hides its text does
             // not give it to the clipboard, so Cut and Copy are expected to stay disabled.
             w.password->selectAll();
             return w.password;
         },
         {E::Paste, E::Delete, E::SelectAll}},
        {"typed text editor",
         [](EditWindow &w) {
             w.focus(w.plain);
             QTest::keyClicks(w.plain, "abc");
             return w.plain;
         },
         {E::Undo, E::Paste, E::SelectAll}},
        {"read-only text with a selection",
         [](EditWindow &w) {
             w.readOnly->selectAll();
             return w.readOnly;
         },
         {E::Copy, E::SelectAll}},
        {"a button", [](EditWindow &w) { return w.button; }, {}},
    };
    for (const Case &c : cases) {
        // The clipboard is shared by the whole process and other tests change it. Setting text
        // here, before the window exists, makes Paste depend only on the focused control.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        EditWindow window;
        QWidget *focus = c.prepare(window);
        window.focus(focus);
        EXPECT_EQ(window.enabled(), c.enabled) << c.state;
    }
}

// Read text whose own keys select and copy more than the widget holds, as the conversation's replies do.
class WideSelectionText : public QTextEdit {
public:
    QStringList keys;

protected:
    // Records the key before passing it on, so the base class still selects and copies. The filter
    // leaves out other keys, such as a press of Ctrl itself.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_A || event->key() == Qt::Key_C)
            keys.append(QKeySequence(event->keyCombination()).toString());
        QTextEdit::keyPressEvent(event);
    }
};

TEST(EditCommandsTest, ReadOnlyTextKeepsItsOwnSelectAllAndCopy) {
    EditWindow w;
    auto *text = new WideSelectionText;
    text->setPlainText("Reply");
    text->setReadOnly(true);
    // The layout reparents the widget to central, which then owns it.
    w.central->layout()->addWidget(text);
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget cannot take focus.
    text->show();
    w.focus(text);
    w.commands->action(EditCommand::SelectAll)->trigger();
    w.commands->action(EditCommand::Copy)->trigger();
    // The exact list shows that each command arrived as one key press, in the order triggered.
    EXPECT_EQ(text->keys, (QStringList{"Ctrl+A", "Ctrl+C"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Reply");
}

// The steps build on each other: each starts from the text, selection, clipboard and undo history
// left by the one before, so reordering them changes the expected values.
TEST(EditCommandsTest, CommandsActOnTheFocusedFieldAndFollowItsChanges) {
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    EditWindow w;
    w.focus(w.line);
    QTest::keyClicks(w.line, "hello");
    w.commands->action(EditCommand::SelectAll)->trigger();
    EXPECT_EQ(w.line->selectedText(), "hello");
    EXPECT_TRUE(w.commands->action(EditCommand::Copy)->isEnabled()) << "follows the selection";
    w.commands->action(EditCommand::Cut)->trigger();
    EXPECT_EQ(w.line->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    EXPECT_FALSE(w.commands->action(EditCommand::SelectAll)->isEnabled()) << "follows the text";
    // Cut replaced "clip" with "hello" on the clipboard, so pasting restores the typed word.
    w.commands->action(EditCommand::Paste)->trigger();
    EXPECT_EQ(w.line->text(), "hello");
    w.commands->action(EditCommand::Undo)->trigger();
    EXPECT_EQ(w.line->text(), "");
    EXPECT_TRUE(w.commands->action(EditCommand::Redo)->isEnabled());
    w.commands->action(EditCommand::Redo)->trigger();
    EXPECT_EQ(w.line->text(), "hello");

    w.focus(w.plain);
    w.plain->setPlainText("one two");
    QTextCursor cursor = w.plain->textCursor();
    // The cursor starts at 0 after setPlainText(), so moving to 3 with the anchor kept selects
    // "one", and Delete leaves " two" with its leading space.
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection reaches the editor only when it is set back.
    w.plain->setTextCursor(cursor);
    EXPECT_TRUE(w.commands->action(EditCommand::Delete)->isEnabled());
    w.commands->action(EditCommand::Delete)->trigger();
    EXPECT_EQ(w.plain->toPlainText(), " two");
    EXPECT_EQ(w.line->text(), "hello") << "only the focused field changes";

    w.focus(w.button);
    EXPECT_EQ(w.enabled(), Commands());
    // The clipboard still holds "hello", so a paste that reached the previously focused editor
    // would show in its text.
    w.commands->action(EditCommand::Paste)->trigger();
    EXPECT_EQ(w.plain->toPlainText(), " two");
}

// Clipboard data that counts how often it is asked what it holds. Another program's clipboard answers only
// through that program, so every question is a wait on it.
class CountedClipboard : public QMimeData {
public:
    // Mutable because the overrides that count are const. One query may pass through both
    // overrides, so the tests only distinguish zero from more than zero.
    mutable int questions = 0;
    QStringList formats() const override {
        ++questions;
        return QMimeData::formats();
    }
    bool hasFormat(const QString &mimeType) const override {
        ++questions;
        return QMimeData::hasFormat(mimeType);
    }
};

TEST(EditCommandsTest, TypingAndSelectingNeverAskTheClipboard) {
    struct Case {
        const char *control;
        // Runs twice per case, before and after focusing. The second typing replaces the selection
        // left by the first, so the text ends as "hello" again.
        std::function<QWidget *(EditWindow &)> edit;
    };
    const Case cases[] = {
        {"field",
         [](EditWindow &w) {
             QTest::keyClicks(w.line, "hello");
             w.line->selectAll();
             return w.line;
         }},
        {"text editor",
         [](EditWindow &w) {
             QTest::keyClicks(w.plain, "hello");
             w.plain->selectAll();
             return w.plain;
         }},
        {"read-only text",
         [](EditWindow &w) {
             w.readOnly->selectAll();
             return w.readOnly;
         }},
    };
    for (const Case &c : cases) {
        auto *clip = new CountedClipboard;
        clip->setText(QStringLiteral("clip"));
        // The clipboard takes ownership, so clip may be used only until the clipboard's contents
        // are replaced below.
        QGuiApplication::clipboard()->setMimeData(clip);
        EditWindow w;
        QWidget *control = c.edit(w);
        w.focus(control);
        // Setting up and gaining focus may query the clipboard. Resetting here limits the count to
        // the edits that follow.
        clip->questions = 0;
        c.edit(w);
        // Lets updates queued by the edits run before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(clip->questions, 0) << c.control;

        // The answer follows the clipboard and is asked again when the menu opens.
        const bool writable = control != w.readOnly;
        EXPECT_EQ(w.commands->action(EditCommand::Paste)->isEnabled(), writable) << c.control;
        QGuiApplication::clipboard()->clear();
        EXPECT_FALSE(w.commands->action(EditCommand::Paste)->isEnabled()) << c.control;
        QGuiApplication::clipboard()->setText(QStringLiteral("again"));
        EXPECT_EQ(w.commands->action(EditCommand::Paste)->isEnabled(), writable) << c.control;
        clip = new CountedClipboard;
        clip->setText(QStringLiteral("clip"));
        QGuiApplication::clipboard()->setMimeData(clip);
        // Replacing the contents can itself cause queries, so the count restarts to isolate those
        // made for the menu.
        clip->questions = 0;
        // Emits the menu's signal by name, without opening a popup.
        QMetaObject::invokeMethod(w.edit, "aboutToShow");
        if (writable) {
            EXPECT_GT(clip->questions, 0) << c.control << ": the menu shows what the clipboard holds now";
        }
    }
}

} // namespace
} // namespace kelm
