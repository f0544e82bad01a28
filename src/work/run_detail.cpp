#include "work/run_detail.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "model/release_build.h"
#include "model/task_batch_preview.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/discard_widget.h"
#include "ui/inline_error.h"
#include "ui/kelm_theme.h"
#include "ui/return_key.h"
#include "ui/sheet_size.h"
#include "ui/task_release_links.h"
#include "ui/ui_style.h"
#include "ui/work_symbols.h"
#include "ui/wrapping_label.h"
#include "work/disclosure_section.h"
#include "work/step_approval_review.h"
#include "work/task_closure_sheet.h"
#include "work/task_outputs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace kelm {

namespace {

constexpr int kIdRole = Qt::UserRole + 1;

// The status symbols of this sheet that the shared symbol set draws under another name.
QString drawable(const QString &symbol) {
    if (symbol == QLatin1String("checkmark.circle.fill"))
        return QStringLiteral("checkmark");
    if (symbol == QLatin1String("circle.inset.filled"))
        return QStringLiteral("play.fill");
    if (symbol == QLatin1String("forward.end.circle"))
        return QStringLiteral("forward.end");
    if (symbol == QLatin1String("exclamationmark.circle.fill"))
        return QStringLiteral("exclamationmark.circle");
    return symbol;
}

QIcon symbolIcon(const QString &symbol, const QColor &colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    WorkSymbols::paint(&painter, QRectF(4, 4, 24, 24), drawable(symbol), colour);
    painter.end();
    return QIcon(pixmap);
}

QColor toneColor(RunDetailTone tone, const QWidget *widget) {
    const QPalette &palette = widget->palette();
    switch (tone) {
    case RunDetailTone::green:
        return KelmTheme::workGreen(palette);
    case RunDetailTone::blue:
        return KelmTheme::workBlue(palette);
    case RunDetailTone::red:
        return KelmTheme::workRed(palette);
    case RunDetailTone::amber:
        return KelmTheme::workAmber(palette);
    case RunDetailTone::waiting:
        return KelmTheme::workWaiting(palette);
    case RunDetailTone::secondary:
        break;
    }
    return ui::secondaryTextColor(widget);
}

// Titles, notes and outcomes are written by people and agents, a path or link without a space among them:
// every text here breaks anywhere rather than widen the pane.
QLabel *textLabel(const QString &text, QWidget *parent, ui::TextStyle style = ui::TextStyle::Body,
                  bool selectable = false) {
    auto *label = new ui::WrappingLabel(text, parent);
    label->setFont(ui::font(style));
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *secondary(const QString &text, QWidget *parent, ui::TextStyle style = ui::TextStyle::Caption) {
    QLabel *label = textLabel(text, parent, style);
    ui::makeSecondary(label);
    return label;
}

// A symbol and a text, tinted alike; set again, it redraws only what changed.
class SymbolRow : public QWidget {
public:
    SymbolRow(ui::TextStyle style, QWidget *parent)
        : QWidget(parent)
        , m_style(style) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        m_icon = new QLabel(this);
        layout->addWidget(m_icon);
        m_text = textLabel(QString(), this, style);
        layout->addWidget(m_text, 1);
    }

    void set(const QString &symbol, const QString &text, const QColor &colour) {
        if (symbol != m_symbol || colour != m_colour) {
            m_symbol = symbol;
            m_colour = colour;
            const int size = QFontMetrics(ui::font(m_style)).height();
            m_icon->setPixmap(symbolIcon(symbol, colour).pixmap(size, size));
            QPalette tinted = m_text->palette();
            tinted.setColor(QPalette::WindowText, colour);
            m_text->setPalette(tinted);
        }
        m_text->setText(text);
    }

private:
    ui::TextStyle m_style;
    QLabel *m_icon;
    QLabel *m_text;
    QString m_symbol;
    QColor m_colour;
};

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A label that shows `text` when `shown`; setting an unchanged text keeps the owner's selection in it.
void showText(QLabel *label, bool shown, const QString &text) {
    if (shown)
        label->setText(text);
    label->setVisible(shown);
}

// The rounded box of a run closed by hand.
class ClosingRecord : public QWidget {
public:
    explicit ClosingRecord(QWidget *parent)
        : QWidget(parent) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        m_outcome = new SymbolRow(ui::TextStyle::Headline, this);
        layout->addWidget(m_outcome);
        m_byline = secondary(QString(), this);
        layout->addWidget(m_byline);
        m_note = textLabel(QString(), this, ui::TextStyle::Body, true);
        layout->addWidget(m_note);
    }

