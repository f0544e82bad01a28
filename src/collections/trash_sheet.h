// Trashed entries and collections with their restore actions. Not built yet: a placeholder sheet that says
// so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class AppModel;

class TrashSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    TrashSheet(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
