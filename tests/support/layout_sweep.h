// Reads a laid-out window as a person sees it and names what is cut or covered: a control outside its
// window or past what its scroll area can scroll to, two sibling controls drawn over each other, a button
// whose centre takes no click because another control is drawn there, a label whose text is cut rather
// than elided with "…", a wrapping label shorter than its lines or holding a word longer than its line,
// one that wraps though the room beside it would hold its line, a menu arrow drawn over its button's
// text, and a list whose first row sits flush with its top edge.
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
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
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
    // A menu's arrow needs room of its own beside the text.
    int arrowed = 0;
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    if (auto *push = qobject_cast<const QPushButton *>(button); push && push->menu())
        arrowed = needed + arrow;
    else if (auto *tool = qobject_cast<const QToolButton *>(button);
             tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup &&
             !tool->styleSheet().contains(QStringLiteral("menu-indicator")))
        arrowed = needed + arrow;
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

// A control drawn in a frame of its own: a button with its bevel, a field, a picker.
inline bool framedControl(const QWidget *widget) {
    if (auto *button = qobject_cast<const QPushButton *>(widget))
        return !button->isFlat();
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->hasFrame();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->hasFrame();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

// How far apart two framed controls side by side in a row are when their frames touch, or -1.
inline int touchingGap(const QWidget *a, const QWidget *b) {
    if (!framedControl(a) || !framedControl(b))
        return -1;
    // The segments of a picker join by design.
    const auto *first = qobject_cast<const QAbstractButton *>(a);
    const auto *second = qobject_cast<const QAbstractButton *>(b);
    if (first && second && first->isCheckable() && second->isCheckable())
        return -1;
    const QRect left = a->geometry().left() <= b->geometry().left() ? a->geometry() : b->geometry();
    const QRect right = left == a->geometry() ? b->geometry() : a->geometry();
    const int shared = std::min(left.bottom(), right.bottom()) - std::max(left.top(), right.top()) + 1;
    if (shared < std::min(left.height(), right.height()) / 2)
        return -1; // one above the other
    const int gap = right.left() - left.right() - 1;
    return gap >= -1 && gap < 3 ? std::max(gap, 0) : -1;
}

// Whether a framed control in a scroll area runs up against the area's scroll bar, as though it were cut
// by it.
inline QString againstScrollBar(const QWidget *widget) {
    if (!framedControl(widget))
        return {};
    for (const QWidget *at = widget->parentWidget(); at; at = at->parentWidget()) {
        auto *area = qobject_cast<const QAbstractScrollArea *>(at);
        if (!area || !area->viewport()->isAncestorOf(widget))
            continue;
        const QScrollBar *bar = area->verticalScrollBar();
        if (!bar || !bar->isVisible())
            return {};
        const int right = widget->mapTo(area->viewport(), QPoint(widget->width(), 0)).x();
        const int room = area->viewport()->width() - right;
        if (room >= 0 && room < 2)
            return QStringLiteral("runs up against its list's scroll bar (%1 px between them)").arg(room);
        return {};
    }
    return {};
}

// Whether a list scrolled to its top shows its first row flush with the top edge, with no room above it
// where the rows have room at their sides: a framed control or card at the top of a scroll area's column,
// or the box an item view's delegate draws for its first row when selected.
inline QString flushAtTop(QAbstractScrollArea *area) {
    const QScrollBar *bar = area->verticalScrollBar();
    if (bar && bar->value() != bar->minimum())
        return {};
    const QWidget *viewport = area->viewport();
    if (auto *view = qobject_cast<QAbstractItemView *>(area)) {
        const QAbstractItemModel *model = view->model();
        if (!model || model->rowCount(view->rootIndex()) == 0 || !view->itemDelegate())
            return {};
        const QModelIndex first = model->index(0, 0, view->rootIndex());
        const QRect row = view->visualRect(first);
        if (row.isEmpty() || row.top() > 1)
            return {};
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = QRect(QPoint(0, 0), row.size());
        option.state |= QStyle::State_Selected | QStyle::State_Enabled;
        option.widget = view;
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            view->itemDelegate()->paint(&painter, option, first);
        }
        // The box the row draws: its first painted line, and how far its first painted column lies in.
        int top = -1, side = image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    top = top < 0 ? y : top;
                    side = std::min(side, x);
                }
        if (top < 0 || side < 2 || row.top() + top >= std::min(side, 4))
            return {};
        return QStringLiteral("draws its first row %1 px below the list's top, with %2 px at its side, so it "
                              "sits flush with the list's top edge")
            .arg(row.top() + top)
            .arg(side);
    }
    auto *scroll = qobject_cast<QScrollArea *>(area);
    if (!scroll || !scroll->widget())
        return {};
    for (const QWidget *child : scroll->widget()->findChildren<QWidget *>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        const auto *frame = qobject_cast<const QFrame *>(child);
        const bool card = frame && !qobject_cast<const QAbstractScrollArea *>(child) &&
                          !qobject_cast<const QLabel *>(child) && frame->frameShape() != QFrame::NoFrame &&
                          frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine;
        if (!card && !framedControl(child))
            continue;
        const QPoint at = child->mapTo(viewport, QPoint(0, 0));
        if (at.y() >= 0 && at.y() < 2 && at.x() >= 0 && at.x() < viewport->width())
            return controlName(child) + QStringLiteral(" sits %1 px below the top of its scroll area, flush "
                                                       "with its edge")
                                            .arg(at.y());
    }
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
            if (const QString against = againstScrollBar(widget);
                !against.isEmpty() && !reach.visible.isEmpty())
                faults.append(controlName(widget) + QStringLiteral(" ") + against);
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

        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
            if (const QString flush = flushAtTop(area); !flush.isEmpty())
                faults.append(controlName(widget) + QStringLiteral(" ") + flush);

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
                else if (const int gap = touchingGap(children.at(i), children.at(j)); gap >= 0)
                    faults.append(
                        controlName(children.at(j)) + QStringLiteral(" and ") + controlName(children.at(i)) +
                        QStringLiteral(" touch, %1 px apart in a row, and read as one control").arg(gap));
            }
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace kelm::test
