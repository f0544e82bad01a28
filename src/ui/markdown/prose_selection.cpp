/*
 * Climbs from the widget itself through its parents, looking only at direct children, so a
 * selection inside a sibling branch is not picked up.
 */
#include "ui/markdown/prose_selection.h"

#include <QWidget>

namespace kelm {

ProseSelection *ProseSelection::find(const QWidget *widget) {
    for (const QWidget *host = widget; host; host = host->parentWidget())
        if (auto *selection = host->findChild<ProseSelection *>(QString(), Qt::FindDirectChildrenOnly))
            return selection;
    return nullptr;
}

} // namespace kelm
