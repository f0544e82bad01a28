/*
 * Runs the dialog for one task: its steps, the selected step's pane, paged history, feedback and
 * closing. Redraws start from data(), which joins the model's snapshot with the steps last loaded.
 * When the run's revision changes, a new generation loads details and history side by side, and
 * replies for an older generation are dropped. The coroutines can outlast the dialog, so after a
 * wait they check a QPointer to it before they touch members. Results are stored in members first
 * and reach the widgets through updateAll().
 */
#include "work/run_detail.h"

#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "model/release_build.h"
#include "model/task_batch_preview.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/discard_widget.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"
#include "ui/widgets/task_release_links.h"
#include "work/disclosure_section.h"
#include "work/run_detail_pane.h"
#include "work/run_detail_parts.h"
#include "work/step_approval_review.h"
#include "work/task_closure_sheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>

namespace kelm {

namespace {

// Holds the id of the step or group on its list item. Rows are matched by it, since two steps may
// share a title.
constexpr int kIdRole = Qt::UserRole + 1;

QJsonObject runParams(const QString &runID) {
    QJsonObject params;
    params.insert(QStringLiteral("runId"), runID);
    return params;
}

// Without `beforeID` the key is left out, which asks for the first page.
QJsonObject historyParams(const QString &runID, std::optional<qint64> beforeID) {
    QJsonObject params = runParams(runID);
    if (beforeID)
        params.insert(QStringLiteral("beforeId"), *beforeID);
    return params;
}

QJsonObject feedbackParams(const QString &runID, const QString &text) {
    QJsonObject params = runParams(runID);
    params.insert(QStringLiteral("text"), text);
    return params;
}

QString sendingFeedback() {
    return QStringLiteral("Sending feedback\u2026");
}

} // namespace

// Builds two faces, a notice for a missing run and the body, of which updateAll() shows one. The
// first snapshotChanged() call picks the face and starts the loading; it uses widgets made in
// buildBody(), so it must come after it.
RunDetail::RunDetail(AppModel &model, QString runID, std::optional<QString> initialStepID, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_runID(std::move(runID))
    , m_initialStepID(std::move(initialStepID)) {
    setObjectName(QStringLiteral("runDetail"));
    setWindowTitle(QStringLiteral("Task details"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("run feedback"), m_runID));
    setFixedWidth(880);
    ui::holdToSmallestWindow(*this);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);

    m_missing = new QWidget(this);
    auto *missing = new QVBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->addWidget(run_parts::textLabel(QStringLiteral("This task is no longer in Work."), m_missing));
    auto *close = new QPushButton(QStringLiteral("Close"), m_missing);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    missing->addWidget(close, 0, Qt::AlignLeft);
    layout->addWidget(m_missing);

    buildBody();
    layout->addWidget(m_body);

    connect(&model, &AppModel::snapshotChanged, this, &RunDetail::snapshotChanged);
    // Tab walks into controls of the pane that are scrolled away; typing into one unseen would go astray.
    // Guarded apart from `this`: focus moves while the dialog's children are destroyed.
    connect(qApp, &QApplication::focusChanged, this,
            [pane = QPointer<QWidget>(m_pane), scroll = QPointer<QScrollArea>(m_scroll)](QWidget *,
                                                                                         QWidget *now) {
                if (now && pane && scroll && pane->isAncestorOf(now))
                    scroll->ensureWidgetVisible(now);
            });
    snapshotChanged();
    // Return on the step list or on "Close" must never approve the pending submission.
    ui::focusReturn(*this);
    // Opens on the steps, where the focus shows and the arrow keys work; on its first control while the
    // run is missing and its steps are not shown.
    if (!m_body->isHidden())
        m_stepList->setFocus(Qt::OtherFocusReason);
}

RunDetail::~RunDetail() = default;

// Builds the view of the run anew on each call, so after a wait a caller must ask again instead of
// using an earlier result. The loaded steps go in together with the revision they were loaded for.
// Without a model the result holds no run.
RunDetailData RunDetail::data() const {
    if (!m_model)
        return {};
    return RunDetailData::make(m_model->snapshot().work, m_runID, m_detailedSteps, m_detailRevision,
                               currentTime());
}

// Creates the lasting widgets once; the update methods fill them later. The approval card, the
// release links and the history blocks are added when there is data for them.
void RunDetail::buildBody() {
    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_title = run_parts::textLabel(QString(), m_body, ui::TextStyle::Title2);
    m_title->setObjectName(QStringLiteral("runTitle"));
    ui::holdToLines(m_title);
    titles->addWidget(m_title);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(m_body);
    m_status = run_parts::textLabel(QString(), m_body);
    m_status->setObjectName(QStringLiteral("runStatus"));
    ui::holdToLines(m_status, 2);
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_status, 1);
    titles->addLayout(statusRow);
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_body);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return pressed in
    // another control could then click this one.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    // The release builds that include the task.
    auto *releases = new QWidget(m_body);
    // showReleaseLinks() finds this widget by its name and returns silently when there is none, so
    // the two names must match.
    releases->setObjectName(QStringLiteral("runReleases"));
    (new QVBoxLayout(releases))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(releases);

    // Steps and the selected step.
    auto *split = new QSplitter(Qt::Horizontal, m_body);
    // 430 px where the sheet has the room; the sheet is held to the smallest window, and the steps and
    // the pane scroll in what the rows around them leave.
    split->setMinimumHeight(150);
    split->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    split->setChildrenCollapsible(false);
    m_stepList = new QListWidget(split);
    m_stepList->setObjectName(QStringLiteral("runSteps"));
    m_stepList->setMinimumWidth(210);
    m_stepList->setIconSize(QSize(14, 14));
    // A child of the viewport, so the text lies inside the empty list and not beside it.
    m_noSteps =
        run_parts::secondary(QStringLiteral("No steps yet."), m_stepList->viewport(), ui::TextStyle::Body);
    m_noSteps->setObjectName(QStringLiteral("noSteps"));
    m_noSteps->setAlignment(Qt::AlignCenter);
    auto *noSteps = new QVBoxLayout(m_stepList->viewport());
    noSteps->addWidget(m_noSteps);
    // A null item comes when the list has no current row; the selected step is then kept. Only the
    // pane is redrawn, as the rows do not depend on the selection. updateStepList() blocks this
    // signal while it changes the list.
    connect(m_stepList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        m_selectedStep = item->data(kIdRole).toString();
        updatePane(data());
    });
    m_scroll = new QScrollArea(split);
    m_scroll->setAccessibleName(QStringLiteral("Run details"));
    m_scroll->setMinimumWidth(450);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    m_pane = new QWidget;
    m_pane->setObjectName(QStringLiteral("runPane"));
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(18, 0, 18, 0);
    m_paneLayout->setSpacing(16);
    m_loadingBox = new QWidget(m_pane);
    auto *loading = new QVBoxLayout(m_loadingBox);
    loading->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_loadingBox);
    // A range from 0 to 0 makes the bar run without showing a share done, as the length of the
    // load is unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loading->addWidget(spinner);
    loading->addWidget(run_parts::textLabel(QStringLiteral("Loading task details\u2026"), m_loadingBox));
    m_retry = new QPushButton(QStringLiteral("Retry"), m_loadingBox);
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, &RunDetail::loadDetails);
    loading->addWidget(m_retry, 0, Qt::AlignLeft);
    // updatePane() inserts the approval card by the place of this box, so the box must stay in
    // this layout.
    m_paneLayout->addWidget(m_loadingBox);
    // What follows the approval card.
    m_dynamic = new RunDetailPane(m_model, m_pane);
    m_paneLayout->addWidget(m_dynamic);

    m_historySection = new DisclosureSection(QStringLiteral("History"), m_showHistory, m_pane);
    connect(m_historySection, &DisclosureSection::expandedChanged, this,
            [this](bool on) { m_showHistory = on; });
    m_historyContent = new QWidget(m_historySection);
    m_historySection->contentLayout()->setContentsMargins(0, 8, 0, 0);
    m_historySection->contentLayout()->addWidget(m_historyContent);
    auto *historyLayout = new QVBoxLayout(m_historyContent);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(12);
    m_historySpinner = new QProgressBar(m_historySection);
    m_historySpinner->setRange(0, 0);
    m_historySpinner->setTextVisible(false);
    m_historySpinner->setMaximumWidth(80);
    m_historySpinner->setObjectName(QStringLiteral("historyProgress"));
    m_historySection->contentLayout()->addWidget(m_historySpinner, 0, Qt::AlignLeft);
    m_loadOlder = new QPushButton(QStringLiteral("Load older activity"), m_historySection);
    m_loadOlder->setAutoDefault(false);
    // The lambda is needed to pass true. Connected directly, the click's checked flag, which is
    // false here, would arrive as `older` and load the first page again.
    connect(m_loadOlder, &QPushButton::clicked, this, [this] { loadHistory(true); });
    m_historySection->contentLayout()->addWidget(m_loadOlder, 0, Qt::AlignLeft);
    m_paneLayout->addWidget(run_parts::divider(m_pane));
    m_paneLayout->addWidget(m_historySection);
    // The stretch takes up spare height, so short content stays at the top of the pane.
    m_paneLayout->addStretch(1);
    m_scroll->setWidget(m_pane);
    split->addWidget(m_stepList);
    split->addWidget(m_scroll);
    // The two add up to the dialog's width of 880. The margins leave less than that, and the
    // splitter scales both to the room it has.
    split->setSizes({235, 645});
    layout->addWidget(split);

    // Closing.
    m_closingRow = new QWidget(m_body);
    auto *closing = new QHBoxLayout(m_closingRow);
    closing->setContentsMargins(0, 0, 0, 0);
    m_markCompleted = new QPushButton(QStringLiteral("Mark completed\u2026"), m_closingRow);
    m_cancelTask = new QPushButton(QStringLiteral("Cancel task\u2026"), m_closingRow);
    m_cancelTask->setProperty("destructive", true);
    m_markCompleted->setAutoDefault(false);
    m_cancelTask->setAutoDefault(false);
    connect(m_markCompleted, &QPushButton::clicked, this,
            [this] { openClosure(TaskClosureOutcome::completed); });
    connect(m_cancelTask, &QPushButton::clicked, this,
            [this] { openClosure(TaskClosureOutcome::cancelled); });
    closing->addWidget(m_markCompleted);
    closing->addWidget(m_cancelTask);
    closing->addStretch(1);
    layout->addWidget(m_closingRow);

    // Feedback.
    layout->addWidget(run_parts::textLabel(QStringLiteral("Your feedback"), m_body, ui::TextStyle::Headline));
    m_feedback = new QPlainTextEdit(m_body);
    m_feedback->setFixedHeight(70);
    m_feedback->setAccessibleName(QStringLiteral("Human feedback"));
    m_feedback->setObjectName(QStringLiteral("feedback"));
    // Tab leaves the field instead of typing a tab, so the keyboard can reach the buttons after
    // it.
    m_feedback->setTabChangesFocus(true);
    // Typing changes only whether there is something to send.
    connect(m_feedback, &QPlainTextEdit::textChanged, this, &RunDetail::updateSend);
    layout->addWidget(m_feedback);
    m_errorView = new InlineError(m_body);
    layout->addWidget(m_errorView);
    auto *sendRow = new QHBoxLayout;
    m_hint = run_parts::secondary(QString(), m_body);
    m_hint->setObjectName(QStringLiteral("feedbackHint"));
    sendRow->addWidget(m_hint, 1);
    m_send = new QPushButton(QStringLiteral("Send feedback"), m_body);
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &RunDetail::sendFeedback);
    sendRow->addWidget(m_send);
    layout->addLayout(sendRow);
}

