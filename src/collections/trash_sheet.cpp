#include "collections/trash_sheet.h"

namespace kelm {

TrashSheet::TrashSheet(AppModel &model, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Trash"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
