#include "dashboards/usage_dashboard_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

UsageDashboardView::UsageDashboardView(AppModel &model, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Usage"), this));
}

} // namespace kelm
