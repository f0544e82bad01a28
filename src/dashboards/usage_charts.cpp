/*
 * Builds two dashboard sections as widgets: daily tokens as stacked bars, and completed tasks as
 * single bars. Each starts from a shared titled frame, then the period's summary decides between a
 * text notice and a chart. For a chart, the daily figures fill the bar sets while the tallest bar
 * is tracked, series and axes go into the chart, and that peak sets the vertical scale. Both lay
 * out their days the same way, so a bar's horizontal position is its index in the daily list.
 */
#include "dashboards/usage_charts.h"

#include "ui/text/ui_style.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

namespace kelm::usage_charts {

namespace {

// Gives back the frame as its result and the frame's layout through the reference, so the caller
// can add its content below the heading. The widget owns the layout.
QWidget *section(const QString &title, QWidget *parent, QVBoxLayout *&layout) {
    auto *widget = new QWidget(parent);
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, widget);
    heading->setFont(ui::font(ui::TextStyle::Headline, heading->font()));
    layout->addWidget(heading);
    return widget;
}

// Only the days at the stride get a label; the bars keep one category each.
QCategoryAxis *dayAxis(const UsageDashboard &dashboard) {
    // Bar i is centred on x = i and its slot spans half a unit to each side. Seven days therefore
    // cover -0.5 to 6.5, and the range set below runs from -0.75 to 6.75.
    auto *axis = new QCategoryAxis;
    axis->setObjectName(QStringLiteral("dayAxis"));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    axis->setLineVisible(false);
    axis->setTruncateLabels(false);
    // Labels land on indexes 0, stride, twice the stride and so on: a stride of 7 over 30 days
    // would mark 0, 7, 14, 21 and 28. The stride must be positive, or the loop would not advance.
    const qint64 stride = usage_format::dayLabelStride(dashboard.days);
    for (qsizetype i = 0; i < dashboard.daily.size(); i += stride)
        axis->append(usage_format::dayLabel(dashboard.daily.at(i).date), double(i));
    // A quarter of a day at each end stands in for the plot's inset.
    axis->setRange(-0.75, double(dashboard.daily.size()) - 0.25);
    // Only the point size comes from the caption style; the rest of the axis font stays as it was.
    QFont font = axis->labelsFont();
    font.setPointSizeF(ui::font(ui::TextStyle::Caption).pointSizeF());
    axis->setLabelsFont(font);
    return axis;
}

// A chart is read, not operated: nothing in it answers keys, so it takes no Tab stop, and a screen reader
// meets it as a chart named by its section's title.
QChartView *chartView(QChart *chart, const QString &title, int height, QWidget *parent) {
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The view takes ownership of the chart, which already owns the series and axes added to it,
    // so they all go when the parent widget does.
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(height);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own with its own focus policy, so setting the view's alone
    // would not cover it.
    view->viewport()->setFocusPolicy(Qt::NoFocus);
    view->setAccessibleName(title);
    return view;
}

} // namespace

