#include "integrations/connections_sheet.h"

namespace kelm {

ConnectionsSheet::ConnectionsSheet(AppModel &model, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Agent Connections"), parent) {
    Q_UNUSED(model);
}

} // namespace kelm
