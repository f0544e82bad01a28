#include "work/run_detail.h"

namespace kelm {

RunDetail::RunDetail(QString runID, std::optional<QString> initialStepID, QWidget *parent)
    : PlaceholderSheet(QStringLiteral("Task details"), parent)
    , m_runID(std::move(runID))
    , m_initialStepID(std::move(initialStepID)) {
    setObjectName(QStringLiteral("runDetail"));
}

} // namespace kelm