QWidget *tokensSection(const UsageDashboard &dashboard, bool childSessions, QWidget *parent) {
    QVBoxLayout *layout = nullptr;
    QWidget *widget = section(QStringLiteral("Observed tokens by day"), parent, layout);
    widget->setObjectName(QStringLiteral("tokensChart"));
    const UsageCounters &period = childSessions ? dashboard.summary.child : dashboard.summary.root;
    // The test is on observations, not on tokens: a period that was observed but used no tokens
    // still gets a chart, with the fallback top of 1 for its scale.
    if (period.observations == 0) {
        QLabel *empty =
            ui::styledLabel(QStringLiteral("No usage recorded for these sessions in this period. New agent "
                                           "work will appear here as usage is reported."),
                            ui::TextStyle::Body, widget, true);
        empty->setObjectName(QStringLiteral("tokensEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(180);
        layout->addWidget(empty);
    } else {
        auto *input = new QBarSet(QStringLiteral("Input"));
        auto *output = new QBarSet(QStringLiteral("Output"));
        input->setColor(widget->palette().color(QPalette::Highlight));
        input->setBorderColor(Qt::transparent);
        output->setColor(ui::attentionColor());
        output->setBorderColor(Qt::transparent);
        double highest = 0;
        for (const UsageDay &day : dashboard.daily) {
            // This has to pick the same group as the period check above, or the notice and the
            // bars would speak of different sessions.
            const UsageCounters &counters = childSessions ? day.child : day.root;
            input->append(double(counters.inputTokens));
            output->append(double(counters.outputTokens));
            // Input and output are stacked, so the scale needs their sum for a day, not the larger
            // of the two: 300 in and 200 out need room for 500.
            highest = qMax(highest, double(counters.inputTokens) + double(counters.outputTokens));
        }
        auto *series = new QStackedBarSeries;
        series->append(input);
        series->append(output);
        series->setBarWidth(0.7);
        auto *chart = new QChart;
        chart->addSeries(series);
        QCategoryAxis *xAxis = dayAxis(dashboard);
        chart->addAxis(xAxis, Qt::AlignBottom);
        // An axis can be attached only once both it and the series belong to the chart, hence the
        // order: add the series, add the axis, attach.
        series->attachAxis(xAxis);
        auto *yAxis = new QValueAxis;
        yAxis->setObjectName(QStringLiteral("tokensAxis"));
        yAxis->setLabelFormat(QStringLiteral("%.0f"));
        chart->addAxis(yAxis, Qt::AlignLeft);
        series->attachAxis(yAxis);
        // Set from the figures once attached: nice numbers over an empty range (no days, or days without
        // tokens) come out as NaN, which the chart refuses with a warning each time it lays out.
        yAxis->setRange(0, highest > 0 ? highest : 1);
        yAxis->applyNiceNumbers();
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->legend()->setVisible(true);
        QChartView *view = chartView(chart, QStringLiteral("Observed tokens by day"), 205, widget);
        view->setObjectName(QStringLiteral("tokensChartView"));
        layout->addWidget(view);
    }
    // Added after both branches, so the note also stands under the empty notice.
    layout->addWidget(
        ui::styledLabel(QStringLiteral("Main and child sessions are shown separately to avoid double "
                                       "counting. Cached input and reasoning output are already included."),
                        ui::TextStyle::Caption, widget, true));
    return widget;
}

QWidget *completedSection(const UsageDashboard &dashboard, QWidget *parent) {
    QVBoxLayout *layout = nullptr;
    QWidget *widget = section(QStringLiteral("Completed work by day"), parent, layout);
    widget->setObjectName(QStringLiteral("completedChart"));
    // The summary's count decides here, not the daily figures, and the section returns early with
    // the notice alone.
    if (dashboard.summary.completed == 0) {
        QLabel *empty = ui::styledLabel(QStringLiteral("No tasks completed in this period."),
                                        ui::TextStyle::Body, widget, true);
        empty->setObjectName(QStringLiteral("completedEmpty"));
        layout->addWidget(empty);
        return widget;
    }
    auto *set = new QBarSet(QStringLiteral("Completed tasks"));
    set->setColor(QColor(52, 199, 89));
    set->setBorderColor(Qt::transparent);
    qint64 maximum = 0;
    for (const UsageDay &day : dashboard.daily) {
        set->append(double(day.completed));
        // Each day has a single bar, so the largest daily count is the peak. It stays 0 when there
        // are no days.
        maximum = qMax(maximum, day.completed);
    }
    auto *series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    auto *chart = new QChart;
    chart->addSeries(series);
    QCategoryAxis *xAxis = dayAxis(dashboard);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    // Whole steps from zero: a fractional mark would read as a fractional task.
    const usage_format::CountTicks ticks = usage_format::countTicks(maximum);
    auto *yAxis = new QValueAxis;
    yAxis->setObjectName(QStringLiteral("completedAxis"));
    yAxis->setRange(0, double(ticks.top));
    // Dynamic ticks sit at the anchor plus multiples of the interval instead of dividing the range
    // into a fixed number of parts. With a step of 2 and a top of 6, the marks are 0, 2, 4 and 6.
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(double(ticks.step));
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setMinorTickCount(0);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    // With one bar set, a legend would only repeat what the section's heading says.
    chart->legend()->setVisible(false);
    QChartView *view = chartView(chart, QStringLiteral("Completed work by day"), 110, widget);
    view->setObjectName(QStringLiteral("completedChartView"));
    layout->addWidget(view);
    return widget;
}

} // namespace kelm::usage_charts
