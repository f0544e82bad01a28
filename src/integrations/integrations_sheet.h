// Integration connections that members may use. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class TeamModel;

class IntegrationsSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    IntegrationsSheet(TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
