// Reads a laid-out window as a person sees it and names what is cut or covered: a control outside its
// window or past what its scroll area can scroll to, two sibling controls drawn over each other, a button
// whose centre takes no click because another control is drawn there, a label whose text is cut rather
// than elided with "…", a wrapping label shorter than its lines or holding a word longer than its line,
// one that wraps though the room beside it would hold its line, and a menu arrow drawn over its button's
// text.
#pragma once

#include "ui/text/elided_label.h"
#include "ui/text/wrapping_label.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace kelm::test {

// A control the application draws over another on purpose, by its object name, with the reason.
struct DeliberateOverlay {
    const char *objectName;
    const char *reason;
};

inline const QList<DeliberateOverlay> &deliberateOverlays() {
    static const QList<DeliberateOverlay> overlays{
        {"emptyState", "an empty outline's message lies over the outline and lets clicks through to it"},
    };
    return overlays;
}

inline bool deliberatelyOverlaid(const QWidget *widget) {
    for (const DeliberateOverlay &overlay : deliberateOverlays())
        if (widget->objectName() == QLatin1String(overlay.objectName))
            return true;
    return false;
}

// What the control shows, shortened for a message.
inline QString shownText(const QWidget *widget) {
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        text = edit->text();
    else if (auto *combo = qobject_cast<const QComboBox *>(widget))
        text = combo->currentText();
    text = text.simplified();
    return text.size() > 70 ? text.left(60) + QStringLiteral("[…]") + text.right(8) : text;
}

// A control as a message names it: class, object and accessible names, text, and where it lies.
inline QString controlName(const QWidget *widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" #") + widget->objectName();
    if (!widget->accessibleName().isEmpty())
        name += QStringLiteral(" \"") + widget->accessibleName().left(60) + QStringLiteral("\"");
    if (const QString text = shownText(widget); !text.isEmpty())
        name += QStringLiteral(" text \"") + text + QStringLiteral("\"");
    else if (widget->objectName().isEmpty() && widget->accessibleName().isEmpty())
        // A container without a name of its own, by the nearest named one around it.
        for (const QWidget *at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
            if (!at->objectName().isEmpty()) {
                name += QStringLiteral(" in ") + QString::fromLatin1(at->metaObject()->className()) +
                        QStringLiteral(" #") + at->objectName();
                break;
            }
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return name + QStringLiteral(" at %1,%2 %3x%4")
                      .arg(at.x())
                      .arg(at.y())
                      .arg(widget->width())
                      .arg(widget->height());
}

// A part of a compound control (a combo box's field, a scroll area's bars, a tab bar's arrows): the
// compound control is what is checked.
inline bool partOfCompound(const QWidget *widget) {
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return false;
    // A calendar lays out its month and year buttons and its grid itself.
    for (const QWidget *at = parent; at; at = at->parentWidget())
        if (qobject_cast<const QCalendarWidget *>(at))
            return true;
    if (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent) ||
        qobject_cast<const QTabBar *>(parent) || qobject_cast<const QScrollBar *>(widget))
        return true;
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent))
        return widget == area->viewport() || widget->parentWidget() == area;
    // The containers of a scroll area's bars.
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()))
        return parent != area->viewport();
    return false;
}

// A control: what a person reads, types into or presses.
inline bool isControl(const QWidget *widget) {
    if (partOfCompound(widget))
        return false;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QAbstractScrollArea *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget) || (widget->focusPolicy() & Qt::TabFocus);
}

// Shown in `top` itself (not in a window of its own) and not hidden by any host.
inline bool shownIn(const QWidget *widget, const QWidget *top) {
    return widget->window() == top && widget->isVisible() && !widget->size().isEmpty();
}

// The part of `widget` a person can see or scroll to, in `top`'s coordinates, or the fault that cuts it.
struct Reach {
    QRect visible; // what shows now, empty while scrolled away
    QString fault; // how it is cut, empty when it is whole
};

