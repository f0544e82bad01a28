/*
 * Turns keys, pastes and focus changes in a one-line title editor into signals and calls for the
 * outline around it. A key may come first as a ShortcutOverride and then as a KeyPress; both steps
 * ask titleEditingKey with the same inputs, so they agree on which keys are claimed. Shortcut,
 * menu and middle-click pastes meet in pasteFrom, which tries importList before inserting text.
 */
#include "outline/views/entry_title_field.h"

#include "outline/outline_keys.h"
#include "outline/outline_list_paste.h"
#include "outline/views/keyboard_outline.h"
#include "ui/keys/key_repeat.h"
#include "ui/text/one_line_fields.h"
#include "ui/text/title_length.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

namespace kelm {

namespace {

// Qt usually reports Shift+Tab as Key_Backtab, so both key codes count.
bool isTabKey(const QKeyEvent *event) {
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}

} // namespace

EntryTitleField::EntryTitleField(QString entryID, QWidget *parent)
    : QLineEdit(parent)
    , m_entryID(std::move(entryID)) {
    setFrame(false);
    // A pasted list goes to the import whole; a plain paste is cut where the core's limit is, not at the
    // default one.
    setMaxLength(std::numeric_limits<int>::max());
    ui::limitTitleLength(*this);
    ui::takePastedLinesItself(*this);
}

bool EntryTitleField::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab indent and outdent instead of moving the keyboard to another widget.
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Tab yields true and Ctrl+Shift+Tab false; an empty optional means the key does not
        // leave. The search climbs the parents because an item view places its editors in its
        // viewport, not directly in itself.
        if (const std::optional<bool> forward = KeyboardOutline::leavesForward(key);
            forward && !m_composing) {
            for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
                if (auto *outline = qobject_cast<KeyboardOutline *>(above)) {
                    outline->leave(*forward);
                    return true;
                }
            }
        }
        // Called directly, since the base event handling would use Tab to move the focus before
        // keyPressEvent saw it.
        if (isTabKey(key) && !m_composing) {
            keyPressEvent(key);
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const OutlineKeyResult result = titleEditingKey(key->key(), key->modifiers(), ui::isKeyRepeat(*key),
                                                        text().isEmpty(), m_composing);
        // Accepting the override makes Qt deliver the key here as a KeyPress instead of firing a
        // shortcut bound to it.
        if (result.kind != OutlineKeyResult::Kind::Default || key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void EntryTitleField::keyPressEvent(QKeyEvent *event) {
    if (!m_composing && event->matches(QKeySequence::Paste)) {
        pasteFrom(QClipboard::Clipboard);
        event->accept();
        return;
    }
    const OutlineKeyResult result = titleEditingKey(event->key(), event->modifiers(), ui::isKeyRepeat(*event),
                                                    text().isEmpty(), m_composing);
    switch (result.kind) {
    case OutlineKeyResult::Kind::Default:
        QLineEdit::keyPressEvent(event);
        return;
    // Nothing is emitted, yet the event is accepted below: an ignored key would be passed on to
    // the parent widget.
    case OutlineKeyResult::Kind::Swallow:
        break;
    case OutlineKeyResult::Kind::Cancel:
        emit cancelRequested();
        break;
    case OutlineKeyResult::Kind::Command:
        ui::keyPressActed(*event);
        emit commandRequested(result.command);
        break;
    }
    event->accept();
}

void EntryTitleField::inputMethodEvent(QInputMethodEvent *event) {
    QLineEdit::inputMethodEvent(event);
    // A commit arrives with an empty preedit string, which ends the composition. Slots run by the
    // base handler above still see the previous state.
    m_composing = !event->preeditString().isEmpty();
}

void EntryTitleField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // A context menu or a switch to another window keeps the edit open, as does composition.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit editingEnded();
}

void EntryTitleField::pasteFrom(QClipboard::Mode mode) {
    if (isReadOnly())
        return;
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    // The tests run left to right, so importList is called last, and a false from it falls through
    // to the plain paste.
    if (importList && listPasteApplies(text().size(), selectedText().size()) &&
        looksLikeMarkdownList(pasted) && importList(pasted))
        return;
    // Empty clipboard text still replaces a selection, removing it; with no selection the title
    // stays untouched.
    if (!pasted.isEmpty() || hasSelectedText())
        insert(ui::foldedOntoOneLine(pasted));
}

QMenu *EntryTitleField::createTitleContextMenu() {
    QMenu *menu = createStandardContextMenu();
    // The standard Paste item is known by its shortcut, the one part of its text that no translation
    // changes.
    const QString pasteKey =
        QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste") && !action->text().endsWith(pasteKey))
            continue;
        action->setObjectName(QStringLiteral("edit-paste"));
        // Left connected, the standard paste would run beside pasteFrom and insert the clipboard a
        // second time.
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteFrom(QClipboard::Clipboard); });
    }
    return menu;
}

void EntryTitleField::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createTitleContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void EntryTitleField::mouseReleaseEvent(QMouseEvent *event) {
    // Taken before QLineEdit, whose own middle-click paste would bypass the list import.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

} // namespace kelm
