/*
 * Fills a menu with the editing commands and applies them to the text control or outline that has
 * the focus. update() finds that control, follow() listens to its changes, and canPerform()
 * decides which actions are enabled; a triggered action goes through perform(), which checks once
 * more and hands over to the helper for that kind of control. The helpers come in pairs, one that
 * tells whether a command applies and one that does it, and the second relies on the first having
 * agreed. The target and the remembered answer about the clipboard are shared by all of them, so
 * the answer is dropped whenever the target or the clipboard changes.
 */
#include "shell/edit_commands.h"

#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace kelm {

namespace {

using PasteAnswer = EditCommands::PasteAnswer;

struct EditCommandInfo {
    EditCommand command;
    QString title;
    QKeySequence::StandardKey key;
};

// The order here is the order in the menu. The list is built once, on first use, and a further
// command also needs a case in each helper's switch.
const QList<EditCommandInfo> &editCommandInfos() {
    static const QList<EditCommandInfo> infos{
        {EditCommand::Undo, QStringLiteral("Undo"), QKeySequence::Undo},
        {EditCommand::Redo, QStringLiteral("Redo"), QKeySequence::Redo},
        {EditCommand::Cut, QStringLiteral("Cut"), QKeySequence::Cut},
        {EditCommand::Copy, QStringLiteral("Copy"), QKeySequence::Copy},
        {EditCommand::Paste, QStringLiteral("Paste"), QKeySequence::Paste},
        {EditCommand::Delete, QStringLiteral("Delete"), QKeySequence::Delete},
        {EditCommand::SelectAll, QStringLiteral("Select All"), QKeySequence::SelectAll},
    };
    return infos;
}

bool clipboardHasText() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, which counts as no text.
    return data && data->hasText();
}

// Returns the focused widget only if it is one of the four kinds the commands know; for others the
// result is null and every action is disabled. A kind added here also needs a branch in follow(),
// canPerform() and perform().
QWidget *editTarget(QWidget *focus) {
    if (!focus)
        return nullptr;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<KeyboardOutline *>(focus))
        return focus;
    return nullptr;
}

// Starts at the view itself and climbs through its parents; null means that the view stands in no
// NativeOutline.
NativeOutline *outlineOf(QWidget *view) {
    for (QObject *object = view; object; object = object->parent()) {
        if (auto *outline = qobject_cast<NativeOutline *>(object))
            return outline;
    }
    return nullptr;
}

// The control's own key handling does the command, so a menu command does exactly what its key does.
void sendKey(QWidget &view, QKeySequence::StandardKey key) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    // Only the first key of the platform's first binding is sent, even where a command has
    // several.
    QKeyCombination combination = bindings.isEmpty() ? QKeyCombination() : bindings.first()[0];
    // The fallback knows three commands: Copy and Paste get their letters, and whatever else is
    // passed becomes Ctrl+A. Callers may therefore pass only Copy, Paste or SelectAll.
    if (bindings.isEmpty()) {
        // A platform without key bindings (offscreen) still has the usual letters.
        const Qt::Key letter = key == QKeySequence::Copy    ? Qt::Key_C
                               : key == QKeySequence::Paste ? Qt::Key_V
                                                            : Qt::Key_A;
        combination = QKeyCombination(Qt::ControlModifier, letter);
    }
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack. No release follows the press.
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(&view, &press);
}

// One body serves QTextEdit and QPlainTextEdit, which offer the same calls without sharing a
// text-editing base class. In read-only text with a selection just Copy and Select All remain.
template <typename TextEditor>
bool canEditText(const TextEditor &editor, EditCommand command, const PasteAnswer &clipboard) {
    const bool selection = editor.textCursor().hasSelection();
    const bool writable = !editor.isReadOnly();
    switch (command) {
    case EditCommand::Undo:
        return writable && editor.document()->isUndoAvailable();
    case EditCommand::Redo:
        return writable && editor.document()->isRedoAvailable();
    case EditCommand::Cut:
    case EditCommand::Delete:
        return writable && selection;
    case EditCommand::Copy:
        return selection;
    case EditCommand::Paste:
        // The question is passed as a function, so it need not be asked when an answer is already
        // known; for read-only text it is not even reached.
        return writable && clipboard.fits([&editor] { return editor.canPaste(); });
    case EditCommand::SelectAll:
        return !editor.document()->isEmpty();
    }
    return false;
}

