/*
 * Fills the widget with a single placeholder, laid out without margins so that it takes the whole
 * area.
 */
#include "services/open_source_licenses_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

OpenSourceLicensesView::OpenSourceLicensesView(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Open Source Licenses"), this));
}

} // namespace kelm
