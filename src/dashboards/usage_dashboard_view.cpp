#include "dashboards/usage_dashboard_view.h"

namespace kelm {

UsageDashboardView::UsageDashboardView(AppModel &model, QWidget *parent)
    : PlaceholderView(QStringLiteral("Usage"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