// Does not check the command again, since perform() calls it only after canEditText() has agreed.
template <typename TextEditor> void editText(TextEditor &editor, EditCommand command) {
    // Read-only text takes no shortcut override, so these keys reach the menu; its own handling may
    // reach further than the widget (a selection across a conversation's replies).
    if (editor.isReadOnly() && (command == EditCommand::Copy || command == EditCommand::SelectAll)) {
        sendKey(editor, command == EditCommand::Copy ? QKeySequence::Copy : QKeySequence::SelectAll);
        return;
    }
    switch (command) {
    case EditCommand::Undo:
        editor.undo();
        break;
    case EditCommand::Redo:
        editor.redo();
        break;
    case EditCommand::Cut:
        editor.cut();
        break;
    case EditCommand::Copy:
        editor.copy();
        break;
    case EditCommand::Paste:
        editor.paste();
        break;
    case EditCommand::Delete:
        // textCursor() returns a copy, but removing its selection edits the document itself.
        // Unlike cut(), this leaves the clipboard alone.
        editor.textCursor().removeSelectedText();
        break;
    case EditCommand::SelectAll:
        editor.selectAll();
        break;
    }
}

// In a password field with a selection, Cut and Copy are off while Delete stays on, because
// deleting reveals nothing.
bool canEditLine(const QLineEdit &field, EditCommand command, const PasteAnswer &clipboard) {
    const bool writable = !field.isReadOnly();
    const bool selection = field.hasSelectedText();
    const bool hidden = field.echoMode() != QLineEdit::Normal; // a password is never copied out
    switch (command) {
    case EditCommand::Undo:
        return writable && field.isUndoAvailable();
    case EditCommand::Redo:
        return writable && field.isRedoAvailable();
    case EditCommand::Cut:
        return writable && selection && !hidden;
    case EditCommand::Copy:
        return selection && !hidden;
    case EditCommand::Paste:
        return writable && clipboard.fits(clipboardHasText);
    case EditCommand::Delete:
        return writable && selection;
    case EditCommand::SelectAll:
        return !field.text().isEmpty();
    }
    return false;
}

void editLine(QLineEdit &field, EditCommand command) {
    switch (command) {
    case EditCommand::Undo:
        field.undo();
        break;
    case EditCommand::Redo:
        field.redo();
        break;
    case EditCommand::Cut:
        field.cut();
        break;
    case EditCommand::Copy:
        field.copy();
        break;
    case EditCommand::Paste:
        // An outline title takes a pasted list as entries, as its paste key does.
        if (auto *title = qobject_cast<EntryTitleField *>(&field))
            title->pasteFrom(QClipboard::Clipboard);
        else
            field.paste();
        break;
    case EditCommand::Delete:
        // With nothing selected, del() would remove the character after the cursor; canEditLine()
        // asks for a selection, so from the menu it removes just that.
        field.del();
        break;
    case EditCommand::SelectAll:
        field.selectAll();
        break;
    }
}

bool canEditOutline(const KeyboardOutline &view, EditCommand command, const PasteAnswer &clipboard) {
    // The cast only lets the parent walk take the view; nothing is modified through it.
    const NativeOutline *outline = outlineOf(const_cast<KeyboardOutline *>(&view));
    switch (command) {
    case EditCommand::Copy:
        // Copy needs a current row, whereas Delete below goes by the selected entries, so the two
        // can differ.
        return view.currentIndex().isValid();
    case EditCommand::Paste:
        // Only an outline placed as "backlog" takes a paste; with another placement the clipboard
        // is not asked.
        return outline && outline->placement() == QLatin1String("backlog") &&
               clipboard.fits(clipboardHasText);
    case EditCommand::Delete:
        return outline && !outline->selectedEntries().isEmpty();
    case EditCommand::SelectAll:
        // Counts the top rows under the view's root index, so a view showing one branch is judged
        // by that branch alone.
        return view.model() && view.model()->rowCount(view.rootIndex()) > 0;
    case EditCommand::Undo:
    case EditCommand::Redo:
    case EditCommand::Cut:
        return false;
    }
    return false;
}

void editOutline(KeyboardOutline &view, EditCommand command) {
    switch (command) {
    case EditCommand::Copy:
        sendKey(view, QKeySequence::Copy);
        break;
    case EditCommand::Paste:
        sendKey(view, QKeySequence::Paste);
        break;
    case EditCommand::Delete: {
        // Sent as a plain Delete key and not through sendKey(), whose fallback on a platform
        // without bindings would turn it into Ctrl+A and select everything.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        break;
    }
    case EditCommand::SelectAll:
        view.selectAll();
        break;
    // canEditOutline() refuses these three, so perform() never brings them here; they are listed
    // to keep the switch complete.
    case EditCommand::Undo:
    case EditCommand::Redo:
    case EditCommand::Cut:
        break;
    }
}

} // namespace

// The menu is the parent of this object, and this object of the actions, so all of them go
// together with the menu.
EditCommands::EditCommands(QMenu &menu)
    : QObject(&menu) {
    for (const EditCommandInfo &info : editCommandInfos()) {
        auto *action = new QAction(info.title, this);
        // Takes every binding the platform has for the command, while sendKey() passes on the
        // first alone.
        action->setShortcuts(info.key);
        const EditCommand command = info.command;
        connect(action, &QAction::triggered, this, [this, command] { perform(command); });
        m_actions.insert(command, action);
        menu.addAction(action);
    }
    // A held Delete removes one outline entry, as the outline's own key does.
    m_actions[EditCommand::Delete]->setAutoRepeat(false);
    menu.addSeparator();
    // The clipboard is asked again only when it changes or the menu opens: while another program owns it,
    // each question waits for that program, and a key must never wait for it.
    const auto askClipboardAgain = [this] {
        m_paste.forget();
        update();
    };
    connect(&menu, &QMenu::aboutToShow, this, askClipboardAgain);
    connect(qApp, &QApplication::focusChanged, this, &EditCommands::update);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, askClipboardAgain);
    // Sets the actions right for whatever has the focus already; without a target they all start
    // disabled.
    update();
}

