// Starts several queued outline tasks in one new conversation. Not built yet: a placeholder sheet that says
// so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class AppModel;
class TeamModel;

class TaskBatchSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    TaskBatchSheet(AppModel &model, TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