// ----- Loading ------------------------------------------------------------------------------------------

void RunDetail::snapshotChanged() {
    const RunDetailData current = data();
    // The starting step is chosen once, at the first snapshot that has the work item; later
    // snapshots leave the user's own choice alone.
    if (!m_selectionMade && current.workItem) {
        m_selectionMade = true;
        m_selectedStep = current.workItem->initialStepID(m_initialStepID);
    }
    const std::optional<qint64> revision =
        current.run ? std::optional<qint64>(current.run->revision) : std::nullopt;
    // Loading follows the run's revision, not the snapshot: snapshots that keep the run at
    // revision 5 only redraw, and one with revision 6 loads again. The revision is stored before
    // the loads begin, so the same one does not start them twice.
    if (!m_generationRevision || *m_generationRevision != revision) {
        m_generationRevision = revision;
        startGeneration();
    }
    updateAll();
}

void RunDetail::startGeneration() {
    // Both loads carry this number and hand it to cancelled() after their waits, so raising it
    // first makes the loads still under way stale.
    ++m_generation;
    // Side by side: the details and the first history page of this revision.
    detach(runLoadDetails(m_generation), "Loading a task's details");
    detach(runLoadHistory(m_generation, false), "Loading a task's history");
}

// Used by Retry. It stays in the current generation, so a history load under way keeps its result.
void RunDetail::loadDetails() {
    detach(runLoadDetails(m_generation), "Loading a task's details");
}

