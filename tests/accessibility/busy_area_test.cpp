// An area waiting for its request keeps the keyboard where it is and refuses what would act on it again.
#include "test_support.h"
#include "ui/focus_hold.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

TEST(BusyAreaTest, ABusyAreaKeepsTheKeyboardAndRefusesInputUntilItsRequestEnds) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *area = new QWidget(&window);
    auto *inner = new QVBoxLayout(area);
    auto *box = new QCheckBox(QStringLiteral("Track releases"), area);
    auto *field = new QLineEdit(area);
    auto *choice = new QComboBox(area);
    choice->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    inner->addWidget(box);
    inner->addWidget(field);
    inner->addWidget(choice);
    auto *outside = new QCheckBox(QStringLiteral("Elsewhere"), &window);
    layout->addWidget(area);
    layout->addWidget(outside);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus(Qt::TabFocusReason);

    ui::setBusy(*area, true);
    EXPECT_TRUE(box->isEnabled() && box->hasFocus()) << "the busy switch lost the keyboard";
    EXPECT_TRUE(ui::isBusy(field));
    EXPECT_FALSE(ui::isBusy(outside));
    QTest::keyClick(box, Qt::Key_Space);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked()) << "a press went through while busy";
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QString()) << "typing went through while busy";
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentIndex(), 0) << "the arrow changed a busy list's choice";
    // A control made while the area waits waits with it.
    auto *later = new QCheckBox(QStringLiteral("Made later"), area);
    inner->addWidget(later);
    later->show();
    QTest::keyClick(later, Qt::Key_Space);
    EXPECT_FALSE(later->isChecked());
    // The person may move on, and elsewhere is not held.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus()) << "Tab did not move on from a busy control";
    QTest::keyClick(outside, Qt::Key_Space);
    EXPECT_TRUE(outside->isChecked());

    ui::setBusy(*area, false);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked()) << "the switch refused a press after its request";
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}
