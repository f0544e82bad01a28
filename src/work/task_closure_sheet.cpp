/*
 * Asks the owner to confirm the end of a task run and sends the answer to the core as a task.close
 * call. The constructor builds the widgets from the request; from then on update() derives what
 * they show from the note, m_saving and m_error. save() marks the sheet as saving and starts
 * sendClose() as a detached task, which makes the call, refreshes the model, and then either shows
 * the failure or accepts the dialog. While m_saving is set, reject() and closeEvent() keep the
 * owner from dismissing the sheet.
 */
#include "work/task_closure_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject closeParams(const TaskClosureRequest &request, const QString &note) {
    QJsonObject params;
    params.insert(QStringLiteral("runId"), request.run.id);
    // The revision is the one in the request the sheet was built with, and nothing here renews it.
    // A second try from the same sheet sends the same number, even if the refresh in sendClose()
    // has brought a newer run into the model.
    params.insert(QStringLiteral("expectedRevision"), request.run.revision);
    params.insert(QStringLiteral("outcome"), closureTexts(request.outcome).rawValue);
    params.insert(QStringLiteral("note"), note);
    return params;
}

} // namespace

TaskClosureSheet::TaskClosureSheet(AppModel &model, TaskClosureRequest request, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_request(std::move(request))
    , m_note(new QPlainTextEdit(this))
    , m_limit(new QLabel(QStringLiteral("Keep the note under 2,000 characters."), this))
    , m_errorView(new InlineError(this))
    , m_keepOpen(new QPushButton(QStringLiteral("Keep open"), this))
    , m_confirm(new QPushButton(this))
    , m_progress(new QProgressBar(this)) {
    // Read from m_request, because the parameter was moved from in the initialiser list.
    const TaskClosureTexts &texts = closureTexts(m_request.outcome);
    setObjectName(QStringLiteral("taskClosureSheet"));
    setWindowTitle(texts.title);
    // The outcome is part of the draft key, so a run with id r1 has r1/completed and r1/cancelled,
    // and a note for one is told apart from a note for the other.
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("task closure"),
                                                   m_request.run.id + QLatin1Char('/') +
                                                       (m_request.outcome == TaskClosureOutcome::completed
                                                            ? QStringLiteral("completed")
                                                            : QStringLiteral("cancelled"))));
    setFixedWidth(500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *title = ui::plainLabel(texts.title, this);
    title->setFont(ui::font(ui::TextStyle::Title2));
    ui::holdToLines(title);
    layout->addWidget(title);
    auto *runTitle = ui::plainLabel(m_request.run.title, this);
    runTitle->setFont(ui::font(ui::TextStyle::Headline));
    ui::holdToLines(runTitle);
    runTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(runTitle);
    layout->addWidget(ui::plainLabel(texts.explanation, this));
    auto *claim =
        ui::plainLabel(QStringLiteral("The agent\u2019s claim will be released. This action is recorded with "
                                      "your name and the time."),
                       this);
    claim->setFont(ui::font(ui::TextStyle::Callout));
    ui::makeSecondary(claim);
    layout->addWidget(claim);
    auto *external =
        ui::plainLabel(QStringLiteral("An external agent session may continue running, but further "
                                      "progress updates will be rejected."),
                       this);
    external->setFont(ui::font(ui::TextStyle::Caption));
    ui::makeSecondary(external);
    layout->addWidget(external);
    auto *noteLabel = ui::plainLabel(texts.noteLabel, this);
    noteLabel->setFont(ui::font(ui::TextStyle::Headline));
    layout->addWidget(noteLabel);
    m_note->setFixedHeight(90);
    m_note->setAccessibleName(texts.noteAccessibleName);
    // Tab leaves the note for the next control instead of typing a tab character into it.
    m_note->setTabChangesFocus(true);
    layout->addWidget(m_note);
    m_limit->setFont(ui::font(ui::TextStyle::Caption));
    QPalette red = m_limit->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_limit->setPalette(red);
    layout->addWidget(m_limit);
    layout->addWidget(m_errorView);

    auto *row = new QHBoxLayout;
    row->addWidget(m_keepOpen);
    row->addStretch(1);
    // An empty range makes Qt draw a moving bar without a percentage, as the call reports no
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(60);
    m_progress->setTextVisible(false);
    row->addWidget(m_progress);
    m_confirm->setText(texts.confirm);
    if (texts.destructive)
        m_confirm->setProperty("destructive", true);
    row->addWidget(m_confirm);
    layout->addLayout(row);

    connect(m_keepOpen, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &TaskClosureSheet::save);
    connect(m_note, &QPlainTextEdit::textChanged, this, &TaskClosureSheet::update);
    // Closing cannot be undone: only Return on the confirm button itself closes the task.
    ui::focusReturn(*this);
    update();
}

