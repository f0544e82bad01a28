/*
 * Puts the sheet's 24-pixel margin on an outer layout and gives the inner column widget none, so
 * the two margins do not add up.
 */
#include "storage/storage_sheet_column.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

namespace kelm {

StorageSheetColumn storageSheetColumn(QDialog &sheet) {
    auto *outer = new QVBoxLayout(&sheet);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *widget = new QWidget(&sheet);
    outer->addWidget(widget);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return {widget, layout};
}

} // namespace kelm
