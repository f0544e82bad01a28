#include "work/work_view.h"

namespace kelm {

WorkView::WorkView(AppModel &model, std::optional<Collection> collection, std::optional<Project> project,
                   bool compact, QWidget *parent)
    : PlaceholderView(QStringLiteral("Work"), parent) {
    Q_UNUSED(model);
    Q_UNUSED(collection);
    Q_UNUSED(project);
    Q_UNUSED(compact);
}

} // namespace kelm