inline Reach reachOf(const QWidget *widget, const QWidget *top) {
    constexpr int slack = 1;
    QRect rect = widget->geometry();
    Reach reach;
    bool scrolledAway = false;
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        // `rect` is in `parent`'s coordinates here.
        const QRect inside = parent->rect();
        auto *area = parent->parentWidget()
                         ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())
                         : nullptr;
        if (area && area->viewport() == parent) {
            // A scroll area reaches what its bars can scroll to; an item view scrolls to its rows' controls.
            if (qobject_cast<const QScrollArea *>(area) && reach.fault.isEmpty()) {
                const QScrollBar *h = area->horizontalScrollBar();
                const QScrollBar *v = area->verticalScrollBar();
                const bool hScrolls = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                const bool vScrolls = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                const QRect reachable(QPoint(-h->value(), -v->value()),
                                      QSize(inside.width() + (hScrolls ? h->maximum() : h->value()),
                                            inside.height() + (vScrolls ? v->maximum() : v->value())));
                if (!reachable.adjusted(-slack, -slack, slack, slack).contains(rect))
                    reach.fault = QStringLiteral("lies past what ") + controlName(area) +
                                  QStringLiteral(" can scroll to, so part of it is never seen");
            }
            rect = rect.intersected(inside);
            if (rect.isEmpty())
                scrolledAway = true;
        } else if (!scrolledAway) {
            if (!inside.adjusted(-slack, -slack, slack, slack).contains(rect) && reach.fault.isEmpty())
                reach.fault =
                    (parent == top ? QStringLiteral("runs out of the window")
                                   : QStringLiteral("is cut by the edge of ") + controlName(parent)) +
                    QStringLiteral(", so part of it is not drawn");
            rect = rect.intersected(inside);
        }
        if (parent == top)
            break;
        rect.translate(parent->pos());
    }
    reach.visible = scrolledAway ? QRect() : rect;
    return reach;
}

// The width of the stretches laid out beside `widget` in the rows that hold it: room it could take.
inline int roomBeside(const QWidget *widget) {
    const QWidget *parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return 0;
    // The chain of layouts from the parent's down to the one holding the widget.
    QList<QLayout *> chain;
    const std::function<bool(QLayout *)> find = [&](QLayout *layout) {
        chain.append(layout);
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == widget)
                return true;
            if (item->layout() && find(item->layout()))
                return true;
        }
        chain.removeLast();
        return false;
    };
    if (!find(parent->layout()))
        return 0;
    int room = 0;
    for (QLayout *layout : chain) {
        auto *box = qobject_cast<QBoxLayout *>(layout);
        if (!box ||
            (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft))
            continue;
        for (int i = 0; i < box->count(); ++i)
            if (QSpacerItem *spacer = box->itemAt(i)->spacerItem())
                room += spacer->geometry().width();
    }
    return room;
}

// Whether a label's text shows whole (or elided, which is whole text of its own) in its box.
inline QString labelCut(const QLabel *label) {
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return {};
    // It draws its text elided with "…" in any width.
    if (qobject_cast<const ui::ElidedLabel *>(label))
        return {};
    auto *ownWrap = qobject_cast<const ui::WrappingLabel *>(label);
    if (ownWrap && !label->wordWrap())
        return {};
    const QRect box =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (label->wordWrap() && !ownWrap) {
        // The toolkit's label breaks lines between words only: a word longer than the line runs past it.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(option);
        if (rich)
            document.setHtml(label->text());
        else
            document.setPlainText(label->text());
        document.setTextWidth(box.width());
        if (document.idealWidth() > box.width() + 2)
            return QStringLiteral("holds a word of %1 px in a line of %2 px and cuts it rather than breaking "
                                  "it")
                .arg(int(document.idealWidth()))
                .arg(box.width());
    }
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            return QStringLiteral("wraps to %1 px of lines in %2 px, so its last line is cut through")
                .arg(needed)
                .arg(label->height());
        // A line that would fit in the room left beside it is broken all the same; a label held to a width
        // of its own (a message kept to a readable measure) wraps there by design.
        const QString text = label->text();
        if (!text.contains(QLatin1Char('\n')) && !Qt::mightBeRichText(text) &&
            label->width() < label->maximumWidth()) {
            const int line = label->fontMetrics().horizontalAdvance(text) + 2 * label->margin();
            const int room = roomBeside(label);
            if (line > label->width() && needed > label->fontMetrics().height() * 3 / 2 &&
                line - label->width() <= room)
                return QStringLiteral(
                           "wraps in %1 px though its line needs %2 px and %3 px lie free beside it")
                    .arg(label->width())
                    .arg(line)
                    .arg(room);
        }
        return {};
    }
    QSize needed;
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        needed = document.size().toSize();
        needed.setWidth(int(document.idealWidth()));
    } else {
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        needed = QSize(width, metrics.height() * int(lines.size()));
    }
    if (needed.width() > box.width() + 2)
        return QStringLiteral("needs %1 px for its text in %2 px and is cut, not elided with \"…\"")
            .arg(needed.width())
            .arg(box.width());
    if (needed.height() > box.height() + 2)
        return QStringLiteral("needs %1 px for its lines in %2 px, so a line is cut through")
            .arg(needed.height())
            .arg(box.height());
    return {};
}

