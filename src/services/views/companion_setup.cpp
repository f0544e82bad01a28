#include "services/views/companion_setup.h"

namespace kelm {

CompanionSetup::CompanionSetup(TeamModel &team, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("iPhone Companion"), parent) {
    Q_UNUSED(team);
}

} // namespace kelm
