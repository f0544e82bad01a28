// A widget whose Tab does something of its own (the outline indents with it) moves the keyboard on with
// Ctrl+Tab and Ctrl+Shift+Tab instead, as a text editor does; window-wide uses of those keys leave such a
// widget, and whatever lies inside it, alone.
#pragma once

#include <QVariant>
#include <QWidget>

namespace kelm::ui {

inline constexpr char ctrlTabMovesFocusProperty[] = "kelmCtrlTabMovesFocus";

inline void setCtrlTabMovesFocus(QWidget *widget) {
    widget->setProperty(ctrlTabMovesFocusProperty, true);
}

inline bool ctrlTabMovesFocus(const QWidget *widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget->property(ctrlTabMovesFocusProperty).toBool())
            return true;
    }
    return false;
}

} // namespace kelm::ui
