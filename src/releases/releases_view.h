// The releases of one project. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

#include <QString>

namespace kelm {

class AppModel;

class ReleasesView : public PlaceholderView {
    Q_OBJECT
public:
    ReleasesView(AppModel &model, QString projectID, QWidget *parent = nullptr);
};

} // namespace kelm