    void setRun(const TaskRun &run) {
        const bool cancelled = isStatus(run.status, QLatin1StringView("cancelled"));
        m_outcome->set(cancelled ? QStringLiteral("nosign") : QStringLiteral("checkmark"),
                       cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Completed manually"),
                       palette().color(QPalette::WindowText));
        m_byline->setText(joinedParts(
            {run.closedBy.value_or(QStringLiteral("Owner")), dateLabel(run.closedAt.value_or(QString()))}));
        const QString note = run.closureNote.value_or(QString());
        showText(m_note, !note.isEmpty(), note);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }

private:
    SymbolRow *m_outcome;
    QLabel *m_byline;
    QLabel *m_note;
};

// A widget made from one input and made again only when the input changes, so that what the owner
// selected or focused in it survives snapshots that leave it as it is.
template <class Input> class Remade {
public:
    QWidget *host = nullptr; // holds the widget in a box layout of its own

    template <class Make> void set(const Input &input, Make make) {
        if (m_widget && m_input == input)
            return;
        ui::discard(m_widget.data());
        m_widget = make(host);
        host->layout()->addWidget(m_widget);
        m_input = input;
    }

private:
    QPointer<QWidget> m_widget;
    std::optional<Input> m_input;
};

QWidget *boxHost(QWidget *parent, int spacing = 0) {
    auto *host = new QWidget(parent);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return host;
}

QJsonObject runParams(const QString &runID) {
    QJsonObject params;
    params.insert(QStringLiteral("runId"), runID);
    return params;
}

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

} // namespace

struct RunDetail::Pane {
    ClosingRecord *closing = nullptr;
    QLabel *checkpointHeading = nullptr;
    QLabel *checkpoint = nullptr;
    QLabel *nextHeading = nullptr;
    QLabel *next = nullptr;
    Remade<std::pair<QString, QList<TaskOutput>>> links;

    QWidget *stepSection = nullptr;
    QLabel *stepTitle = nullptr;
    SymbolRow *stepState = nullptr;
    QLabel *stepOutcome = nullptr;
    Remade<RunStep> stepOutputs;
    Remade<RunStep> stepApproval; // the selected step's decided approval, read only
    SymbolRow *approvalNeeded = nullptr;
    DisclosureSection *instructions = nullptr;
    QLabel *instructionsText = nullptr;

    QWidget *groupSection = nullptr;
    SymbolRow *groupTitle = nullptr;
    Remade<QList<RunStep>> groupOutputs;

    DisclosureSection *allOutputs = nullptr;
    Remade<QList<RunStep>> allOutputsList;

    QWidget *latestFeedback = nullptr;
    QLabel *latestFeedbackText = nullptr;
};

