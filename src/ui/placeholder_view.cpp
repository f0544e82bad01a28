/*
 * Fills a plain widget with the shared not-yet-built state and adds no margins of its own.
 */
#include "ui/placeholder_view.h"

#include "ui/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

PlaceholderView::PlaceholderView(const QString &screen, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(screen, this));
}

} // namespace kelm
