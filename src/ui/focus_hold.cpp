#include "ui/focus_hold.h"

namespace kelm::ui {

namespace {

bool focusHoldTakes(const QWidget *area, const QWidget *widget) {
    return area && widget && (widget == area || area->isAncestorOf(widget)) && widget->isVisible() &&
           widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

} // namespace

void FocusHold::hold(QWidget &area, QWidget &parking) {
    if (holding())
        return;
    QWidget *focused = area.window()->focusWidget();
    if (!focused || focused == &parking || (focused != &area && !area.isAncestorOf(focused)))
        return;
    m_stops.clear();
    m_held = -1;
    // The area's controls in the order Tab visits them, so that a control gone by the end leaves its place.
    QWidget *window = area.window();
    for (QWidget *at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain()) {
        if (at != &area && !area.isAncestorOf(at))
            continue;
        if (at == focused)
            m_held = m_stops.size();
        if (at == focused || (at->focusPolicy() & Qt::TabFocus))
            m_stops.append(at);
    }
    if (m_held < 0) {
        m_held = m_stops.size();
        m_stops.append(focused);
    }
    m_area = &area;
    m_parking = &parking;
    parking.setFocus(Qt::OtherFocusReason);
}

void FocusHold::release() {
    if (!holding())
        return;
    QWidget *parking = std::exchange(m_parking, nullptr);
    const QList<QPointer<QWidget>> stops = std::exchange(m_stops, {});
    const qsizetype held = std::exchange(m_held, -1);
    QWidget *area = std::exchange(m_area, nullptr);
    // The person moved on meanwhile: the keyboard stays where they put it.
    if (parking->window()->focusWidget() != parking)
        return;
    for (qsizetype i = held; i < stops.size(); ++i) {
        if (focusHoldTakes(area, stops.at(i))) {
            stops.at(i)->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    for (qsizetype i = held - 1; i >= 0; --i) {
        if (focusHoldTakes(area, stops.at(i))) {
            stops.at(i)->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FocusHold::setEnabled(QWidget &area, QWidget &parking, bool enabled) {
    if (!enabled)
        hold(area, parking);
    area.setEnabled(enabled);
    if (enabled)
        release();
}

} // namespace kelm::ui