RunDetail::RunDetail(AppModel &model, QString runID, std::optional<QString> initialStepID, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_runID(std::move(runID))
    , m_initialStepID(std::move(initialStepID)) {
    setObjectName(QStringLiteral("runDetail"));
    setWindowTitle(QStringLiteral("Task details"));
    setFixedWidth(880);
    ui::holdToSmallestWindow(*this);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);

    m_missing = new QWidget(this);
    auto *missing = new QVBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->addWidget(textLabel(QStringLiteral("This task is no longer in Work."), m_missing));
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

RunDetailData RunDetail::data() const {
    if (!m_model)
        return {};
    return RunDetailData::make(m_model->snapshot().work, m_runID, m_detailedSteps, m_detailRevision,
                               currentTime());
}

void RunDetail::buildBody() {
    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_title = textLabel(QString(), m_body, ui::TextStyle::Title2);
    m_title->setObjectName(QStringLiteral("runTitle"));
    titles->addWidget(m_title);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(m_body);
    m_status = textLabel(QString(), m_body);
    m_status->setObjectName(QStringLiteral("runStatus"));
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_status, 1);
    titles->addLayout(statusRow);
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_body);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    // The release builds that include the task.
    auto *releases = new QWidget(m_body);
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
    m_noSteps = secondary(QStringLiteral("No steps yet."), m_stepList->viewport(), ui::TextStyle::Body);
    m_noSteps->setObjectName(QStringLiteral("noSteps"));
    m_noSteps->setAlignment(Qt::AlignCenter);
    auto *noSteps = new QVBoxLayout(m_stepList->viewport());
    noSteps->addWidget(m_noSteps);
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
    m_pane = new QWidget;
    m_pane->setObjectName(QStringLiteral("runPane"));
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(18, 0, 18, 0);
    m_paneLayout->setSpacing(16);
    m_loadingBox = new QWidget(m_pane);
    auto *loading = new QVBoxLayout(m_loadingBox);
    loading->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_loadingBox);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loading->addWidget(spinner);
    loading->addWidget(textLabel(QStringLiteral("Loading task details\u2026"), m_loadingBox));
    m_retry = new QPushButton(QStringLiteral("Retry"), m_loadingBox);
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, &RunDetail::loadDetails);
    loading->addWidget(m_retry, 0, Qt::AlignLeft);
    m_paneLayout->addWidget(m_loadingBox);
    buildDynamicPane();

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
    connect(m_loadOlder, &QPushButton::clicked, this, [this] { loadHistory(true); });
    m_historySection->contentLayout()->addWidget(m_loadOlder, 0, Qt::AlignLeft);
    m_paneLayout->addWidget(divider(m_pane));
    m_paneLayout->addWidget(m_historySection);
    m_paneLayout->addStretch(1);
    m_scroll->setWidget(m_pane);
    split->addWidget(m_stepList);
    split->addWidget(m_scroll);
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
    layout->addWidget(textLabel(QStringLiteral("Your feedback"), m_body, ui::TextStyle::Headline));
    m_feedback = new QPlainTextEdit(m_body);
    m_feedback->setFixedHeight(70);
    m_feedback->setAccessibleName(QStringLiteral("Human feedback"));
    m_feedback->setTabChangesFocus(true);
    // Typing changes only whether there is something to send.
    connect(m_feedback, &QPlainTextEdit::textChanged, this, &RunDetail::updateSend);
    layout->addWidget(m_feedback);
    m_errorView = new InlineError(m_body);
    layout->addWidget(m_errorView);
    auto *sendRow = new QHBoxLayout;
    m_hint = secondary(QString(), m_body);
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
    if (!m_selectionMade && current.workItem) {
        m_selectionMade = true;
        m_selectedStep = current.workItem->initialStepID(m_initialStepID);
    }
    const std::optional<qint64> revision =
        current.run ? std::optional<qint64>(current.run->revision) : std::nullopt;
    if (!m_generationRevision || *m_generationRevision != revision) {
        m_generationRevision = revision;
        startGeneration();
    }
    updateAll();
}

void RunDetail::startGeneration() {
    ++m_generation;
    // Side by side: the details and the first history page of this revision.
    detach(runLoadDetails(m_generation), "Loading a task's details");
    detach(runLoadHistory(m_generation, false), "Loading a task's history");
}

void RunDetail::loadDetails() {
    detach(runLoadDetails(m_generation), "Loading a task's details");
}

void RunDetail::loadHistory(bool older) {
    detach(runLoadHistory(m_generation, older), "Loading a task's history");
}

