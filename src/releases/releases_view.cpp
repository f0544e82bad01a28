#include "releases/releases_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

ReleasesView::ReleasesView(AppModel &model, QString projectID, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(projectID);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Releases"), this));
}

} // namespace kelm
