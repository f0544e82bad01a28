#include "integrations/integrations_sheet.h"

namespace kelm {

IntegrationsSheet::IntegrationsSheet(TeamModel &team, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Integrations"), parent) {
    Q_UNUSED(team);
}

} // namespace kelm
