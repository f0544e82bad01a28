#include "projects/manage_projects_sheet.h"

namespace kelm {

ManageProjectsSheet::ManageProjectsSheet(AppModel &model, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Manage projects"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
