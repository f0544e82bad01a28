#include "ui/text/announced_label.h"

#include "ui/application/application_filter.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDBusMessage>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <utility>

// The toolkit D-Bus's message spy: it is given each method call that comes in, on the main thread, before
// the call is handled. Exported by the toolkit, though none of its public headers declares it.
Q_DBUS_EXPORT void qDBusAddSpyHook(void (*)(const QDBusMessage &));

namespace kelm::ui {

namespace {

constexpr char kWindowNoticeName[] = "kelmWindowNotice";
constexpr char kAnnouncedByProperty[] = "kelmAnnouncedBy";

// What a window says: a notification object of the window that shows with the text. The accessibility
// bridge of the desktop passes on an object that shows, and a screen reader speaks a notification that
// shows by its name; an alert event of the toolkit never leaves the application.
class WindowNotice : public QObject {
public:
    explicit WindowNotice(QWidget *window)
        : QObject(window) {
        setObjectName(QLatin1String(kWindowNoticeName));
    }
    QString text;
    bool shown = false;
};

class WindowNoticeAccessible : public QAccessibleInterface {
public:
    explicit WindowNoticeAccessible(WindowNotice *notice)
        : m_notice(notice) {}

    bool isValid() const override { return m_notice; }
    QObject *object() const override { return m_notice; }
    QWindow *window() const override {
        auto *top = m_notice ? qobject_cast<QWidget *>(m_notice->parent()) : nullptr;
        return top ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // The application, not the window: a screen reader speaks a notification after everything it lies in,
    // and reads a dialog that way as its whole text. Its window still says where it was said.
    QAccessibleInterface *parent() const override {
        return m_notice ? QAccessible::queryAccessibleInterface(qApp) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && m_notice ? m_notice->text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_notice || !m_notice->shown;
        return state;
    }

private:
    QPointer<WindowNotice> m_notice;
};

QAccessibleInterface *windowNoticeFactory(const QString &className, QObject *object) {
    // A plain object to the toolkit: known by its name, then by its type.
    if (!object || className != QLatin1String("QObject") ||
        object->objectName() != QLatin1String(kWindowNoticeName))
        return nullptr;
    auto *notice = dynamic_cast<WindowNotice *>(object);
    return notice ? new WindowNoticeAccessible(notice) : nullptr;
}

QList<WindowNotice *> noticesOf(QWidget &window) {
    QList<WindowNotice *> notices;
    for (QObject *child : window.children()) {
        if (child->objectName() == QLatin1String(kWindowNoticeName)) {
            if (auto *notice = dynamic_cast<WindowNotice *>(child))
                notices.append(notice);
        }
    }
    return notices;
}

void say(QWidget &near, const QString &text, QObject *by) {
    if (text.isEmpty())
        return;
    QWidget &window = *near.window();
    // A new object for each announcement: a screen reader keeps the name it read of an object, and would
    // speak a later text by the earlier one. The one before stays, hidden, to be read until the next comes.
    for (WindowNotice *earlier : noticesOf(window)) {
        if (earlier->shown) {
            earlier->shown = false;
            QAccessibleEvent hidden(earlier, QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&hidden);
        } else {
            delete earlier;
        }
    }
    auto *notice = new WindowNotice(&window);
    notice->text = text;
    notice->setProperty(kAnnouncedByProperty, QVariant::fromValue(by));
    notice->shown = true;
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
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

// An action asked for on the accessibility bus (a screen reader's activate, voice control's press) is the
// person acting, as a key or a click is. Every control's action, the toolkit's, ours and painted ones,
// comes as this one call, to the object the path names; a screen reader's readings come as others.
void markActionFromTheBus(const QDBusMessage &message) {
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface() != QLatin1String("org.a11y.atspi.Action") ||
        message.member() != QLatin1String("DoAction"))
        return;
    bool numbered = false;
    const auto id = QAccessible::Id(message.path().section(QLatin1Char('/'), -1).toUInt(&numbered));
    QAccessibleInterface *face = numbered ? QAccessible::accessibleInterface(id) : nullptr;
    // A painted control or an item has no widget of its own: the nearest around it is in its window.
    for (int depth = 0; face && face->isValid() && depth < 64; ++depth, face = face->parent()) {
        if (QObject *object = face->object(); object && object->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(object)->window();
            if (!window->property(kActedProperty).toBool())
                window->setProperty(kActedProperty, true);
            return;
        }
    }
}

bool dialogStillOpening(const QWidget &line) {
    const QWidget *top = line.window();
    return qobject_cast<const QDialog *>(top) && !top->property(kActedProperty).toBool();
}

} // namespace

void installAnnouncedLabelAccessibility() {
    QAccessible::removeFactory(windowNoticeFactory);
    QAccessible::installFactory(windowNoticeFactory);
    installApplicationFilter<WindowInputWatch>();
    // The spy cannot be taken out again: it goes in once for the process.
    static const bool spying = (qDBusAddSpyHook(markActionFromTheBus), true);
    Q_UNUSED(spying);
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
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&object);
    QWidget *near = object.isWidgetType() ? static_cast<QWidget *>(&object) : nullptr;
    for (QObject *above = object.parent(); !near && above; above = above->parent())
        near = above->isWidgetType() ? static_cast<QWidget *>(above) : nullptr;
    if (face && near)
        say(*near, face->text(QAccessible::Name), &object);
}

void announceText(QWidget &near, const QString &text) {
    say(near, text, nullptr);
}

QObject *announcedBy(QObject &notice) {
    auto *by = notice.property(kAnnouncedByProperty).value<QObject *>();
    return by ? by : &notice;
}

} // namespace kelm::ui
