// Worktree storage: archive, restore, keep and clean up. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class TeamModel;

class StorageView : public PlaceholderSheet {
    Q_OBJECT
public:
    StorageView(TeamModel &team, bool onlyInactive, QWidget *parent = nullptr);
};

} // namespace kelm
