#include "ui/sheets/sheet_scroll_area.h"

#include "ui/focus/scroll_focus.h"

#include <QScrollBar>

namespace kelm::ui {

SheetScrollArea::SheetScrollArea(QWidget *body, QWidget *parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setWidget(body);
    // A form's body: Tab stops on its fields, never on the area itself, which would read as a nameless pane.
    leaveFocusToControls(*this);
}

int SheetScrollArea::heightForWidth(int width) const {
    const QWidget *body = widget();
    if (!body)
        return 0;
    const int inner = width - 2 * frameWidth();
    const int height = body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height();
    return height + 2 * frameWidth();
}

QSize SheetScrollArea::sizeHint() const {
    const QWidget *body = widget();
    if (!body)
        return QScrollArea::sizeHint();
    const int width = body->sizeHint().width() + 2 * frameWidth();
    return {width, heightForWidth(width)};
}

// Small: the sheet gives the body what its other rows leave, and the body scrolls.
QSize SheetScrollArea::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), 4 * fontMetrics().height()};
}

} // namespace kelm::ui
