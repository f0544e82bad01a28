#include "ui/announced_label.h"

#include "ui/toolkit_accessible.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace kelm::ui {

namespace {

class AnnouncedLabelAccessible : public ToolkitAccessible {
public:
    using ToolkitAccessible::ToolkitAccessible;
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
};

QAccessibleInterface *announcedLabelFactory(const QString &className, QObject *object) {
    // The label whose toolkit interface is being made right now.
    static QObject *making = nullptr;
    if (className != QLatin1String(AnnouncedLabel::staticMetaObject.className()) || !object ||
        object == making)
        return nullptr;
    QAccessibleInterface *own = toolkitInterface(object, making);
    return own ? new AnnouncedLabelAccessible(object, own) : nullptr;
}

} // namespace

void installAnnouncedLabelAccessibility() {
    QAccessible::removeFactory(announcedLabelFactory);
    QAccessible::installFactory(announcedLabelFactory);
}

AnnouncedLabel::AnnouncedLabel(QWidget *parent)
    : AnnouncedLabel(QString(), parent) {}

AnnouncedLabel::AnnouncedLabel(const QString &text, QWidget *parent)
    : WrappingLabel(text, parent) {}

void AnnouncedLabel::setText(const QString &text) {
    QLabel::setText(text);
    schedule();
}

void AnnouncedLabel::clear() {
    QLabel::clear();
    schedule();
}

bool AnnouncedLabel::event(QEvent *event) {
    if (event->type() == QEvent::Show) {
        // Its window's own show follows the label's within the same call: watched, it tells a line that
        // merely opens with its window from one that appears in a window already open.
        if (QWidget *top = window(); top != this)
            top->installEventFilter(this);
        schedule();
    } else if (event->type() == QEvent::Hide) {
        schedule();
    }
    return WrappingLabel::event(event);
}

bool AnnouncedLabel::eventFilter(QObject *watched, QEvent *event) {
    // Only a line that shows with the window: one hidden in it keeps its news for when it appears.
    if (watched == window() && event->type() == QEvent::Show && isVisible())
        m_windowOpening = true;
    return WrappingLabel::eventFilter(watched, event);
}

void AnnouncedLabel::schedule() {
    // A text and the visibility set together are one announcement.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        announceIfNew();
    });
}

void AnnouncedLabel::announceIfNew() {
    const QString shown = isVisible() ? text() : QString();
    // A window that opens is read by its title and its focused control; a line it opens with is no news.
    const bool opening = std::exchange(m_windowOpening, false);
    if (shown == m_announced)
        return;
    m_announced = shown;
    if (!shown.isEmpty() && !opening)
        announce(*this);
}

AnnouncedLabel *announcedPlainLabel(const QString &text, QWidget *parent, bool selectable) {
    auto *label = new AnnouncedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

AnnouncedLabel *announcedStyledLabel(const QString &text, TextStyle style, QWidget *parent, bool secondary,
                                     bool selectable) {
    AnnouncedLabel *label = announcedPlainLabel(text, parent, selectable);
    label->setFont(font(style, label->font()));
    if (secondary)
        makeSecondary(label);
    return label;
}

void announce(QObject &object) {
    QAccessibleEvent event(&object, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace kelm::ui
