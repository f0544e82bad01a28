#include "work/task_batch_sheet.h"

namespace kelm {

TaskBatchSheet::TaskBatchSheet(AppModel &model, TeamModel &team, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Start tasks together"), parent) {
    Q_UNUSED(model);
    Q_UNUSED(team);
}

} // namespace kelm
