// A run's detail sheet and the value that names the run to open. Not built yet: the sheet says so.
#pragma once

#include "ui/placeholder_sheet.h"

#include <QString>

#include <optional>

namespace kelm {

// Identified by the run alone: the same run keeps the same sheet.
struct WorkDetailSelection {
    QString runID;
    std::optional<QString> stepID; // the step to show first; none for the run's own choice

    const QString &id() const { return runID; }
};

class RunDetail : public PlaceholderSheet {
    Q_OBJECT
public:
    RunDetail(QString runID, std::optional<QString> initialStepID, QWidget *parent = nullptr);

    const QString &runID() const { return m_runID; }
    const std::optional<QString> &initialStepID() const { return m_initialStepID; }

private:
    QString m_runID;
    std::optional<QString> m_initialStepID;
};

} // namespace kelm
