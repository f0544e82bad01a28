#include "releases/releases_view.h"

namespace kelm {

ReleasesView::ReleasesView(AppModel &model, QString projectID, QWidget *parent)
    : PlaceholderView(QStringLiteral("Releases"), parent) {
    Q_UNUSED(model);
    Q_UNUSED(projectID);
}

} // namespace kelm
