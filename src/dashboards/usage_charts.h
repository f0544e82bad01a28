// The usage dashboard's two bar charts by day: observed tokens of one stream (input under output) and
// completed tasks, each with the day labels of the period's stride.
#pragma once

#include "model/usage_dashboard.h"

#include <QWidget>

namespace kelm {

namespace usage_charts {

// "Observed tokens by day", or its empty text when the stream recorded nothing in the period.
QWidget *tokensSection(const UsageDashboard &dashboard, bool childSessions, QWidget *parent = nullptr);
// "Completed work by day", or its empty text when nothing was completed.
QWidget *completedSection(const UsageDashboard &dashboard, QWidget *parent = nullptr);

} // namespace usage_charts

} // namespace kelm