void RunDetail::loadHistory(bool older) {
    detach(runLoadHistory(m_generation, older), "Loading a task's history");
}

// Fetches the steps for the revision the snapshot shows. The reply is stored only if the
// generation is current and both the snapshot and the reply are still at that revision; otherwise
// steps of one revision would be shown with the run of another.
QCoro::Task<void> RunDetail::runLoadDetails(int generation) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model || model->snapshot().work.summary != true)
        co_return;
    const RunDetailData before = data();
    if (!before.run)
        co_return;
    // Copied before the wait, because the snapshot may be replaced while the call is under way.
    const qint64 revision = before.run->revision;
    const QJsonObject params = runParams(m_runID);
    // Both outcomes leave the try block as locals, so no member is touched before the checks that
    // follow it.
    std::optional<WorkDetail> detail;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("system.workDetail"), params);
        const QByteArray bytes = co_await std::move(call);
        QCoro::Task<WorkDetail> decoding = decodeCoreResponse<WorkDetail>(bytes);
        WorkDetail decoded = co_await std::move(decoding);
        detail = std::move(decoded);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !model || cancelled(generation))
        co_return; // superseded, or the sheet is gone: the reply touches nothing
    // The steps loaded earlier stay; the stored error makes updatePane() offer Retry.
    if (failure) {
        m_error = failure;
        updateAll();
        co_return;
    }
    // The snapshot moved on during the wait, so the reply describes a state that is no longer
    // shown.
    const RunDetailData now = data();
    if (!now.run || now.run->revision != revision)
        co_return;
    if (detail->run.revision != revision) {
        // The core is at another revision than the snapshot: the refresh brings a new generation.
        model->scheduleRefresh();
        co_return;
    }
    m_error.reset();
    // Steps and revision are set together, since data() passes them on as a pair.
    m_detailedSteps = std::move(detail->steps);
    m_detailRevision = revision;
    updateAll();
}

