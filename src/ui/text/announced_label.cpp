#include "ui/text/announced_label.h"

#include "ui/application/application_filter.h"

#include "ui/accessibility/toolkit_accessible.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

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

constexpr char kSpokenNoticeName[] = "kelmSpokenNotice";

// What `announceText` says: an object of its own, read as an alert by its text, in the widget it is about.
class SpokenNotice : public QObject {
public:
    explicit SpokenNotice(QWidget *near)
        : QObject(near) {
        setObjectName(QLatin1String(kSpokenNoticeName));
    }
    QString text;
};

class SpokenNoticeAccessible : public QAccessibleInterface {
public:
    explicit SpokenNoticeAccessible(SpokenNotice *notice)
        : m_notice(notice) {}

    bool isValid() const override { return m_notice; }
    QObject *object() const override { return m_notice; }
    QWindow *window() const override {
        auto *near = m_notice ? qobject_cast<QWidget *>(m_notice->parent()) : nullptr;
        return near ? near->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        return m_notice ? QAccessible::queryAccessibleInterface(m_notice->parent()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && m_notice ? m_notice->text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<SpokenNotice> m_notice;
};

QAccessibleInterface *spokenNoticeFactory(const QString &className, QObject *object) {
    // A plain object to the toolkit: known by its name, then by its type.
    if (!object || className != QLatin1String("QObject") ||
        object->objectName() != QLatin1String(kSpokenNoticeName))
        return nullptr;
    auto *notice = dynamic_cast<SpokenNotice *>(object);
    return notice ? new SpokenNoticeAccessible(notice) : nullptr;
}

constexpr char kActedProperty[] = "kelmPersonActed";

// Marks each window the person presses a key or a button in, until it shows again. A dialog the person has
// not acted in is still opening, however long what it shows takes to load: its lines are read with it.
class WindowInputWatch : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                mark(*static_cast<QWidget *>(watched), false);
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType())
                mark(*static_cast<QWidget *>(watched)->window(), true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void mark(QWidget &window, bool acted) {
        if (window.property(kActedProperty).toBool() != acted)
            window.setProperty(kActedProperty, acted);
    }
};

bool dialogStillOpening(const QWidget &line) {
    const QWidget *top = line.window();
    return qobject_cast<const QDialog *>(top) && !top->property(kActedProperty).toBool();
}

} // namespace

void installAnnouncedLabelAccessibility() {
    QAccessible::removeFactory(announcedLabelFactory);
    QAccessible::installFactory(announcedLabelFactory);
    QAccessible::removeFactory(spokenNoticeFactory);
    QAccessible::installFactory(spokenNoticeFactory);
    installApplicationFilter<WindowInputWatch>();
}

AnnouncedLabel::AnnouncedLabel(QWidget *parent)
    : AnnouncedLabel(QString(), parent) {}

AnnouncedLabel::AnnouncedLabel(const QString &text, QWidget *parent)
    : WrappingLabel(text, parent) {}

void AnnouncedLabel::repeat() {
    m_announced.clear();
    schedule();
}

void AnnouncedLabel::paintEvent(QPaintEvent *event) {
    // A label shown draws each text it is given: the one place every way of setting it passes.
    if (!m_scheduled && text() != m_announced)
        schedule();
    QLabel::paintEvent(event);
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
    const bool opening = std::exchange(m_windowOpening, false) || dialogStillOpening(*this);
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

void announceText(QWidget &near, const QString &text) {
    if (text.isEmpty())
        return;
    SpokenNotice *notice = nullptr;
    for (QObject *child : near.children()) {
        if (child->objectName() == QLatin1String(kSpokenNoticeName))
            notice = dynamic_cast<SpokenNotice *>(child);
        if (notice)
            break;
    }
    if (!notice)
        notice = new SpokenNotice(&near);
    notice->text = text;
    announce(*notice);
}

} // namespace kelm::ui