void EditCommands::update() {
    // The menus may take the focus on their way to a command; it still acts on the control before them.
    QWidget *focus = QApplication::focusWidget();
    const bool inMenus = qobject_cast<QMenu *>(focus) || qobject_cast<QMenuBar *>(focus);
    // While a menu has the focus the previous target is kept. Any other focus that is not
    // editable, or none at all, makes the target null, and the loop below then disables every
    // action.
    if (!inMenus && editTarget(focus) != m_target)
        follow(editTarget(focus));
    // Runs even when the target is unchanged, because a new selection, text or clipboard also
    // alters what is possible. It also ends the pause in which perform() disables the actions.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(canPerform(it.key()));
}

void EditCommands::follow(QWidget *target) {
    // Without this the control left behind would go on triggering updates, and coming back to it
    // would connect it twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_targetConnections))
        disconnect(connection);
    m_targetConnections.clear();
    m_target = target;
    // Line fields and outlines ask whether the clipboard has text, text editors ask their own
    // canPaste(), so an answer obtained for one control may be wrong for the next.
    m_paste.forget();
    if (!target)
        return;
    // Having no parameters, this handler fits signals of every signature used below.
    const auto refresh = [this] { update(); };
    QList<QMetaObject::Connection> &c = m_targetConnections;
    if (auto *field = qobject_cast<QLineEdit *>(target)) {
        c << connect(field, &QLineEdit::textChanged, this, refresh);
        c << connect(field, &QLineEdit::selectionChanged, this, refresh);
    } else if (auto *editor = qobject_cast<QTextEdit *>(target)) {
        c << connect(editor, &QTextEdit::undoAvailable, this, refresh);
        c << connect(editor, &QTextEdit::redoAvailable, this, refresh);
        c << connect(editor, &QTextEdit::copyAvailable, this, refresh);
        c << connect(editor, &QTextEdit::selectionChanged, this, refresh);
        c << connect(editor, &QTextEdit::textChanged, this, refresh);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        c << connect(plain, &QPlainTextEdit::undoAvailable, this, refresh);
        c << connect(plain, &QPlainTextEdit::redoAvailable, this, refresh);
        c << connect(plain, &QPlainTextEdit::copyAvailable, this, refresh);
        c << connect(plain, &QPlainTextEdit::selectionChanged, this, refresh);
        c << connect(plain, &QPlainTextEdit::textChanged, this, refresh);
    } else if (auto *view = qobject_cast<KeyboardOutline *>(target)) {
        // A view without a model has no selection model to listen to. Both signals are needed:
        // Copy depends on the current row, Delete on the selection.
        if (view->selectionModel()) {
            c << connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, refresh);
            c << connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, refresh);
        }
    }
    // Refreshes the actions as soon as the control is destroyed, without waiting for a change of
    // focus.
    c << connect(target, &QObject::destroyed, this, refresh);
}

// The kinds checked here are the ones editTarget() lets through, so the last return covers nothing
// that could become a target.
bool EditCommands::canPerform(EditCommand command) const {
    QWidget *target = m_target;
    if (!target)
        return false;
    if (auto *field = qobject_cast<QLineEdit *>(target))
        return canEditLine(*field, command, m_paste);
    if (auto *editor = qobject_cast<QTextEdit *>(target))
        return canEditText(*editor, command, m_paste);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        return canEditText(*plain, command, m_paste);
    if (auto *view = qobject_cast<KeyboardOutline *>(target))
        return canEditOutline(*view, command, m_paste);
    return false;
}

void EditCommands::perform(EditCommand command) {
    QWidget *target = m_target;
    // Asked again at the moment of use, since the state may have changed after the action was last
    // enabled. Returning here, before the actions are disabled, leaves them as they were.
    if (!target || !canPerform(command))
        return;
    // A key sent on to the control must reach it rather than come back here as one of these shortcuts.
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(false);
    if (auto *field = qobject_cast<QLineEdit *>(target))
        editLine(*field, command);
    else if (auto *editor = qobject_cast<QTextEdit *>(target))
        editText(*editor, command);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        editText(*plain, command);
    else if (auto *view = qobject_cast<KeyboardOutline *>(target))
        editOutline(*view, command);
    // Turns the actions on again according to what the control allows after the edit, without
    // relying on the command to have caused a signal.
    update();
}

} // namespace kelm
