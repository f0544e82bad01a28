#include "team/members/team_runtime_sheet.h"

namespace kelm {

TeamRuntimeSheet::TeamRuntimeSheet(TeamModel &team, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Codex Setup"), parent) {
    Q_UNUSED(team);
}

} // namespace kelm