// The limit itself is still allowed: only a count above kClosureNoteLimit blocks the close. The
// text is counted as typed, with leading and trailing spaces.
bool TaskClosureSheet::noteTooLong() const {
    return graphemeCount(m_note->toPlainText()) > kClosureNoteLimit;
}

// Hides QWidget::update(), so a call to update() in this class sets the state of the widgets and
// does not just ask for a repaint. Call it after each change to m_saving or m_error; the note
// calls it through textChanged.
void TaskClosureSheet::update() {
    const bool tooLong = noteTooLong();
    m_limit->setVisible(tooLong);
    // The sheet waits for the close with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Closing the task\u2026"));
    // The button stays enabled while saving because Qt moves the focus away from a widget that
    // gets disabled. A second press then ends at the m_saving test in save().
    m_confirm->setEnabled(m_saving || !tooLong);
    m_progress->setVisible(m_saving);
    m_errorView->setText(m_error);
    // A run title or an error of many lines makes the sheet as tall as they need at its own width.
    ui::fitHeightToWidth(*this);
}

// m_saving is set before the task starts, so a repeated click cannot send the close twice. The
// note is read here, once; what is sent does not follow later edits.
void TaskClosureSheet::save() {
    if (m_saving || noteTooLong())
        return;
    m_saving = true;
    m_error.reset();
    update();
    detach(sendClose(closeParams(m_request, m_note->toPlainText())), "Closing a task");
}

// The parameters are taken by value, since the coroutine outlives the call in save() that made
// them. Sheet and model can both be destroyed during a co_await, so each is held by a QPointer and
// tested again before its next use.
QCoro::Task<void> TaskClosureSheet::sendClose(QJsonObject params) {
    const QPointer<TaskClosureSheet> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("task.close"), params);
        const QByteArray reply = co_await std::move(call);
        Q_UNUSED(reply); // read for success alone
    } catch (const std::exception &error) {
        failure = failureText(error) +
                  QStringLiteral(" Close this dialog and review the task before trying again.");
    }
    if (!model)
        co_return;
    // After a failure too: the owner then sees the run as the core has it now.
    co_await model->refresh();
    if (!self)
        co_return;
    // Cleared before update(), which would otherwise leave the sheet busy with the failure on it.
    // On success m_error becomes empty and the dialog is accepted.
    m_saving = false;
    m_error = failure;
    update();
    if (!failure)
        accept();
}

// Escape and the "Keep open" button both arrive here.
void TaskClosureSheet::reject() {
    if (ui::refuseWhileBusy(*this) || m_saving)
        return;
    QDialog::reject();
}

void TaskClosureSheet::closeEvent(QCloseEvent *event) {
    // The window manager's close button is an interactive dismissal; a close the application asks for
    // (quitting) goes through.
    if (m_saving) {
        // Qt marks an event as spontaneous when it comes from the window system, not from a
        // close() call in the application.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
        // Calls done() directly because QDialog::closeEvent() would go through reject(), which
        // refuses while m_saving is set, and the dialog would stay open and hold up the quit.
        QDialog::done(QDialog::Rejected);
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