QCoro::Task<void> RunDetail::runLoadDetails(int generation) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model || model->snapshot().work.summary != true)
        co_return;
    const RunDetailData before = data();
    if (!before.run)
        co_return;
    const qint64 revision = before.run->revision;
    const QJsonObject params = runParams(m_runID);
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
    if (failure) {
        m_error = failure;
        updateAll();
        co_return;
    }
    const RunDetailData now = data();
    if (!now.run || now.run->revision != revision)
        co_return;
    if (detail->run.revision != revision) {
        // The core is at another revision than the snapshot: the refresh brings a new generation.
        model->scheduleRefresh();
        co_return;
    }
    m_error.reset();
    m_detailedSteps = std::move(detail->steps);
    m_detailRevision = revision;
    updateAll();
}

QCoro::Task<void> RunDetail::runLoadHistory(int generation, bool older) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    const QUuid request = QUuid::createUuid();
    const RunDetailData before = data();
    if (!model || !before.run)
        co_return;
    const qint64 revision = before.run->revision;
    m_historyRequestID = request;
    m_loadingHistory = true;
    updateHistory();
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
    const bool stale = cancelled(generation) || !newest || !now.run || now.run->revision != revision;
    if (failure) {
        if (!cancelled(generation) && newest)
            m_error = failure;
    } else if (!stale) {
        if (older)
            m_history.append(page->events);
        else
            m_history = std::move(page->events);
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
    if (m_saving || text.trimmed().isEmpty())
        return;
    m_saving = true;
    updateAll();
    detach(runSendFeedback(text), "Sending feedback");
}

QCoro::Task<void> RunDetail::runSendFeedback(QString text) {
    const QPointer<RunDetail> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const QJsonObject params = feedbackParams(m_runID, text);
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("task.feedback"), params);
        const QByteArray reply = co_await std::move(call);
        Q_UNUSED(reply); // read for success alone
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!failure && model)
        co_await model->refresh();
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = failure; // the text stays, to be sent again
    } else {
        m_error.reset();
        m_feedback->clear();
    }
    updateAll();
}

void RunDetail::openClosure(TaskClosureOutcome outcome) {
    const RunDetailData current = data();
    if (!current.run || !m_model || m_saving)
        return;
    if (m_closureSheet)
        m_closureSheet->close();
    m_closure = TaskClosureRequest::make(*current.run, outcome);
    auto *sheet = new TaskClosureSheet(*m_model, *m_closure, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_closureSheet = sheet;
    const QUuid id = m_closure->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_closure && m_closure->id == id)
            m_closure.reset();
    });
    sheet->open();
}

// ----- Drawing ------------------------------------------------------------------------------------------

void RunDetail::selectStep(const QString &id) {
    m_selectedStep = id;
    updateAll();
}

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
    const QString status = data.workItem ? data.workItem->statusLabel() : run.connectionLabel();
    m_status->setText(joinedParts({run.actorName, status}));
    const QColor colour = attentionColor(run, palette());
    QPalette tinted = m_status->palette();
    tinted.setColor(QPalette::WindowText, colour);
    m_status->setPalette(tinted);
    const int size = m_status->fontMetrics().height();
    m_statusIcon->setPixmap(symbolIcon(attentionSymbol(run), colour).pixmap(size, size));
    showReleaseLinks(run);
}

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
    if (auto *links = host->findChild<TaskReleaseLinks *>()) {
        links->setTask(*projectID, run.entryId);
        return;
    }
    ReleaseServices services;
    services.client = &m_model->client();
    QPointer<AppModel> model = m_model;
    services.openLink = [model](const QString &link) {
        if (model)
            model->openKelmLink(link);
    };
    host->layout()->addWidget(new TaskReleaseLinks(services, *projectID, run.entryId, host));
}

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
        if (!group.steps.isEmpty() && group.steps.first().groupId) {
            const QString status = data.groupStatus(group);
            rows.append({group.id, group.title,
                         symbolIcon(runStatusSymbol(status), toneColor(runStatusTone(status), this)), true,
                         false});
        }
        for (const RunStep &step : group.steps) {
            QString symbol;
            QColor colour;
            if (data.workItem) {
                const WorkIndicatorState state = data.workItem->indicator(step);
                symbol = state.symbol();
                colour = toneColor(indicatorTone(state), this);
            } else {
                symbol = runStatusSymbol(step.status);
                colour = toneColor(runStatusTone(step.status), this);
            }
            rows.append({step.id, step.title, symbolIcon(symbol, colour), false, step.groupId.has_value()});
        }
    }
    const QSignalBlocker blocker(m_stepList);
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
        if (m_selectedStep && rows[i].id == *m_selectedStep)
            m_stepList->setCurrentItem(item);
    }
}

