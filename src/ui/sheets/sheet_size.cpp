#include "ui/sheets/sheet_size.h"

#include <QWidget>

namespace kelm::ui {

void holdToSmallestWindow(QWidget &sheet) {
    sheet.setMaximumSize(sheet.maximumSize().boundedTo(kSmallestWindow));
}

void setSheetSize(QWidget &sheet, QSize size) {
    sheet.setFixedSize(size.boundedTo(kSmallestWindow));
}

} // namespace kelm::ui
