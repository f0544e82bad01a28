// Pressing Return on one control of a sheet, as a person at the keyboard does, for the tables that check
// what Return runs on each control of a sheet.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace kelm::test {

inline void pressReturnOn(QWidget &control) {
    control.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&control, Qt::Key_Return);
    QCoreApplication::processEvents();
}

} // namespace kelm::test
