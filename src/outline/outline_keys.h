// What a key does in an outline pane: a named outline command, the view's or the field's own handling,
// nothing at all, or (in a title being edited) cancelling the edit. Command is Ctrl, Option is Alt and
// Control is Meta.
#pragma once

#include <QString>
#include <Qt>

namespace kelm {

struct OutlineKeyResult {
    enum class Kind {
        Default, // the widget's own handling
        Swallow, // consumed without effect
        Command, // run `command`
        Cancel,  // a title edit is abandoned
    };
    Kind kind = Kind::Default;
    QString command;

    static OutlineKeyResult passOn() { return {}; }
    static OutlineKeyResult swallow() { return {Kind::Swallow, {}}; }
    static OutlineKeyResult run(QString command) { return {Kind::Command, std::move(command)}; }
    static OutlineKeyResult cancel() { return {Kind::Cancel, {}}; }
    bool operator==(const OutlineKeyResult &) const = default;
};

// Keys while the outline itself has the keyboard: Return adds a sibling, Tab indents, Delete trashes once
// a press (its auto-repeat does nothing), and so on.
OutlineKeyResult outlineKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

// Keys while a title is being edited. While an input method composes (`composing`), every key keeps its
// ordinary meaning, so marked text is never cut short by a command.
OutlineKeyResult titleEditingKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool textEmpty,
                                 bool composing);

} // namespace kelm
