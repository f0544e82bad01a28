// Pairs the phone companion. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class TeamModel;

class CompanionSetup : public PlaceholderSheet {
    Q_OBJECT
public:
    CompanionSetup(TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
