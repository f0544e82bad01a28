#include "ui/sheets/sheet_owner.h"

#include <QApplication>
#include <QWidget>

namespace kelm::ui {

namespace {

// Whether `sheet` stands over `window`, directly or over another sheet of it.
bool standsOver(const QWidget *sheet, const QWidget *window) {
    for (const QWidget *at = sheet->parentWidget(); at; at = at->parentWidget()) {
        if (at->window() == window)
            return true;
    }
    return false;
}

} // namespace

QWidget *sheetOwner(QWidget *window) {
    if (!window)
        return nullptr;
    QWidget *top = window->window();
    // The modal widget Qt knows last is the one on top; only a shown one counts (one closing is still
    // listed until it has gone).
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != top && modal->isVisible() && modal->windowModality() != Qt::NonModal &&
        standsOver(modal, top))
        return modal;
    return window;
}

} // namespace kelm::ui