// Loads one page of events: a first page replaces the list, an older one is added to its end.
// Several loads can overlap within one generation, so each also has a request id, and only the
// latest request may store its page or end the loading state.
QCoro::Task<void> RunDetail::runLoadHistory(int generation, bool older) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    const QUuid request = QUuid::createUuid();
    const RunDetailData before = data();
    if (!model || !before.run)
        co_return;
    const qint64 revision = before.run->revision;
    // Set before the call: a later load overwrites the id, and this one then finds after its wait
    // that it is no longer the newest.
    m_historyRequestID = request;
    m_loadingHistory = true;
    updateHistory();
    // An older page continues from the id the last stored page gave: with 120 there, the call
    // carries beforeId 120.
    const QJsonObject params = historyParams(m_runID, older ? m_nextBeforeId : std::nullopt);
    std::optional<TaskHistoryPage> page;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("task.history"), params);
        const QByteArray bytes = co_await std::move(call);
        QCoro::Task<TaskHistoryPage> decoding = decodeCoreResponse<TaskHistoryPage>(bytes);
        TaskHistoryPage decoded = co_await std::move(decoding);
        page = std::move(decoded);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    const bool newest = m_historyRequestID == request;
    const RunDetailData now = data();
    // The page is dropped if the generation has passed, a later request has begun or the run has
    // changed revision. Adding it anyway could mix events of two loads in one list.
    const bool stale = cancelled(generation) || !newest || !now.run || now.run->revision != revision;
    if (failure) {
        if (!cancelled(generation) && newest)
            m_error = failure;
    } else if (!stale) {
        // Adding at the end keeps the ids already drawn as the start of the list, which lets
        // updateHistory() leave their blocks alone.
        if (older)
            m_history.append(page->events);
        else
            m_history = std::move(page->events);
        // An empty value ends the paging: updateHistory() then hides the button for older
        // activity.
        m_nextBeforeId = page->nextBeforeId;
    }
    // Only the newest request ends the loading state.
    if (newest)
        m_loadingHistory = false;
    updateAll();
}

