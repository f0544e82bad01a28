// The scheduled tasks screen ("Loops"). Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

namespace kelm {

class AppModel;

class MaintenanceView : public PlaceholderView {
    Q_OBJECT
public:
    MaintenanceView(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
