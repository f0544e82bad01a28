// Removes one collection, moving or trashing its entries. Not built yet: a placeholder sheet that says so.
#pragma once

#include "model/project.h"
#include "ui/placeholder_sheet.h"

namespace kelm {

class AppModel;

class RemoveCollectionSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    RemoveCollectionSheet(AppModel &model, Collection collection, QWidget *parent = nullptr);
};

} // namespace kelm
