// What the run detail's pane shows below the approval card being decided: the closing record, the
// checkpoint and next action, the run's links, the selected step or group, all outputs and the latest
// feedback. Built once and updated in place, so that a snapshot every few seconds keeps the owner's
// selection and focus.
#pragma once

#include "model/task_output.h"
#include "model/work_summary.h"
#include "work/run_detail_parts.h"
#include "work/run_detail_rules.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;

namespace kelm {

class AppModel;
class DisclosureSection;

class RunDetailPane : public QWidget {
public:
    RunDetailPane(AppModel *model, QWidget *parent);

    // Shows the run of `data` with `selectedStep` (a step or a group) and the history loaded so far.
    void showRun(const RunDetailData &data, const std::optional<QString> &selectedStep,
                 const QList<Activity> &history);

private:
    QPointer<AppModel> m_model;
    bool m_showInstructions = false;
    bool m_showAllOutputs = false;

    run_parts::ClosingRecord *m_closing = nullptr;
    QLabel *m_checkpointHeading = nullptr;
    QLabel *m_checkpoint = nullptr;
    QLabel *m_nextHeading = nullptr;
    QLabel *m_next = nullptr;
    run_parts::Remade<std::pair<QString, QList<TaskOutput>>> m_links;

    QWidget *m_stepSection = nullptr;
    QLabel *m_stepTitle = nullptr;
    run_parts::SymbolRow *m_stepState = nullptr;
    QLabel *m_stepOutcome = nullptr;
    run_parts::Remade<RunStep> m_stepOutputs;
    run_parts::Remade<RunStep> m_stepApproval; // the selected step's decided approval, read only
    run_parts::SymbolRow *m_approvalNeeded = nullptr;
    DisclosureSection *m_instructions = nullptr;
    QLabel *m_instructionsText = nullptr;

    QWidget *m_groupSection = nullptr;
    run_parts::SymbolRow *m_groupTitle = nullptr;
    run_parts::Remade<QList<RunStep>> m_groupOutputs;

    DisclosureSection *m_allOutputs = nullptr;
    run_parts::Remade<QList<RunStep>> m_allOutputsList;

    QWidget *m_latestFeedback = nullptr;
    QLabel *m_latestFeedbackText = nullptr;
};

} // namespace kelm