// ----- Feedback and closing -----------------------------------------------------------------------------

void RunDetail::sendFeedback() {
    const QString text = m_feedback->toPlainText();
    // Blank text is refused, but other text is sent as typed, with its outer spaces. The test of
    // m_saving keeps a second click from sending the same text twice.
    if (m_saving || text.trimmed().isEmpty())
        return;
    // Set before the coroutine starts, so the redraw already shows the sending state and closing
    // is held back too.
    m_saving = true;
    updateAll();
    detach(runSendFeedback(text), "Sending feedback");
}

// Sends the text, refreshes the model and then clears the field. If the core gives no answer in
// time, the error is shown and the field is freed, while the coroutine waits on for the late
// answer; a late success then takes the same path as a prompt one. `text` is taken by value
// because the coroutine goes on after sendFeedback() has returned.
QCoro::Task<void> RunDetail::runSendFeedback(QString text) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const QJsonObject params = feedbackParams(m_runID, text);
    std::optional<QString> failure;
    std::optional<CoreNoAnswer> unanswered;
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("task.feedback"), params);
        const QByteArray reply = co_await std::move(call);
        Q_UNUSED(reply); // read for success alone
    } catch (const std::exception &error) {
        failure = failureText(error);
        // Copied out of the handler: the exception ends with it, and C++ allows no co_await inside
        // a catch block.
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    if (unanswered && self) {
        // Ends the sending state before the long wait, so the user can edit the text, send it
        // again or close the task meanwhile.
        m_saving = false;
        m_error = failure; // the text stays, to be sent again
        updateAll();
        // Sent after all: the feedback leaves the field as if the core had answered in time, unless it was
        // sent again meanwhile, whose own reply tells.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            const QByteArray reply = co_await std::move(late);
            Q_UNUSED(reply);
        } catch (const std::exception &) {
            // The error is already on show and the text still in the field, so there is nothing to
            // change.
            co_return;
        }
        // m_saving is set here only if the user has sent again during the wait; the flag and the
        // field then belong to that newer send.
        if (!self || m_saving)
            co_return;
        // Takes up the sending state again for the refresh, and with the failure cleared the code
        // below treats this as a success.
        m_saving = true;
        failure.reset();
    }
    // Does not ask for `self`, so the model is refreshed even if the dialog was closed meanwhile.
    // For an open dialog m_saving stays set until the refresh is done, which holds back another
    // send.
    if (!failure && model)
        co_await model->refresh();
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = failure; // the text stays, to be sent again
    } else {
        m_error.reset();
        // Text edited since a late answer's failure was shown is newer work, and stays.
        if (!unanswered || m_feedback->toPlainText() == text)
            m_feedback->clear();
    }
    updateAll();
}

