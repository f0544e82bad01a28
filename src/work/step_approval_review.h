// The card in which the owner sees one submission of a run step for approval and, when allowed, approves
// it or asks for changes.
#pragma once

#include "model/task_run.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class InlineError;

class StepApprovalReview : public QFrame {
    Q_OBJECT
public:
    StepApprovalReview(AppModel &model, RunStep step, bool canDecide, QWidget *parent = nullptr);

    // The heading for an approval status: "Approval required", "Approved", "Changes requested" or
    // "Previous submission".
    static QString heading(const QString &status);

    // Shows the step's approval as it is now, keeping the comment being typed and the last error.
    void setStep(RunStep step);
    const RunStep &step() const { return m_step; }
    bool canDecide() const { return m_canDecide; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QPlainTextEdit *commentEditor() const { return m_comment; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *requestChangesButton() const { return m_requestChanges; }

    // Sends "approve" or "request_changes" for the approval shown; refreshes the snapshot after success.
    void decide(const QString &decision);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void setSaving(bool saving);
    QCoro::Task<void> send(QString decision, StepApproval approval);

    QPointer<AppModel> m_model;
    RunStep m_step;
    bool m_canDecide = false;
    bool m_saving = false;
    std::optional<QString> m_error;

    QWidget *m_content = nullptr; // the rows that follow the record; rebuilt with it
    QWidget *m_controls = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPushButton *m_approve = nullptr;
    QPushButton *m_requestChanges = nullptr;
    InlineError *m_errorView = nullptr;
};

} // namespace kelm
