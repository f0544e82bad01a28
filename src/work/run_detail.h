// The sheet in which the owner follows one task run: its steps by group, the selected step's outcome,
// outputs, approval and instructions, the agent's summary and question, links, the latest feedback and
// the run's history, and the controls to give feedback or close the task.
//
// It reads the run from the snapshot's work part. While that part is a summary the full steps come from
// "system.workDetail", decoded off the main thread, and are used only while they belong to the run's
// current revision. Each change of the revision starts a new generation that loads the details and the
// first history page side by side; replies of an older generation, or after the sheet closed, are dropped.
#pragma once

#include "model/task_closure.h"
#include "model/work_detail.h"
#include "model/work_summary.h"
#include "work/run_detail_rules.h"
#include "work/task_closure_sheet.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelm {

class AppModel;
class DisclosureSection;
class InlineError;
class RunDetailPane;
class StepApprovalReview;

class RunDetail : public QDialog {
    Q_OBJECT
public:
    RunDetail(AppModel &model, QString runID, std::optional<QString> initialStepID,
              QWidget *parent = nullptr);
    ~RunDetail() override;

    const QString &runID() const { return m_runID; }
    const std::optional<QString> &initialStepID() const { return m_initialStepID; }

    // What the sheet shows now, derived from the snapshot and what it loaded.
    RunDetailData data() const;
    bool detailsReady() const { return data().detailsReady; }
    const std::optional<QList<RunStep>> &detailedSteps() const { return m_detailedSteps; }
    const std::optional<qint64> &detailRevision() const { return m_detailRevision; }
    const std::optional<QString> &selectedStep() const { return m_selectedStep; }
    void selectStep(const QString &id);
    std::optional<QString> error() const { return m_error; }
    const QList<Activity> &history() const { return m_history; }
    const std::optional<qint64> &nextBeforeId() const { return m_nextBeforeId; }
    bool loadingHistory() const { return m_loadingHistory; }
    bool saving() const { return m_saving; }
    int generation() const { return m_generation; }

    // The texts of the detail pane and of the step list, top to bottom, for tests and accessibility.
    QStringList paneTexts() const;
    QStringList stepListTexts() const;
    StepApprovalReview *decidingCard() const { return m_decidingCard; }
    QPlainTextEdit *feedbackEditor() const { return m_feedback; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *markCompletedButton() const { return m_markCompleted; }
    QPushButton *cancelTaskButton() const { return m_cancelTask; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *loadOlderButton() const { return m_loadOlder; }
    DisclosureSection *historySection() const { return m_historySection; }
    TaskClosureSheet *closureSheet() const { return m_closureSheet; }
    QLabel *hintLabel() const { return m_hint; }

    // Loads the full steps when the work part is a summary; a no-op otherwise.
    void loadDetails();
    // Loads the newest history page (replacing the list) or the page before the cursor (appending).
    void loadHistory(bool older);
    // Sends the feedback typed.
    void sendFeedback();
    // Opens the closing sheet for the run as shown.
    void openClosure(TaskClosureOutcome outcome);

private:
    void snapshotChanged();
    void startGeneration();
    QCoro::Task<void> runLoadDetails(int generation);
    QCoro::Task<void> runLoadHistory(int generation, bool older);
    QCoro::Task<void> runSendFeedback(QString text);
    bool cancelled(int generation) const { return generation != m_generation; }

    void buildBody();
    void updateAll();
    void updateHeader(const RunDetailData &data);
    void showReleaseLinks(const TaskRun &run);
    void updateStepList(const RunDetailData &data);
    void updatePane(const RunDetailData &data);
    void updateHistory();
    void updateFeedback(const RunDetailData &data);
    void updateSend();

    QPointer<AppModel> m_model;
    QString m_runID;
    std::optional<QString> m_initialStepID;

    std::optional<QString> m_selectedStep;
    bool m_selectionMade = false;
    std::optional<QList<RunStep>> m_detailedSteps;
    std::optional<qint64> m_detailRevision;
    std::optional<QString> m_error;
    bool m_saving = false;
    QList<Activity> m_history;
    QList<qint64> m_shownHistory; // the events drawn, in order
    std::optional<qint64> m_nextBeforeId;
    bool m_loadingHistory = false;
    QUuid m_historyRequestID = QUuid::createUuid();
    bool m_showHistory = false;
    std::optional<TaskClosureRequest> m_closure;

    // The run's revision the current generation loads for; a change starts the next generation.
    std::optional<std::optional<qint64>> m_generationRevision;
    int m_generation = 0;

    QWidget *m_missing = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_status = nullptr;
    QListWidget *m_stepList = nullptr;
    QLabel *m_noSteps = nullptr; // the list's line while the run has no steps
    QScrollArea *m_scroll = nullptr;
    QWidget *m_pane = nullptr;
    QVBoxLayout *m_paneLayout = nullptr;
    QWidget *m_loadingBox = nullptr;
    QPushButton *m_retry = nullptr;
    RunDetailPane *m_dynamic = nullptr; // what follows the approval card
    StepApprovalReview *m_decidingCard = nullptr;
    DisclosureSection *m_historySection = nullptr;
    QWidget *m_historyContent = nullptr;
    QProgressBar *m_historySpinner = nullptr;
    QPushButton *m_loadOlder = nullptr;
    QWidget *m_closingRow = nullptr;
    QPushButton *m_markCompleted = nullptr;
    QPushButton *m_cancelTask = nullptr;
    QPlainTextEdit *m_feedback = nullptr;
    InlineError *m_errorView = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_send = nullptr;
    QPointer<TaskClosureSheet> m_closureSheet;
};

} // namespace kelm