// Opens the sheet that completes or cancels the task, with a request made from the run as it is
// now. It does nothing while feedback is being sent, so the two cannot overlap from here.
void RunDetail::openClosure(TaskClosureOutcome outcome) {
    const RunDetailData current = data();
    if (!current.run || !m_model || m_saving)
        return;
    // Only one closure sheet is open at a time; the former one goes before its request is
    // replaced.
    if (m_closureSheet)
        m_closureSheet->close();
    m_closure = TaskClosureRequest::make(*current.run, outcome);
    auto *sheet = new TaskClosureSheet(*m_model, *m_closure, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_closureSheet = sheet;
    // The handler knows its request by this id. If a former sheet finishes after a new one has
    // opened, the ids differ and the new request stays.
    const QUuid id = m_closure->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_closure && m_closure->id == id)
            m_closure.reset();
    });
    sheet->open();
}

// ----- Drawing ------------------------------------------------------------------------------------------

void RunDetail::selectStep(const QString &id) {
    // The full redraw also moves the list's current row to this step. If no row has the id, the
    // current row stays where it is.
    m_selectedStep = id;
    updateAll();
}

// Reads data() once and hands it to each part, so that they show the same state. updateHeader()
// uses the run without a check, so the return for a missing run must come before it.
void RunDetail::updateAll() {
    const RunDetailData current = data();
    m_missing->setVisible(!current.run);
    m_body->setVisible(current.run.has_value());
    if (!current.run)
        return;
    updateHeader(current);
    updateStepList(current);
    updatePane(current);
    updateFeedback(current);
}

void RunDetail::updateHeader(const RunDetailData &data) {
    const TaskRun &run = *data.run;
    m_title->setText(run.title);
    // The work item's label is preferred; the run's own connection label stands in when the
    // snapshot has no work item for it.
    const QString status = data.workItem ? data.workItem->statusLabel() : run.connectionLabel();
    m_status->setText(joinedParts({run.actorName, status}));
    const QColor colour = attentionColor(run, palette());
    QPalette tinted = m_status->palette();
    tinted.setColor(QPalette::WindowText, colour);
    m_status->setPalette(tinted);
    // One text line high, so the icon follows the font size.
    const int size = m_status->fontMetrics().height();
    m_statusIcon->setPixmap(run_parts::symbolIcon(attentionSymbol(run), colour).pixmap(size, size));
    showReleaseLinks(run);
}

// The run names its collection but not its project, so the project is looked up among the
// snapshot's collections. Without a match the area is hidden.
void RunDetail::showReleaseLinks(const TaskRun &run) {
    auto *host = findChild<QWidget *>(QStringLiteral("runReleases"));
    if (!host || !m_model)
        return;
    std::optional<QString> projectID;
    for (const Collection &collection : m_model->snapshot().work.collections) {
        if (collection.id == run.collectionId) {
            projectID = collection.projectId;
            break;
        }
    }
    host->setVisible(projectID.has_value());
    if (!projectID)
        return;
    // The links widget is made once; later redraws only point it at the task.
    if (auto *links = host->findChild<TaskReleaseLinks *>()) {
        links->setTask(*projectID, run.entryId);
        return;
    }
    ReleaseServices services;
    services.client = &m_model->client();
    // The handler is stored in the services and may run much later, so it holds a guarded pointer
    // and does nothing once the model is gone.
    QPointer<AppModel> model = m_model;
    services.openLink = [model](const QString &link) {
        if (model)
            model->openKelmLink(link);
    };
    host->layout()->addWidget(new TaskReleaseLinks(services, *projectID, run.entryId, host));
}

