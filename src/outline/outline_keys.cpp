/*
 * Maps key presses to named outline commands, with one function for keys pressed in the outline
 * and one for keys pressed while a title is edited. Both are pure decisions: the result says to
 * run a command, swallow the key, cancel or pass it on, and the caller acts on it. The first
 * matching test wins, so the order of the tests is part of the behaviour.
 */
#include "outline/outline_keys.h"

namespace kelm {

namespace {

bool isReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isDelete(int key) {
    return key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

// Shift-Tab arrives as Backtab on X11 and as Tab with Shift elsewhere.
bool isTab(int key) {
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

bool isBacktab(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_Backtab || (key == Qt::Key_Tab && modifiers.testFlag(Qt::ShiftModifier));
}

} // namespace

OutlineKeyResult outlineKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // On macOS Qt reports the Command key as `ControlModifier` and the Control key as
    // `MetaModifier`, which these names follow. On other platforms `command` is the Ctrl key.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    const bool control = modifiers.testFlag(Qt::MetaModifier);

    if (command && key == Qt::Key_V)
        return OutlineKeyResult::run(QStringLiteral("paste"));
    // Return and Tab count only without `command`, and Tab only without `option` as well; other
    // combinations match nothing below and are passed on.
    if (!command) {
        if (isReturn(key))
            return OutlineKeyResult::run(option ? QStringLiteral("child") : QStringLiteral("sibling"));
        if (isTab(key) && !option)
            return OutlineKeyResult::run(isBacktab(key, modifiers) ? QStringLiteral("outdent")
                                                                   : QStringLiteral("indent"));
    }
    if (key == Qt::Key_F2)
        return OutlineKeyResult::run(QStringLiteral("edit"));
    if (command && key == Qt::Key_BracketRight)
        return OutlineKeyResult::run(QStringLiteral("indent"));
    if (command && key == Qt::Key_BracketLeft)
        return OutlineKeyResult::run(QStringLiteral("outdent"));
    if (isDelete(key) && !option) {
        // Tested before the repeat check, so this combination is passed on even while the key is
        // held.
        if (control)
            return OutlineKeyResult::passOn();
        // A held key trashes one entry, not one per repeat.
        if (autoRepeat)
            return OutlineKeyResult::swallow();
        return OutlineKeyResult::run(QStringLiteral("trash"));
    }
    if (option && key == Qt::Key_Up)
        return OutlineKeyResult::run(QStringLiteral("up"));
    if (option && key == Qt::Key_Down)
        return OutlineKeyResult::run(QStringLiteral("down"));
    return OutlineKeyResult::passOn();
}

OutlineKeyResult titleEditingKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool textEmpty,
                                 bool composing) {
    // During input method composition, keys such as Return, Tab and Escape belong to the
    // composition, so this must come before every other test.
    if (composing)
        return OutlineKeyResult::passOn();
    if (isReturn(key))
        return OutlineKeyResult::run(modifiers.testFlag(Qt::AltModifier) ? QStringLiteral("child")
                                                                         : QStringLiteral("sibling"));
    if (isTab(key))
        return OutlineKeyResult::run(isBacktab(key, modifiers) ? QStringLiteral("outdent")
                                                               : QStringLiteral("indent"));
    if (isDelete(key)) {
        // While there is text, the key edits it. Holding Backspace through "ab" removes both
        // letters, then the repeats on the empty title are swallowed; trashing the entry takes a
        // fresh press.
        if (!textEmpty)
            return OutlineKeyResult::passOn();
        if (autoRepeat)
            return OutlineKeyResult::swallow();
        return OutlineKeyResult::run(QStringLiteral("trash"));
    }
    if (key == Qt::Key_Escape)
        return OutlineKeyResult::cancel();
    return OutlineKeyResult::passOn();
}

} // namespace kelm
