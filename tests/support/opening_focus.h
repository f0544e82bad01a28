// Which control each window had chosen for the keyboard by the time it was activated, and where the keyboard
// went as it opened. The toolkit gives an activated window that chose none its first control, or nothing
// when none takes the keyboard at that moment (its controls wait disabled, say), and a window manager may
// activate it later than the offscreen platform does: the control that has the keyboard once a window is
// up cannot tell a window that opens on a control from one that leaves it to chance. A window chooses
// before it is activated.
#pragma once

#include "tab_walk.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kelm::test {

class OpeningFocus : public QObject {
public:
    struct Opening {
        QPointer<QWidget> chosen; // the window's focus child as it was activated
        bool chosenTakesTab = false;
        QPointer<QWidget> first;        // its first control then
        QPointer<QWidget> firstShown;   // its first control as it showed (a list loaded meanwhile adds some)
        QList<QPointer<QWidget>> named; // its controls then that are read by the name asked for
        QStringList focusedOnTheWay;    // every control of it that took the keyboard since, in order
        QList<std::pair<QPointer<QWidget>, QString>> stops; // its controls then, by accessible name
    };

    OpeningFocus() { QCoreApplication::instance()->installEventFilter(this); }
    ~OpeningFocus() override { QCoreApplication::instance()->removeEventFilter(this); }
    OpeningFocus(const OpeningFocus &) = delete;
    OpeningFocus &operator=(const OpeningFocus &) = delete;

    // How `window` opened: nothing when it has not been activated since it was last forgotten. `named`
    // picks its controls of that accessible name as it opened.
    std::optional<Opening> opening(const QWidget *window, const QString &named = {}) const {
        const auto found = m_openings.constFind(window);
        if (found == m_openings.constEnd())
            return std::nullopt;
        Opening opening = *found;
        if (!named.isEmpty()) {
            for (const auto &[stop, name] : found->stops)
                if (stop && name == named)
                    opening.named.append(stop);
        }
        return opening;
    }

    // Watches `window` afresh: its next activation is its opening.
    void forget(const QWidget *window) {
        m_openings.remove(window);
        m_firstShown.remove(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Sent once the window has shown, before it is activated.
        if (event->type() == QEvent::ShowToParent && widget->isWindow() && !m_openings.contains(widget)) {
            const QList<QPointer<QWidget>> stops = chainStops(widget);
            m_firstShown.insert(widget, stops.isEmpty() ? nullptr : stops.first());
        }
        // Sent to the window before the toolkit hands the keyboard to anything in it.
        if (event->type() == QEvent::WindowActivate && widget->isWindow() && !m_openings.contains(widget)) {
            Opening opening;
            opening.chosen = widget->focusWidget();
            const QList<QPointer<QWidget>> stops = chainStops(widget);
            opening.chosenTakesTab = opening.chosen && stops.contains(opening.chosen);
            opening.first = stops.isEmpty() ? nullptr : stops.first();
            opening.firstShown = m_firstShown.take(widget);
            for (const QPointer<QWidget> &stop : stops)
                opening.stops.append(
                    {stop, QAccessible::queryAccessibleInterface(stop.data())->text(QAccessible::Name)});
            m_openings.insert(widget, opening);
        } else if (event->type() == QEvent::FocusIn) {
            const auto found = m_openings.find(widget->window());
            if (found != m_openings.end())
                found->focusedOnTheWay.append(stopName(widget));
        }
        return false;
    }

private:
    QHash<const QWidget *, Opening> m_openings;
    QHash<const QWidget *, QPointer<QWidget>> m_firstShown;
};

} // namespace kelm::test
