// The Work screen: task runs of a collection, a project or every project. Not built yet: a placeholder that
// says so.
#pragma once

#include "ui/placeholder_view.h"
#include "model/project.h"

#include <optional>

namespace kelm {

class AppModel;

class WorkView : public PlaceholderView {
    Q_OBJECT
public:
    WorkView(AppModel &model, std::optional<Collection> collection, std::optional<Project> project,
             bool compact, QWidget *parent = nullptr);
};

} // namespace kelm
