// What a screen reader is told while a test runs: every widget that gains the keyboard, every focus event
// the toolkit sends and every announcement (a window's notification object shown, which the desktop's
// bridge passes on as it passes on nothing else said), every change of a shown control's checked state, and
// every name a screen reader is told changed.
// The offscreen platform keeps its accessibility inactive, so that the toolkit sends no event at all; the log
// turns it on for its lifetime, through the platform's own switch (a private entry point of the toolkit,
// declared here alone).
#pragma once

#include "ui/accessibility/item_view_accessible.h"
#include "ui/text/announced_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility *accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration *platform_integration;
};

namespace kelm::test {

// An object as a screen reader names it: its name and role, else its class and object name.
inline QString accessibleReading(QObject *object) {
    if (!object)
        return QStringLiteral("nothing");
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    const QString name = face ? face->text(QAccessible::Name) : QString();
    const QString kind = QString::fromLatin1(object->metaObject()->className());
    if (name.isEmpty())
        return QStringLiteral("unnamed ") + kind +
               (object->objectName().isEmpty() ? QString() : " " + object->objectName());
    return QLatin1Char('"') + name + QStringLiteral("\" ") + kind;
}

class AccessibleEventLog {
public:
    struct Seen {
        QPointer<QObject> object;
        QString reading; // as it was read when the event went out
    };

    AccessibleEventLog() {
        current() = this;
        if (QGuiApplicationPrivate::platform_integration)
            QGuiApplicationPrivate::platform_integration->accessibility()->setActive(true);
        m_previous = QAccessible::installUpdateHandler(&AccessibleEventLog::handle);
        m_connection = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget *, QWidget *now) {
            if (now)
                m_focused.append({now, QStringLiteral("keyboard to ") + accessibleReading(now)});
        });
    }
    ~AccessibleEventLog() {
        QObject::disconnect(m_connection);
        QAccessible::installUpdateHandler(m_previous);
        if (QGuiApplicationPrivate::platform_integration)
            QGuiApplicationPrivate::platform_integration->accessibility()->setActive(false);
        current() = nullptr;
    }
    AccessibleEventLog(const AccessibleEventLog &) = delete;
    AccessibleEventLog &operator=(const AccessibleEventLog &) = delete;

    void clear() {
        m_focused.clear();
        m_alerts.clear();
        m_checks.clear();
        m_names.clear();
        m_descriptions = 0;
    }
    // Gains of the keyboard and focus events, in the order they came.
    const QList<Seen> &focused() const { return m_focused; }
    const QList<Seen> &alerts() const { return m_alerts; }
    // A change of a shown control's checked state, as it was when it changed: the control may be gone
    // since (a row built anew). One that does not show is not read out.
    struct Checked {
        const QWidget *window; // compared, never followed
        QString text;          // the button's own text
        QString name;          // its name as read
        bool on;
    };
    const QList<Checked> &checks() const { return m_checks; }
    // Each name told changed, as the object read when it was told.
    const QStringList &names() const { return m_names; }
    // How many descriptions were told changed.
    int descriptions() const { return m_descriptions; }
    // The states the changes `which` picks out were heard as, "checked" or "unchecked", in order.
    QStringList checksOf(const std::function<bool(const Checked &)> &which) const {
        QStringList read;
        for (const Checked &change : m_checks)
            if (which(change))
                read.append(change.on ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        return read;
    }
    // The focus events for anything but `kept`, and a second one for it, read out.
    QStringList focusedBesides(const QObject *kept) const {
        QStringList stray;
        int keyboard = 0;
        int events = 0;
        for (const Seen &seen : m_focused) {
            const bool gain = seen.reading.startsWith(QStringLiteral("keyboard to "));
            if (seen.object != kept || (gain ? ++keyboard : ++events) > 1)
                stray.append(seen.reading);
        }
        return stray;
    }

private:
    static AccessibleEventLog *&current() {
        static AccessibleEventLog *log = nullptr;
        return log;
    }
    static void handle(QAccessibleEvent *event) {
        AccessibleEventLog *log = current();
        if (!log || ui::isStrayFocusEvent(event))
            return;
        if (event->type() == QAccessible::Focus)
            log->m_focused.append(
                {event->object(), QStringLiteral("focus event for ") + accessibleReading(event->object())});
        else if (event->type() == QAccessible::ObjectShow)
            log->announced(event);
        else if (event->type() == QAccessible::DescriptionChanged)
            ++log->m_descriptions;
        else if (event->type() == QAccessible::NameChanged)
            log->m_names.append(event->accessibleInterface()
                                    ? event->accessibleInterface()->text(QAccessible::Name)
                                    : QString());
        else if (event->type() == QAccessible::StateChanged &&
                 static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked)
            log->checked(event->object());
    }
    // Read as its window's notification says it, and kept as the object that said it.
    void announced(QAccessibleEvent *event) {
        QAccessibleInterface *face = event->accessibleInterface();
        if (!face || face->role() != QAccessible::Notification || !event->object())
            return;
        QObject *by = ui::announcedBy(*event->object());
        m_alerts.append({by, QLatin1Char('"') + face->text(QAccessible::Name) + QStringLiteral("\" ") +
                                 QString::fromLatin1(by->metaObject()->className())});
    }
    void checked(QObject *object) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || !widget->isVisible())
            return;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
        const auto *button = qobject_cast<QAbstractButton *>(object);
        m_checks.append({widget->window(), button ? button->text() : QString(),
                         face ? face->text(QAccessible::Name) : QString(), face && face->state().checked});
    }

    QAccessible::UpdateHandler m_previous = nullptr;
    QMetaObject::Connection m_connection;
    QList<Seen> m_focused;
    QList<Seen> m_alerts;
    QList<Checked> m_checks;
    QStringList m_names;
    int m_descriptions = 0;
};

} // namespace kelm::test
