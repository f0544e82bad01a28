// The frame the storage sheets share: one column inside the sheet's margins, held by a widget of its own so
// that busy work disables everything in it at once.
#pragma once

class QDialog;
class QVBoxLayout;
class QWidget;

namespace kelm {

struct StorageSheetColumn {
    QWidget *widget = nullptr;
    QVBoxLayout *layout = nullptr;
};

StorageSheetColumn storageSheetColumn(QDialog &sheet);

} // namespace kelm