void RunDetail::updatePane(const RunDetailData &data) {
    if (!data.run)
        return;
    m_loadingBox->setVisible(!data.detailsReady);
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
            if (m_decidingCard->step() != *pending)
                m_decidingCard->setStep(*pending);
        } else {
            m_decidingCard = new StepApprovalReview(*m_model, *pending, true, m_pane);
            m_decidingCard->setObjectName(QStringLiteral("decidingApproval"));
            m_paneLayout->insertWidget(m_paneLayout->indexOf(m_loadingBox) + 1, m_decidingCard);
        }
    }
    updateDynamicPane(data);
    updateHistory();
}

void RunDetail::buildDynamicPane() {
    m_parts = std::make_unique<Pane>();
    Pane &p = *m_parts;
    m_dynamic = boxHost(m_pane, 16);
    auto *layout = static_cast<QVBoxLayout *>(m_dynamic->layout());
    p.closing = new ClosingRecord(m_dynamic);
    layout->addWidget(p.closing);
    p.checkpointHeading = textLabel(QString(), m_dynamic, ui::TextStyle::Headline);
    layout->addWidget(p.checkpointHeading);
    p.checkpoint = textLabel(QString(), m_dynamic, ui::TextStyle::Body, true);
    p.checkpoint->setObjectName(QStringLiteral("runCheckpoint"));
    layout->addWidget(p.checkpoint);
    p.nextHeading = textLabel(QString(), m_dynamic, ui::TextStyle::Headline);
    layout->addWidget(p.nextHeading);
    p.next = textLabel(QString(), m_dynamic, ui::TextStyle::Body, true);
    layout->addWidget(p.next);
    p.links.host = boxHost(m_dynamic);
    layout->addWidget(p.links.host);

    p.stepSection = boxHost(m_dynamic, 16);
    auto *step = static_cast<QVBoxLayout *>(p.stepSection->layout());
    step->addWidget(divider(p.stepSection));
    p.stepTitle = textLabel(QString(), p.stepSection, ui::TextStyle::Headline);
    step->addWidget(p.stepTitle);
    p.stepState = new SymbolRow(ui::TextStyle::Body, p.stepSection);
    step->addWidget(p.stepState);
    p.stepOutcome = textLabel(QString(), p.stepSection, ui::TextStyle::Body, true);
    p.stepOutcome->setObjectName(QStringLiteral("stepOutcome"));
    step->addWidget(p.stepOutcome);
    p.stepOutputs.host = boxHost(p.stepSection);
    step->addWidget(p.stepOutputs.host);
    p.stepApproval.host = boxHost(p.stepSection);
    step->addWidget(p.stepApproval.host);
    p.approvalNeeded = new SymbolRow(ui::TextStyle::Caption, p.stepSection);
    step->addWidget(p.approvalNeeded);
    p.instructions = new DisclosureSection(QStringLiteral("Instructions"), m_showInstructions, p.stepSection);
    connect(p.instructions, &DisclosureSection::expandedChanged, this,
            [this](bool on) { m_showInstructions = on; });
    p.instructions->contentLayout()->setContentsMargins(16, 6, 0, 0);
    p.instructionsText = textLabel(QString(), p.instructions, ui::TextStyle::Body, true);
    p.instructions->contentLayout()->addWidget(p.instructionsText);
    step->addWidget(p.instructions);
    layout->addWidget(p.stepSection);

    p.groupSection = boxHost(m_dynamic, 16);
    auto *group = static_cast<QVBoxLayout *>(p.groupSection->layout());
    group->addWidget(divider(p.groupSection));
    p.groupTitle = new SymbolRow(ui::TextStyle::Headline, p.groupSection);
    group->addWidget(p.groupTitle);
    p.groupOutputs.host = boxHost(p.groupSection);
    group->addWidget(p.groupOutputs.host);
    layout->addWidget(p.groupSection);

    p.allOutputs = new DisclosureSection(QStringLiteral("All task outputs"), m_showAllOutputs, m_dynamic);
    connect(p.allOutputs, &DisclosureSection::expandedChanged, this,
            [this](bool on) { m_showAllOutputs = on; });
    p.allOutputs->contentLayout()->setContentsMargins(16, 8, 0, 0);
    p.allOutputsList.host = boxHost(p.allOutputs);
    p.allOutputs->contentLayout()->addWidget(p.allOutputsList.host);
    layout->addWidget(p.allOutputs);

    p.latestFeedback = boxHost(m_dynamic, 16);
    p.latestFeedback->layout()->addWidget(divider(p.latestFeedback));
    p.latestFeedback->layout()->addWidget(
        textLabel(QStringLiteral("Latest feedback"), p.latestFeedback, ui::TextStyle::Headline));
    p.latestFeedbackText = textLabel(QString(), p.latestFeedback, ui::TextStyle::Body, true);
    p.latestFeedback->layout()->addWidget(p.latestFeedbackText);
    layout->addWidget(p.latestFeedback);
    m_paneLayout->addWidget(m_dynamic);
}

