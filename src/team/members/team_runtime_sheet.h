// Finds and checks the Codex installation. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class TeamModel;

class TeamRuntimeSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    TeamRuntimeSheet(TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