// First flattens groups and steps into rows, then brings the list in line with them. Items are
// made anew only when the ids or their order differ; otherwise text, icon and font are set in
// place, so a change of status does not rebuild the list.
void RunDetail::updateStepList(const RunDetailData &data) {
    struct Row {
        QString id;
        QString text;
        QIcon icon;
        bool group = false;
        bool inGroup = false;
    };
    QList<Row> rows;
    for (const StepGroupSummary &group : data.summaries) {
        // The first step decides for its group: only if it names a group does a title row come
        // first. A named group of two steps gives three rows, a group without a name just its
        // steps.
        if (!group.steps.isEmpty() && group.steps.first().groupId) {
            const QString status = data.groupStatus(group);
            rows.append({group.id, group.title,
                         run_parts::symbolIcon(runStatusSymbol(status),
                                               run_parts::toneColor(runStatusTone(status), this)),
                         true, false});
        }
        for (const RunStep &step : group.steps) {
            QString symbol;
            QColor colour;
            if (data.workItem) {
                const WorkIndicatorState state = data.workItem->indicator(step);
                symbol = state.symbol();
                colour = run_parts::toneColor(indicatorTone(state), this);
            } else {
                symbol = runStatusSymbol(step.status);
                colour = run_parts::toneColor(runStatusTone(step.status), this);
            }
            rows.append({step.id, step.title, run_parts::symbolIcon(symbol, colour), false,
                         step.groupId.has_value()});
        }
    }
    // clear() and setCurrentItem() would otherwise run the handler that stores the selection and
    // redraws the pane, in the middle of this update.
    const QSignalBlocker blocker(m_stepList);
    // The counts are compared first, so item(i) exists for each index the loop reads.
    bool same = m_stepList->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = m_stepList->item(i)->data(kIdRole).toString() == rows[i].id;
    if (!same) {
        m_stepList->clear();
        for (const Row &row : rows) {
            auto *item = new QListWidgetItem(m_stepList);
            item->setData(kIdRole, row.id);
        }
    }
    m_noSteps->setVisible(rows.isEmpty());
    for (int i = 0; i < rows.size(); ++i) {
        QListWidgetItem *item = m_stepList->item(i);
        // A step of a group is set in under its title by spaces the eye reads as an indent; a screen
        // reader reads the title alone.
        item->setText(rows[i].inGroup ? QStringLiteral("    ") + rows[i].text : rows[i].text);
        item->setData(Qt::AccessibleTextRole, rows[i].text);
        item->setIcon(rows[i].icon);
        QFont font = m_stepList->font();
        if (rows[i].group)
            font.setWeight(QFont::Medium);
        item->setFont(font);
        // After a rebuild this also restores the current row that clear() took away.
        if (m_selectedStep && rows[i].id == *m_selectedStep)
            m_stepList->setCurrentItem(item);
    }
}

void RunDetail::updatePane(const RunDetailData &data) {
    // The step list's handler calls this directly, without the check in updateAll(), so the run
    // may be missing here.
    if (!data.run)
        return;
    m_loadingBox->setVisible(!data.detailsReady);
    // Retry sits inside the loading box, so it shows only while the details are missing and an
    // error is set.
    m_retry->setVisible(m_error.has_value());

    // The deciding card stays while it shows the same approval, so that a comment being typed survives.
    const RunStep *pending =
        data.detailsReady && data.pendingApprovalStep ? &*data.pendingApprovalStep : nullptr;
    if (m_decidingCard && (!pending || m_decidingCard->step().approval->id != pending->approval->id)) {
        ui::discard(m_decidingCard);
        m_decidingCard = nullptr;
    }
    if (pending && m_model) {
        if (m_decidingCard) {
            // An equal step is not set again; a step that changed under the same approval goes
            // into the card in use.
            if (m_decidingCard->step() != *pending)
                m_decidingCard->setStep(*pending);
        } else {
            m_decidingCard = new StepApprovalReview(*m_model, *pending, true, m_pane);
            m_decidingCard->setObjectName(QStringLiteral("decidingApproval"));
            // Places the card right below the loading box and so above the rest of the pane.
            m_paneLayout->insertWidget(m_paneLayout->indexOf(m_loadingBox) + 1, m_decidingCard);
        }
    }
    m_dynamic->showRun(data, m_selectedStep, m_history);
    updateHistory();
}

