// An area waiting for its request keeps the keyboard where it is, refuses what would act on it again, and
// says what it waits for. The source lint's busy-areas rule holds the sources to it: a control is not
// disabled for a wait, and a sheet that waits says for what.
#include "accessible_events.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

// Drives live windows with key and mouse events while setBusy marks one area as waiting, then ends
// the wait and tries the controls again. The first test compares focus and the controls' own
// values inside the area and beside it. The second records accessibility alerts and walks a table
// of steps, where a step starts from the busy state the one before it left, so their order
// matters. Both activate the window before relying on focus, since a widget has the keyboard only
// in the active window.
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
    // Focus comes before the wait, so that the check after setBusy shows whether the wait itself
    // moved it.
    box->setFocus(Qt::TabFocusReason);

    ui::setBusy(*area, true);
    EXPECT_TRUE(box->isEnabled() && box->hasFocus()) << "the busy switch lost the keyboard";
    // The area alone was marked: its child counts as busy through it, its sibling does not.
    EXPECT_TRUE(ui::isBusy(field));
    EXPECT_FALSE(ui::isBusy(outside));
    QTest::keyClick(box, Qt::Key_Space);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked()) << "a press went through while busy";
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QString()) << "typing went through while busy";
    QTest::keyClick(choice, Qt::Key_Down);
    // A combo box picks its first item as it is filled, so the index starts at 0; a Down let
    // through would make it 1.
    EXPECT_EQ(choice->currentIndex(), 0) << "the arrow changed a busy list's choice";
    // A control made while the area waits waits with it.
    auto *later = new QCheckBox(QStringLiteral("Made later"), area);
    inner->addWidget(later);
    // A child added to a parent already on screen stays hidden until it is shown.
    later->show();
    QTest::keyClick(later, Qt::Key_Space);
    EXPECT_FALSE(later->isChecked());
    // The person may move on, and elsewhere is not held.
    QTest::keyClick(box, Qt::Key_Tab);
    // The field was made right after the box, so it is next in the tab order.
    EXPECT_TRUE(field->hasFocus()) << "Tab did not move on from a busy control";
    QTest::keyClick(outside, Qt::Key_Space);
    EXPECT_TRUE(outside->isChecked());

    ui::setBusy(*area, false);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked()) << "the switch refused a press after its request";
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Exactly one "abc" also shows that the letters typed during the wait were dropped, not kept
    // and delivered at its end.
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

namespace {

// What was heard as alerts, by the text read.
QStringList heardAlerts(const AccessibleEventLog &log) {
    QStringList heard;
    // Takes the text from the first quotation mark to the last: a reading such as alert "Busy"
    // splits into three fields, and 1 to -2 leaves Busy. Quotation marks inside the text are kept.
    for (const AccessibleEventLog::Seen &seen : log.alerts())
        heard.append(seen.reading.section(QLatin1Char('"'), 1, -2));
    return heard;
}

} // namespace

TEST(BusyAreaTest, ABusyAreaSaysWhatItWaitsForAsTheWaitBeginsAndForEachPressItRefuses) {
    AccessibleEventLog log;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *area = new QWidget(&window);
    auto *inner = new QVBoxLayout(area);
    auto *check = new QPushButton(QStringLiteral("Check again"), area);
    inner->addWidget(check);
    auto *toggle = new QCheckBox(QStringLiteral("Automatically switch on usage limits"), area);
    inner->addWidget(toggle);
    layout->addWidget(area);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    check->setFocus(Qt::TabFocusReason);
    const QString checking = QStringLiteral("Checking the folder\u2026");

    // The expected list is exact: an empty one means silence, and an alert heard twice fails as
    // well as one not heard.
    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList heard;
    };
    // The lambdas run later, in the loop, and share the area, so moving a step changes what the
    // next one finds. Beginning the same wait twice is silent the second time, while a new text
    // during the wait is heard.
    const std::vector<Step> steps = {
        {"the wait begins", [&] { ui::setBusy(*area, true, checking); }, {checking}},
        {"the same wait again", [&] { ui::setBusy(*area, true, checking); }, {}},
        {"Space, refused", [&] { QTest::keyClick(check, Qt::Key_Space); }, {checking}},
        {"a click, refused", [&] { QTest::mouseClick(check, Qt::LeftButton); }, {checking}},
        {"Space held down: its repeats",
         [&] {
             // The last argument marks the event as an auto-repeat, which QTest::keyClick does not
             // send, so it is built by hand.
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
             QApplication::sendEvent(check, &repeat);
         },
         {}},
        {"Escape, which the sheet refuses", [&] { EXPECT_TRUE(ui::refuseWhileBusy(*check)); }, {checking}},
        {"waiting on for something else",
         [&] { ui::setBusy(*area, true, QStringLiteral("Creating the repository\u2026")); },
         {QStringLiteral("Creating the repository\u2026")}},
        {"the wait ends", [&] { ui::setBusy(*area, false); }, {}},
        {"Escape after it", [&] { EXPECT_FALSE(ui::refuseWhileBusy(*check)); }, {}},
        {"a wait said for nothing in particular", [&] { ui::setBusy(*area, true); }, {}},
        {"a press refused in it", [&] { QTest::keyClick(check, Qt::Key_Space); }, {QStringLiteral("Busy")}},
        {"its end", [&] { ui::setBusy(*area, false); }, {}},
        {"a wait a pressed switch begins, which its new state tells",
         [&] {
             // Focus goes to the switch before the wait begins: the same call that was heard with
             // the button focused is expected to be silent here, and the text comes with the
             // refused press in the next step.
             toggle->setFocus(Qt::TabFocusReason);
             ui::setBusy(*area, true, QStringLiteral("Saving\u2026"));
         },
         {}},
        {"a press refused on the switch",
         [&] { QTest::keyClick(toggle, Qt::Key_Space); },
         {QStringLiteral("Saving\u2026")}},
    };
    for (const Step &step : steps) {
        // Cleared before the act, so that a step is compared with its own alerts alone.
        log.clear();
        step.act();
        EXPECT_EQ(heardAlerts(log), step.heard) << step.what;
    }
    // The last steps leave the area waiting; it is released before the sheet is tried.
    ui::setBusy(*area, false);

    // A sheet that opens waiting is read by its title and its focused control: its wait is heard when a
    // press is refused.
    QWidget sheet;
    auto *sheetLayout = new QVBoxLayout(&sheet);
    auto *field = new QLineEdit(&sheet);
    sheetLayout->addWidget(field);
    log.clear();
    // Busy before it is shown, the reverse of the steps above, where the window was already on
    // screen.
    ui::setBusy(sheet, true, checking);
    sheet.show();
    EXPECT_EQ(heardAlerts(log), QStringList()) << "a wait was heard as its sheet opened";
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClick(field, Qt::Key_A);
    // The log was last cleared before the sheet opened, so this one entry also shows that
    // activating the window said nothing.
    EXPECT_EQ(heardAlerts(log), QStringList{checking}) << "a key refused in the opening sheet was not heard";
    EXPECT_EQ(field->text(), QString());
    ui::setBusy(sheet, false);
}
