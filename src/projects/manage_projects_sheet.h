// Renames, groups, orders and deletes projects. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class AppModel;

class ManageProjectsSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    ManageProjectsSheet(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
