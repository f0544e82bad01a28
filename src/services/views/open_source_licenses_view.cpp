/*
 * Gives the placeholder view its title and adds nothing of its own.
 */
#include "services/views/open_source_licenses_view.h"

namespace kelm {

OpenSourceLicensesView::OpenSourceLicensesView(QWidget *parent)
    : PlaceholderView(QStringLiteral("Open Source Licenses"), parent) {}

} // namespace kelm
