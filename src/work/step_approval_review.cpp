/*
 * Shows one submission of a run step and sends the decision made on it to the core. The
 * constructor and setStep store the step and go through rebuild, which replaces the record's rows
 * while the comment field, the buttons and the error view live on. A click runs decide, which
 * marks the card busy and detaches send; send calls the core and then waits for the model's
 * refresh. The card does not change the approval itself: a new status reaches it only through
 * setStep.
 */
#include "work/step_approval_review.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/discard_widget.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/tinted_box.h"
#include "work/task_outputs.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// An empty comment is sent as an empty string, so the "comment" key is present either way.
QJsonObject decisionParams(const StepApproval &approval, const QString &decision, const QString &comment) {
    QJsonObject params;
    params.insert(QStringLiteral("runId"), approval.runId);
    params.insert(QStringLiteral("approvalId"), approval.id);
    params.insert(QStringLiteral("decision"), decision);
    params.insert(QStringLiteral("comment"), comment);
    return params;
}

QLabel *plainLabel(const QString &text, QWidget *parent, bool selectable = false) {
    auto *label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and submitted text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QString StepApprovalReview::heading(const QString &status) {
    if (status == QLatin1String("pending"))
        return QStringLiteral("Approval required");
    if (status == QLatin1String("approved"))
        return QStringLiteral("Approved");
    if (status == QLatin1String("changes_requested"))
        return QStringLiteral("Changes requested");
    // Any status other than the three above ends here, an unknown word included.
    return QStringLiteral("Previous submission");
}

StepApprovalReview::StepApprovalReview(AppModel &model, RunStep step, bool canDecide, QWidget *parent)
    : QFrame(parent)
    , m_model(&model)
    , m_step(std::move(step))
    , m_canDecide(canDecide) {
    setObjectName(QStringLiteral("stepApprovalReview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    // The controls outlive each rebuild of the record so that the comment stays as typed.
    m_controls = new QWidget(this);
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_comment = new QPlainTextEdit(m_controls);
    m_comment->setPlaceholderText(QStringLiteral("Optional comment"));
    m_comment->setAccessibleName(QStringLiteral("Optional comment"));
    // Kept as a draft under this name: a comment comes back to the approval it was typed for.
    m_comment->setObjectName(QStringLiteral("approvalComment ") +
                             (m_step.approval ? m_step.approval->id : QString()));
    // Tab leaves the field: a tab character is never part of a review comment.
    m_comment->setTabChangesFocus(true);
    // The field grows between two and five lines of its own font: a line spacing of 16 gives 44 to
    // 92 pixels.
    const int line = m_comment->fontMetrics().lineSpacing();
    m_comment->setMinimumHeight(2 * line + 12);
    m_comment->setMaximumHeight(5 * line + 12);
    controls->addWidget(m_comment);
    auto *explanation = plainLabel(
        QStringLiteral("Approve this submitted result, or request a revision. Changes require a new review."),
        m_controls);
    explanation->setFont(ui::font(ui::TextStyle::Caption));
    ui::makeSecondary(explanation);
    controls->addWidget(explanation);
    auto *row = new QHBoxLayout;
    m_requestChanges = new QPushButton(QStringLiteral("Request changes"), m_controls);
    m_requestChanges->setFlat(true);
    m_approve = new QPushButton(QStringLiteral("Approve"), m_controls);
    row->addWidget(m_requestChanges);
    row->addStretch(1);
    row->addWidget(m_approve);
    controls->addLayout(row);
    connect(m_requestChanges, &QPushButton::clicked, this,
            [this] { decide(QStringLiteral("request_changes")); });
    connect(m_approve, &QPushButton::clicked, this, [this] { decide(QStringLiteral("approve")); });

    m_errorView = new InlineError(this);
    // Comes last, because rebuild moves m_controls and m_errorView within the layout and needs
    // both to exist.
    rebuild();
}

// m_saving and m_error are left alone, so a step that arrives while a decision is on its way does
// not end the busy state.
void StepApprovalReview::setStep(RunStep step) {
    m_step = std::move(step);
    rebuild();
}

void StepApprovalReview::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // removeWidget takes the widgets out of the layout without deleting them. They are added again
    // at the end, which keeps them below the new rows.
    layout->removeWidget(m_controls);
    layout->removeWidget(m_errorView);
    ui::discard(m_content);
    // Cleared before the early return below, so that no pointer to the discarded rows is left when
    // the step has no approval.
    m_content = nullptr;
    if (!m_step.approval) {
        m_controls->hide();
        // Only the view is emptied. m_error stays, and a later step with an approval shows it
        // again.
        m_errorView->setText(std::nullopt);
        hide();
        return;
    }
    show();
    const StepApproval &approval = *m_step.approval;
    m_content = new QWidget(this);
    auto *rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto *title = new QLabel(heading(approval.status), m_content);
    title->setObjectName(QStringLiteral("approvalHeading"));
    title->setFont(ui::font(ui::TextStyle::Headline));
    rows->addWidget(title);
    auto *stepTitle = plainLabel(m_step.title, m_content);
    QFont medium = stepTitle->font();
    medium.setWeight(QFont::Medium);
    stepTitle->setFont(medium);
    rows->addWidget(stepTitle);
    auto *submitted = plainLabel(joinedParts({QStringLiteral("Submitted by ") + approval.submittedBy,
                                              dateLabel(approval.submittedAt)}),
                                 m_content);
    submitted->setFont(ui::font(ui::TextStyle::Caption));
    ui::makeSecondary(submitted);
    rows->addWidget(submitted);
    if (approval.completion == QLatin1String("skipped"))
        rows->addWidget(new QLabel(QStringLiteral("Request to skip this step"), m_content));
    if (!approval.summary.isEmpty())
        rows->addWidget(plainLabel(approval.summary, m_content, true));

    // What was submitted for review, not what the step holds now.
    RunStep submittedStep = m_step;
    // Set on the copy, so m_step keeps its own outputs.
    submittedStep.outputs = approval.outputs;
    const QList<RunStep> submittedSteps{submittedStep};
    auto *outputs = new StepOutputs(submittedSteps, false, m_content);
    outputs->setObjectName(QStringLiteral("approvalOutputs"));
    rows->addWidget(outputs);
    if (m_model)
        rows->addWidget(
            new TaskLinks(*m_model, approval.sessionUrl, TaskOutput::make(submittedSteps), false, m_content));
    // The reviewer's comment appears only together with who decided and when; a record lacking
    // either shows none of the three.
    if (approval.decidedBy && approval.decidedAt) {
        auto *decided =
            plainLabel(joinedParts({*approval.decidedBy, dateLabel(*approval.decidedAt)}), m_content);
        decided->setFont(ui::font(ui::TextStyle::Caption));
        ui::makeSecondary(decided);
        rows->addWidget(decided);
        if (!approval.comment.isEmpty())
            rows->addWidget(plainLabel(approval.comment, m_content, true));
    }
    layout->addWidget(m_content);
    layout->addWidget(m_controls);
    layout->addWidget(m_errorView);
    // The controls need both the permission given at construction and a pending status; an
    // approved record is read-only even when m_canDecide is true.
    m_controls->setVisible(m_canDecide && approval.status == QLatin1String("pending"));
    m_errorView->setText(m_error);
    // Applies the current state again, now that the rows are new widgets.
    setSaving(m_saving);
}

void StepApprovalReview::setSaving(bool saving) {
    m_saving = saving;
    // The decision waits for the core with the keyboard on the button that made it.
    ui::setBusy(*this, saving, QStringLiteral("Sending the decision\u2026"));
}

void StepApprovalReview::decide(const QString &decision) {
    // A second click during a request sends nothing.
    if (m_saving || !m_step.approval || !m_canDecide)
        return;
    setSaving(true);
    // The approval goes by value, so a setStep during the call cannot change which submission is
    // decided.
    detach(send(decision, *m_step.approval), "An approval decision");
}

QCoro::Task<void> StepApprovalReview::send(QString decision, StepApproval approval) {
    const QPointer<StepApprovalReview> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    // Read before the first wait, so the text sent is the one that stood there when the button was
    // pressed.
    const QJsonObject params = decisionParams(approval, decision, m_comment->toPlainText());
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("task.decideApproval"), params);
        const QByteArray reply = co_await std::move(call);
        // A call that returns without throwing counts as success; what the decision changed is
        // read by the refresh below.
        Q_UNUSED(reply);
    } catch (const std::exception &error) {
        // The card may have been destroyed during the wait, so members are reached only through
        // the guarded pointer.
        if (self) {
            self->m_error = failureText(error);
            self->m_errorView->setText(self->m_error);
            self->setSaving(false);
        }
        co_return;
    }
    if (!model)
        co_return;
    // The card stays busy until the refresh is done, so the buttons do not come back to life over
    // the old pending record. An earlier error also stays visible until then.
    co_await model->refresh();
    if (!self)
        co_return;
    m_error.reset();
    m_errorView->setText(m_error);
    setSaving(false);
}

void StepApprovalReview::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    // The colour is read from the palette on each paint, so the tint follows a palette change.
    ui::paintTintedBox(*this, palette().color(QPalette::WindowText), 0.05, 8);
}

} // namespace kelm