// Whether a button of the toolkit's own kinds is narrower than its text (and symbol) needs; a button of
// its own kind paints, and elides, its text itself.
inline QString buttonCut(const QAbstractButton *button) {
    const QByteArray kind = button->metaObject()->className();
    if (button->text().isEmpty() ||
        (kind != "QPushButton" && kind != "QCheckBox" && kind != "QRadioButton" && kind != "QToolButton"))
        return {};
    // A tool button showing only its icon; without one it shows its text.
    if (auto *tool = qobject_cast<const QToolButton *>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return {};
    // The text as drawn: "&&" shows one "&", a lone "&" marks a mnemonic.
    QString shown = button->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    int needed = button->fontMetrics().horizontalAdvance(shown);
    if (!button->icon().isNull())
        needed += button->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        needed += button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
    // A menu's arrow needs room of its own beside the text. A tool button that opens its menu at once
    // draws the arrow in its corner and keeps no room for it in its size, so it needs its size and more.
    int arrowed = 0;
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    if (auto *push = qobject_cast<const QPushButton *>(button); push && push->menu())
        arrowed = needed + arrow;
    else if (auto *tool = qobject_cast<const QToolButton *>(button);
             tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup &&
             !tool->styleSheet().contains(QStringLiteral("menu-indicator")))
        arrowed = tool->sizeHint().width() + arrow;
    if (button->width() < arrowed)
        return QStringLiteral("is %1 px wide for a text and menu arrow that need %2 px, so the arrow is "
                              "drawn over its text")
            .arg(button->width())
            .arg(arrowed);
    if (button->width() < needed)
        return QStringLiteral("is %1 px wide for a text that needs %2 px, so its text is cut")
            .arg(button->width())
            .arg(needed);
    return {};
}

// Every fault of `top` as laid out now, each naming the control and what a person sees.
inline QStringList layoutFaults(QWidget *top) {
    QStringList faults;
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!shownIn(widget, top) || deliberatelyOverlaid(widget))
            continue;
        bool underOverlay = false;
        for (QWidget *at = widget->parentWidget(); at && at != top; at = at->parentWidget())
            underOverlay = underOverlay || deliberatelyOverlaid(at);
        if (underOverlay)
            continue;

        if (isControl(widget)) {
            const Reach reach = reachOf(widget, top);
            if (!reach.fault.isEmpty())
                faults.append(controlName(widget) + QStringLiteral(" ") + reach.fault);
            if (auto *label = qobject_cast<QLabel *>(widget); label && !reach.visible.isEmpty())
                if (const QString cut = labelCut(label); !cut.isEmpty())
                    faults.append(controlName(widget) + QStringLiteral(" ") + cut);
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (button && !reach.visible.isEmpty()) {
                if (const QString cut = buttonCut(button); !cut.isEmpty())
                    faults.append(controlName(widget) + QStringLiteral(" ") + cut);
                bool passesClicks = false;
                for (QWidget *at = widget; at && at != top; at = at->parentWidget())
                    passesClicks = passesClicks || at->testAttribute(Qt::WA_TransparentForMouseEvents);
                if (button->isEnabled() && !passesClicks) {
                    const QPoint centre = reach.visible.center();
                    QWidget *hit = top->childAt(centre);
                    if (hit != button && !button->isAncestorOf(hit))
                        faults.append(controlName(widget) + QStringLiteral(" is covered at its centre by ") +
                                      (hit ? controlName(hit) : QStringLiteral("nothing")) +
                                      QStringLiteral(", so a click there does not press it"));
                }
            }
        }

        // Siblings drawn over each other; a compound control lays out its own parts.
        if (qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QComboBox *>(widget) ||
            qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QTabBar *>(widget) ||
            qobject_cast<QSplitter *>(widget))
            continue;
        QList<QWidget *> children;
        for (QObject *object : widget->children())
            if (auto *child = qobject_cast<QWidget *>(object);
                child && !child->isWindow() && shownIn(child, top) && !deliberatelyOverlaid(child) &&
                !partOfCompound(child))
                children.append(child);
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                const QRect shared = children.at(i)->geometry().intersected(children.at(j)->geometry());
                if (shared.width() > 1 && shared.height() > 1)
                    faults.append(controlName(children.at(j)) + QStringLiteral(" and ") +
                                  controlName(children.at(i)) +
                                  QStringLiteral(" are drawn over each other (%1x%2 px shared)")
                                      .arg(shared.width())
                                      .arg(shared.height()));
            }
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace kelm::test
