// The usage and delivery dashboard. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

namespace kelm {

class AppModel;

class UsageDashboardView : public PlaceholderView {
    Q_OBJECT
public:
    UsageDashboardView(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
