// The days of a month calendar as a screen reader names them: the toolkit reads a day by its number
// alone ("14"), which says nothing of the month, the year or the weekday.
#pragma once

#include <QDate>
#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QCalendarWidget;

namespace kelm::ui {

// The calendar whose grid of days `view` is, or null for any other view.
QCalendarWidget *calendarOfDays(const QAbstractItemView *view);
// The date the grid's cell at `index` shows; invalid for the weekday and week number headers.
QDate calendarDayAt(const QCalendarWidget &calendar, const QModelIndex &index);
// The cell's date written out in the calendar's locale, "Monday 14 December 2026"; empty off the days.
QString calendarDayName(const QCalendarWidget &calendar, const QModelIndex &index);

} // namespace kelm::ui
