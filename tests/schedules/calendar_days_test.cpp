// A month calendar's days read as whole dates, checked against the date a click on the day picks, in
// every layout of the grid and in the schedule editor's date picker.
#include "app_model_fixture.h"

#include "schedules/schedule_editor.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Every day cell of the calendar's page names the date a click on it picks; returns the faults.
QStringList dayNameFaults(QCalendarWidget &calendar) {
    QStringList faults;
    // The grid is not part of the calendar's public interface, so it is looked up by its base
    // class. Without a grid or its table there is no cell to check, so either lack ends the check
    // with a single fault.
    auto *view = calendar.findChild<QAbstractItemView *>();
    if (!view)
        return {"the calendar has no grid of days"};
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = grid ? grid->tableInterface() : nullptr;
    if (!table)
        return {"the calendar's grid is no table for a screen reader"};
    // The page is remembered because a click on a day of the month before or after turns the
    // calendar to that month.
    const int year = calendar.yearShown();
    const int month = calendar.monthShown();
    const QAbstractItemModel *model = view->model();
    int days = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // Weekday names do not convert to a number, but week numbers do, so the conversion
            // alone cannot tell a day from a header. The test below also rules out the first
            // column or row when that header is shown.
            bool isDay = false;
            const int day = index.data().toInt(&isDay);
            // The weekday and week number headers.
            if (!isDay ||
                (column == 0 && calendar.verticalHeaderFormat() != QCalendarWidget::NoVerticalHeader) ||
                (row == 0 && calendar.horizontalHeaderFormat() != QCalendarWidget::NoHorizontalHeader))
                continue;
            ++days;
            // The name is read before the click, while the page still shows the month being
            // checked. A missing cell gives an empty name, which is reported as a fault like a
            // wrong one.
            QAccessibleInterface *cell = table->cellAt(row, column);
            const QString name = cell ? cell->text(QAccessible::Name) : QString();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            const QDate picked = calendar.selectedDate();
            // The expected text comes from the date the calendar itself picked, so the grid's
            // layout is not worked out a second time here.
            const QString expected = calendar.locale().toString(picked, "dddd d MMMM yyyy");
            if (picked.day() != day || name != expected)
                faults.append(QStringLiteral("the day \"%1\" at %2,%3 reads \"%4\", not \"%5\"")
                                  .arg(day)
                                  .arg(row)
                                  .arg(column)
                                  .arg(name, expected));
            // Otherwise, after a click on 30 November in the page of December 2026, the row and
            // column of the next cells would refer to November's grid.
            calendar.setCurrentPage(year, month);
        }
    // Six rows of seven days make 42. The count also stops the check from passing when the loop
    // took no cell for a day.
    if (days != 42)
        faults.append(QStringLiteral("%1 day cells, not six weeks").arg(days));
    return faults;
}

} // namespace

TEST(CalendarDaysTest, EveryDayReadsItsWholeDateInEveryLayout) {
    struct Case {
        QDate shown;
        Qt::DayOfWeek firstDay;
        QCalendarWidget::VerticalHeaderFormat weeks;
        const char *what;
    };
    // Week numbers push the days one column to the right, and the first weekday decides which date
    // opens each row. February 2026 begins on a Sunday, so the case with weeks from Sunday also
    // starts on its week's first day.
    const QList<Case> cases{
        {QDate(2026, 12, 14), Qt::Monday, QCalendarWidget::NoVerticalHeader, "as the planning picker"},
        {QDate(2026, 12, 14), Qt::Monday, QCalendarWidget::ISOWeekNumbers, "with week numbers"},
        // The month starts on the week's first day, so the whole first row is the month before.
        {QDate(2026, 6, 1), Qt::Monday, QCalendarWidget::NoVerticalHeader, "a month starting on Monday"},
        {QDate(2026, 2, 10), Qt::Sunday, QCalendarWidget::ISOWeekNumbers, "weeks from Sunday"},
        {QDate(2024, 2, 29), Qt::Saturday, QCalendarWidget::NoVerticalHeader, "a leap February"},
    };
    for (const Case &c : cases) {
        QCalendarWidget calendar;
        calendar.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Set after the locale, which brings a first weekday of its own.
        calendar.setFirstDayOfWeek(c.firstDay);
        calendar.setVerticalHeaderFormat(c.weeks);
        calendar.setSelectedDate(c.shown);
        calendar.show();
        // The clicks aim at the cells' rectangles, so the window has to be up before they are
        // taken.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
        const QStringList faults = dayNameFaults(calendar);
        EXPECT_TRUE(faults.isEmpty()) << c.what << ":\n" << faults.join("\n").toStdString();
    }
    QCalendarWidget calendar;
    calendar.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar.setSelectedDate(QDate(2026, 12, 14));
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    auto *view = calendar.findChild<QAbstractItemView *>();
    ASSERT_NE(view, nullptr);
    // Row 0 holds the weekday names. 1 December 2026 is a Tuesday, so row 1 opens with 30
    // November, row 2 with the 7th and row 3 with the 14th.
    QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(view)->tableInterface()->cellAt(3, 0);
    ASSERT_NE(cell, nullptr);
    // The date is spelled out here, so the wording is pinned without the format string that the
    // helper uses.
    EXPECT_EQ(cell->text(QAccessible::Name), "Monday 14 December 2026");
}

class CalendarPickerTest : public ::testing::Test, public AppModelFixture {};

// The picker the editor pops up is a calendar of the toolkit's like any other: its chosen day reads whole.
TEST_F(CalendarPickerTest, TheScheduleEditorsDatePickerReadsWholeDates) {
    const SnapshotJson snapshot = ProjectJson(QStringLiteral("Website")).snapshot();
    core->reply("system.snapshot", FakeReply::ok(snapshot.bytes()));
    core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
    AppModel &app = make();
    await(app.refresh());
    ScheduleEditor editor(app, ScheduleRequest::make(std::nullopt, QString("c1")));
    auto *date = editor.findChild<QDateEdit *>();
    ASSERT_NE(date, nullptr);
    // A date edit hands out a calendar widget only when its popup is enabled.
    ASSERT_TRUE(date->calendarPopup());
    QCalendarWidget *calendar = date->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    auto *view = calendar->findChild<QAbstractItemView *>();
    ASSERT_NE(view, nullptr);
    const QDate chosen = calendar->selectedDate();
    ASSERT_TRUE(chosen.isValid());
    // The grid's current cell is taken as the chosen day; comparing its number with the selected
    // date guards that assumption before the name is read.
    const QModelIndex at = view->currentIndex();
    ASSERT_EQ(at.data().toInt(), chosen.day());
    QAccessibleInterface *cell =
        QAccessible::queryAccessibleInterface(view)->tableInterface()->cellAt(at.row(), at.column());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), calendar->locale().toString(chosen, "dddd d MMMM yyyy"))
        << "the schedule editor's date picker reads its chosen day as \""
        << cell->text(QAccessible::Name).toStdString() << "\"";
}
