#include "ui/accessibility/calendar_days.h"

#include <QAbstractItemView>
#include <QCalendarWidget>

namespace kelm::ui {

QCalendarWidget *calendarOfDays(const QAbstractItemView *view) {
    if (!view || view->metaObject()->className() != QByteArrayLiteral("QCalendarView"))
        return nullptr;
    for (QWidget *at = view->parentWidget(); at; at = at->parentWidget())
        if (auto *calendar = qobject_cast<QCalendarWidget *>(at))
            return calendar;
    return nullptr;
}

QDate calendarDayAt(const QCalendarWidget &calendar, const QModelIndex &index) {
    if (!index.isValid())
        return {};
    // Six weeks from the week of the month's first day; a month starting on the week's first day starts
    // in the second row, so the month before always shows.
    const int row =
        index.row() - (calendar.horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1);
    const int column =
        index.column() - (calendar.verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1);
    if (row < 0 || row >= 6 || column < 0 || column >= 7)
        return {};
    const QDate first(calendar.yearShown(), calendar.monthShown(), 1);
    int lead = (first.dayOfWeek() - int(calendar.firstDayOfWeek()) + 7) % 7;
    if (lead == 0)
        lead = 7;
    const QDate date = first.addDays(7 * row + column - lead);
    // The cell says its day: a grid laid out otherwise names no date rather than a wrong one.
    return index.data(Qt::DisplayRole).toInt() == date.day() ? date : QDate();
}

QString calendarDayName(const QCalendarWidget &calendar, const QModelIndex &index) {
    const QDate date = calendarDayAt(calendar, index);
    return date.isValid() ? calendar.locale().toString(date, QStringLiteral("dddd d MMMM yyyy")) : QString();
}

} // namespace kelm::ui
