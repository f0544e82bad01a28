#include "work/work_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

WorkView::WorkView(AppModel &model, std::optional<Collection> collection, std::optional<Project> project,
                   bool compact, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(collection);
    Q_UNUSED(project);
    Q_UNUSED(compact);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Work"), this));
}

} // namespace kelm
