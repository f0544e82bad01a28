#include "storage/storage_view.h"

namespace kelm {

StorageView::StorageView(TeamModel &team, bool onlyInactive, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Storage"), parent) {
    Q_UNUSED(team);
    Q_UNUSED(onlyInactive);
}

} // namespace kelm