void RunDetail::updateDynamicPane(const RunDetailData &data) {
    Pane &p = *m_parts;
    const TaskRun &run = *data.run;
    const bool ready = data.detailsReady;

    p.closing->setVisible(ready && run.closedAt.has_value());
    if (p.closing->isVisibleTo(m_dynamic))
        p.closing->setRun(run);
    const bool checkpoint = ready && !run.checkpoint.isEmpty();
    showText(p.checkpointHeading, checkpoint, checkpoint ? checkpointHeading(run) : QString());
    showText(p.checkpoint, checkpoint, run.checkpoint);
    const std::optional<QString> nextHeading = ready ? nextActionHeading(run) : std::nullopt;
    showText(p.nextHeading, nextHeading.has_value(), nextHeading.value_or(QString()));
    showText(p.next, nextHeading.has_value(), run.nextAction);
    p.links.host->setVisible(ready && m_model);
    if (ready && m_model) {
        QList<TaskOutput> outputs = TaskOutput::make(data.steps);
        AppModel &model = *m_model;
        p.links.set({run.sessionUrl, outputs}, [&](QWidget *host) {
            return new TaskLinks(model, run.sessionUrl, std::move(outputs), false, host);
        });
    }

    const RunStep *step = ready && m_selectedStep ? data.step(*m_selectedStep) : nullptr;
    const StepGroupSummary *group =
        ready && !step && m_selectedStep ? data.summary(*m_selectedStep) : nullptr;
    p.stepSection->setVisible(step != nullptr);
    if (step) {
        p.stepTitle->setText(step->title);
        if (data.workItem) {
            const WorkIndicatorState state = data.workItem->indicator(*step);
            p.stepState->set(state.symbol(), state.label(), toneColor(indicatorTone(state), this));
        } else {
            p.stepState->set(runStatusSymbol(step->status), capitalizedValue(step->status),
                             toneColor(runStatusTone(step->status), this));
        }
        showText(p.stepOutcome, !step->outcome.isEmpty(), step->outcome);
        p.stepOutputs.set(*step, [&](QWidget *host) { return new StepOutputs({*step}, true, host); });
        const bool isPending = data.pendingApprovalStep && data.pendingApprovalStep->id == step->id;
        const bool readOnlyCard = step->approval && !isPending && m_model;
        p.stepApproval.host->setVisible(readOnlyCard);
        if (readOnlyCard) {
            AppModel &model = *m_model;
            p.stepApproval.set(
                *step, [&](QWidget *host) { return new StepApprovalReview(model, *step, false, host); });
        }
        const bool needed = !step->approval && step->requiresApproval();
        p.approvalNeeded->setVisible(needed);
        if (needed)
            p.approvalNeeded->set(QStringLiteral("info.circle"),
                                  QStringLiteral("Owner approval required before completing this step"),
                                  ui::secondaryTextColor(this));
        p.instructionsText->setText(step->instructions);
    }
    p.groupSection->setVisible(group != nullptr);
    if (group) {
        const QString status = data.groupStatus(*group);
        p.groupTitle->set(runStatusSymbol(status), group->title, toneColor(runStatusTone(status), this));
        p.groupOutputs.set(group->steps,
                           [&](QWidget *host) { return new StepOutputs(group->steps, false, host); });
    }
    const bool outputs = ready && !TaskOutput::make(data.steps).isEmpty();
    p.allOutputs->setVisible(outputs);
    if (outputs)
        p.allOutputsList.set(data.steps,
                             [&](QWidget *host) { return new StepOutputs(data.steps, false, host); });

    const Activity *latest = latestFeedback(m_history);
    p.latestFeedback->setVisible(latest != nullptr);
    if (latest)
        p.latestFeedbackText->setText(latest->text);
}

