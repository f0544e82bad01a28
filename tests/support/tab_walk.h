// Walking a window with Tab as a keyboard user does, and reading where each stop lies on screen.
#pragma once

#include "outline/views/keyboard_outline.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace kelm::test {

// The controls of `top` that take the keyboard from Tab, as the focus chain holds them: shown, enabled,
// not handing their focus to another (a combo or spin box's own field takes it).
inline QList<QPointer<QWidget>> chainStops(QWidget *top) {
    QList<QPointer<QWidget>> stops;
    for (QWidget *at = top->nextInFocusChain(); at && at != top; at = at->nextInFocusChain()) {
        if (at->window() == top && at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) &&
            !at->focusProxy() && !stops.contains(at))
            stops.append(at);
    }
    return stops;
}

// A control as a screen reader names it, after its class.
inline QString stopName(QWidget *widget) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral("(") +
           (node ? node->text(QAccessible::Name) : QString()) + QStringLiteral(")");
}

// Where Tab has a meaning of its own (indenting, a tab character), Ctrl+Tab moves on.
inline bool tabTypesInto(QWidget *widget) {
    if (qobject_cast<KeyboardOutline *>(widget))
        return true;
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    return false;
}

// The controls Tab reaches in `top`, in the order it reaches them, from the first control until it comes
// back to it (or goes round without it).
inline QList<QPointer<QWidget>> walkWithTab(QWidget *top) {
    const QList<QPointer<QWidget>> stops = chainStops(top);
    if (stops.isEmpty())
        return {};
    QWidget *first = stops.first();
    first->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QList<QPointer<QWidget>> steps;
    if (top->focusWidget() != first)
        return steps;
    steps.append(first);
    for (qsizetype step = 0; step < stops.size() * 2 + 8; ++step) {
        QWidget *at = top->focusWidget();
        if (!at)
            break;
        QTest::keyClick(at, Qt::Key_Tab, tabTypesInto(at) ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        QWidget *now = top->focusWidget();
        if (!now || steps.contains(now))
            break;
        steps.append(now);
    }
    return steps;
}

// Whether the eye reads `b` before `a`, judged by the two children of their nearest common ancestor that
// hold them: side by side (sharing most of a row's height, as a row's controls and a layout's columns do)
// the left one comes first; otherwise the upper one. A control that holds the other (a list and the editor
// in its row) comes first.
inline bool readBefore(QWidget *b, QWidget *a) {
    QList<QWidget *> aboveA;
    for (QWidget *at = a; at; at = at->parentWidget())
        aboveA.append(at);
    QWidget *childB = b;
    QWidget *common = b;
    while (common && !aboveA.contains(common)) {
        childB = common;
        common = common->parentWidget();
    }
    if (!common || common == a || common == b)
        return common == b && common != a;
    QWidget *childA = aboveA.at(aboveA.indexOf(common) - 1);
    const QRect ra = childA->geometry();
    const QRect rb = childB->geometry();
    const int shared = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top()) + 1;
    if (shared * 2 >= std::min(ra.height(), rb.height()))
        return rb.left() < ra.left();
    return rb.top() < ra.top();
}

} // namespace kelm::test
