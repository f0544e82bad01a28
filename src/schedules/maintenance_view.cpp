#include "schedules/maintenance_view.h"

namespace kelm {

MaintenanceView::MaintenanceView(AppModel &model, QWidget *parent)
    : PlaceholderView(QStringLiteral("Loops"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
