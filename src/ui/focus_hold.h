// Controls disabled while a request they started runs would lose the keyboard: Qt sends it on to the next
// control when the control itself goes disabled, and drops it when the area around it does. The hold parks
// it on a widget that stays enabled meanwhile and hands it back once the controls are enabled again.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelm::ui {

class FocusHold {
public:
    // Before the controls of `area` are disabled: when the keyboard is on one of them, it goes to
    // `parking`, which must stay enabled (the row around them, or the window). Nothing while holding.
    void hold(QWidget &area, QWidget &parking);
    // Once they are enabled again: the keyboard goes back to the control that had it or, when that one is
    // gone, hidden or disabled, to the next control of the area that takes it, else the one before. Where
    // the person moved the keyboard meanwhile, it stays.
    void release();
    bool holding() const { return !m_parking.isNull(); }
    // `area` enabled or not, the keyboard held on `parking` while it is not.
    void setEnabled(QWidget &area, QWidget &parking, bool enabled);

private:
    QPointer<QWidget> m_parking;
    QPointer<QWidget> m_area;
    QList<QPointer<QWidget>> m_stops; // the area's controls when the hold began, in Tab order
    qsizetype m_held = -1;            // the one that had the keyboard
};

} // namespace kelm::ui
