// A screen reader toggles a checkable button through its accessible action: whatever follows the button's
// clicks (a segment's view, a switch's setting) must hear of it, for every kind of checkable button.
#include "ui/widgets/switch_button.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Builds one window holding a button of each kind, then runs a table of steps, each sending the
// accessible toggle action to one button and comparing the click count and checked state with the
// row. The buttons live through the whole table, so a row starts from the state the rows before it
// left, and their order matters. Two closing checks cover the neighbours that exclusive choice
// must have released.
TEST(ButtonToggle, AToggleThroughTheAccessibleActionIsAClickForEveryKindOfCheckableButton) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    const auto add = [&](QAbstractButton *button, const QString &text) {
        button->setText(text);
        // Tool buttons and push buttons are not checkable by default; check boxes and radio
        // buttons already are.
        button->setCheckable(true);
        layout->addWidget(button);
        return button;
    };
    QButtonGroup segments;
    QAbstractButton *list = add(new QToolButton(&window), QStringLiteral("List"));
    QAbstractButton *board = add(new QToolButton(&window), QStringLiteral("Board"));
    // A button group is exclusive by default, so checking one segment unchecks the other.
    segments.addButton(list);
    segments.addButton(board);
    list->setChecked(true);
    QAbstractButton *pinned = add(new QPushButton(&window), QStringLiteral("Pinned"));
    QAbstractButton *attention = add(new QCheckBox(&window), QStringLiteral("Needs attention"));
    QAbstractButton *first = add(new QRadioButton(&window), QStringLiteral("Global"));
    QAbstractButton *second = add(new QRadioButton(&window), QStringLiteral("This agent"));
    // Radio buttons under one parent exclude each other without a group, so toggling the second
    // must release this one.
    first->setChecked(true);
    QAbstractButton *access = add(new kelm::SwitchButton(QString(), &window), QStringLiteral("Agent access"));
    QAbstractButton *disabled = add(new QCheckBox(&window), QStringLiteral("Keep"));
    disabled->setEnabled(false);
    window.show();

    // The check box appears twice: its first toggle takes it from unchecked to checked, its second
    // back to unchecked, with one click each time.
    const struct {
        const char *what;
        QAbstractButton *button;
        bool checkedAfter;
        int clicks;
    } cases[] = {
        {"a segment", board, true, 1},
        {"the segment already chosen: a click that changes nothing", board, true, 1},
        {"a checkable push button", pinned, true, 1},
        {"a check box", attention, true, 1},
        {"a check box again", attention, false, 1},
        {"a radio button", second, true, 1},
        {"a switch", access, true, 1},
        {"a disabled check box", disabled, false, 0},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.what);
        // A new spy for each step counts that step's clicks alone, so the segment toggled twice
        // expects 1 both times, not 2.
        QSignalSpy clicked(step.button, &QAbstractButton::clicked);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(step.button);
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(clicked.count(), step.clicks) << "the toggle reached the button's clicks so many times";
        EXPECT_EQ(step.button->isChecked(), step.checkedAfter);
    }
    EXPECT_FALSE(list->isChecked()) << "the other segment stayed chosen";
    EXPECT_FALSE(first->isChecked()) << "the other radio button stayed chosen";
}

} // namespace