void RunDetail::updateHistory() {
    // Blocks are drawn once an event: an older page appends its own, only a new first page redraws.
    auto *layout = static_cast<QVBoxLayout *>(m_historyContent->layout());
    QList<qint64> ids;
    ids.reserve(m_history.size());
    for (const Activity &event : std::as_const(m_history))
        ids.append(event.id);
    const bool extends = ids.size() >= m_shownHistory.size() &&
                         std::equal(m_shownHistory.cbegin(), m_shownHistory.cend(), ids.cbegin());
    if (!extends) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            ui::discard(item->widget());
            delete item;
        }
        m_shownHistory.clear();
    }
    for (qsizetype i = m_shownHistory.size(); i < m_history.size(); ++i) {
        const Activity &event = m_history[i];
        auto *block = new QWidget(m_historyContent);
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        rows->addWidget(secondary(joinedParts({event.actor, dateLabel(event.createdAt)}), block));
        rows->addWidget(textLabel(event.text, block, ui::TextStyle::Body, true));
        layout->addWidget(block);
        m_shownHistory.append(event.id);
    }
    m_historySpinner->setVisible(m_loadingHistory);
    m_loadOlder->setVisible(m_nextBeforeId.has_value());
    m_loadOlder->setEnabled(!m_loadingHistory);
}

void RunDetail::updateFeedback(const RunDetailData &data) {
    if (!data.run)
        return;
    m_closingRow->setVisible(!runFinished(*data.run));
    m_closingRow->setEnabled(!m_saving);
    m_errorView->setText(m_error);
    m_hint->setText(feedbackHint(*data.run, data.pendingApprovalStep.has_value()));
    updateSend();
}

void RunDetail::updateSend() {
    m_send->setEnabled(!m_saving && !m_feedback->toPlainText().trimmed().isEmpty());
}

QStringList RunDetail::paneTexts() const {
    QStringList texts;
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
        if (!w || !w->isVisibleTo(m_pane))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts.append(button->text());
        walk(w);
    }
    return texts;
}

QStringList RunDetail::stepListTexts() const {
    QStringList texts;
    for (int i = 0; i < m_stepList->count(); ++i)
        texts.append(m_stepList->item(i)->text());
    return texts;
}

} // namespace kelm
