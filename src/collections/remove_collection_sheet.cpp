#include "collections/remove_collection_sheet.h"

namespace kelm {

RemoveCollectionSheet::RemoveCollectionSheet(AppModel &model, Collection collection, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Remove collection"), parent) {
    Q_UNUSED(model);
    Q_UNUSED(collection);
}

} // namespace kelm