void RunDetail::updateHistory() {
    // Blocks are drawn once an event: an older page appends its own, only a new first page redraws.
    auto *layout = static_cast<QVBoxLayout *>(m_historyContent->layout());
    QList<qint64> ids;
    ids.reserve(m_history.size());
    for (const Activity &event : std::as_const(m_history))
        ids.append(event.id);
    // The ids on show must be the start of the new ones. With 9, 8 shown, a history of 9, 8, 7
    // draws only 7, while 10, 9, 8 differs at the first id and redraws everything. The sizes are
    // compared first because std::equal reads as many new ids as are shown.
    const bool extends = ids.size() >= m_shownHistory.size() &&
                         std::equal(m_shownHistory.cbegin(), m_shownHistory.cend(), ids.cbegin());
    if (!extends) {
        // takeAt() only takes the item out of the layout, so its widget and the item itself must
        // each be disposed of here.
        while (QLayoutItem *item = layout->takeAt(0)) {
            ui::discard(item->widget());
            delete item;
        }
        m_shownHistory.clear();
    }
    // Starts after the blocks that were kept, or at 0 when the list was just cleared.
    for (qsizetype i = m_shownHistory.size(); i < m_history.size(); ++i) {
        const Activity &event = m_history[i];
        auto *block = new QWidget(m_historyContent);
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        rows->addWidget(run_parts::secondary(joinedParts({event.actor, dateLabel(event.createdAt)}), block));
        rows->addWidget(run_parts::textLabel(event.text, block, ui::TextStyle::Body, true));
        layout->addWidget(block);
        m_shownHistory.append(event.id);
    }
    m_historySpinner->setVisible(m_loadingHistory);
    m_loadOlder->setVisible(m_nextBeforeId.has_value());
    ui::setBusy(*m_loadOlder, m_loadingHistory, QStringLiteral("Loading older activity\u2026"));
}

void RunDetail::updateFeedback(const RunDetailData &data) {
    if (!data.run)
        return;
    // A finished run can be neither completed nor cancelled, so the row goes, while feedback can
    // still be sent.
    m_closingRow->setVisible(!runFinished(*data.run));
    // Closing and sending wait for the feedback sent, with the keyboard where it is.
    ui::setBusy(*m_closingRow, m_saving, sendingFeedback());
    m_errorView->setText(m_error);
    m_hint->setText(feedbackHint(*data.run, data.pendingApprovalStep.has_value()));
    updateSend();
}

void RunDetail::updateSend() {
    ui::setBusy(*m_send, m_saving, sendingFeedback());
    // Qt takes the keyboard focus from a widget that is disabled, so the button stays enabled
    // while sending; the check of m_saving in sendFeedback() stops a second send.
    m_send->setEnabled(m_saving || !m_feedback->toPlainText().trimmed().isEmpty());
}

// Collects the label and button texts shown in the pane, from the top down. Visibility is asked
// relative to m_pane, so the result is the same whether or not the dialog itself is on screen.
QStringList RunDetail::paneTexts() const {
    QStringList texts;
    // A std::function, because a lambda held in an auto variable could not call itself by name.
    const std::function<void(const QWidget *)> walk = [&](const QWidget *widget) {
        for (QObject *child : widget->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (!w || !w->isVisibleTo(m_pane))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w)) {
                if (!label->text().isEmpty())
                    texts.append(label->text());
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                texts.append(button->text());
            }
            walk(w);
        }
    };
    // Children in the order the layout shows them.
    for (int i = 0; i < m_paneLayout->count(); ++i) {
        QWidget *w = m_paneLayout->itemAt(i)->widget();
        // The closing stretch of the layout has no widget, which gives null here.
        if (!w || !w->isVisibleTo(m_pane))
            continue;
        // walk() reads only the children of the widget it is given, so a button placed directly in
        // the layout is added here.
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts.append(button->text());
        walk(w);
    }
    return texts;
}

// Gives the texts as drawn, so a step within a group keeps its four leading spaces.
QStringList RunDetail::stepListTexts() const {
    QStringList texts;
    for (int i = 0; i < m_stepList->count(); ++i)
        texts.append(m_stepList->item(i)->text());
    return texts;
}

} // namespace kelm
