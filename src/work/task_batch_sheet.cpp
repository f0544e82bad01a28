/*
 * Starts the queued tasks as one batch, after a preview, and looks up a launch whose outcome is
 * unclear. The queue lives in the app model; the sheet follows it through the model's signals, and
 * queueChanged rebuilds the rows, asks for a preview and updates the controls. reviewKey ties a
 * preview to the project, member, epoch and queue, and submit goes ahead only when the review is
 * ready for the current key. The same m_requestID goes with preview, launch and lookup.
 * m_launchPending is set before the launch is sent and cleared only by opened or by a lookup that
 * finds nothing.
 */
#include "work/task_batch_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "model/snapshot.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/tab_order.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/discard_widget.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/work_symbols.h"
#include "work/task_batch_review.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject projectParams(const std::optional<QString> &projectID) {
    QJsonObject params;
    // An absent project is sent as an empty string, so the key is there either way.
    params.insert(QStringLiteral("projectId"), projectID.value_or(QString()));
    return params;
}

QJsonObject lookupParams(const QString &requestID) {
    QJsonObject params;
    params.insert(QStringLiteral("requestId"), requestID);
    return params;
}

// A reply read by hand: JSON that is no object counts as an empty one; bytes that are not JSON fail.
QJsonObject replyObject(const QByteArray &bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw CoreError(QStringLiteral("The local core sent a reply that could not be read: %1.")
                            .arg(error.errorString()));
    // For a reply such as [] the caller gets an empty object, in which "conversationId" is
    // undefined and fails the later isString test.
    return document.isObject() ? document.object() : QJsonObject();
}

// The method and parameters are taken by value because the coroutine runs on after the caller's
// expression has ended.
QCoro::Task<QJsonObject> callForObject(CoreCalling &client, QString method, QJsonObject params) {
    QCoro::Task<QByteArray> call = client.call(std::move(method), std::move(params));
    const QByteArray bytes = co_await std::move(call);
    co_return replyObject(bytes);
}

// What one call brought: its value, or the text shown for its failure.
template <class T> struct CallOutcome {
    std::optional<T> value;
    std::optional<QString> failure;
};

// Turns an exception into text, so that a caller can check after a single wait whether the sheet
// still exists and needs no catch block of its own. After a normal return exactly one of value and
// failure is set; callers read the value only once they have found no failure.
template <class T> QCoro::Task<CallOutcome<T>> outcomeOf(QCoro::Task<T> task) {
    CallOutcome<T> outcome;
    try {
        T value = co_await std::move(task);
        outcome.value = std::move(value);
    } catch (const std::exception &error) {
        outcome.failure = failureText(error);
    }
    co_return outcome;
}

// What is thrown here or by the call is caught in TaskBatchReview::refresh and becomes the
// review's error. The model is held by a guarded pointer, since the sheet's closure may run when
// it is already gone.
QCoro::Task<QList<BatchPreviewItem>> loadPreview(QPointer<AppModel> model, QJsonObject params) {
    if (!model)
        throw CoreError(QStringLiteral("The application is closing."));
    QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("taskBatch.preview"), params);
    const QByteArray bytes = co_await std::move(call);
    QCoro::Task<BatchPreviewReply> decoding = decodeCoreResponse<BatchPreviewReply>(bytes);
    BatchPreviewReply reply = co_await std::move(decoding);
    co_return std::move(reply.selections);
}

QString startingTasks() {
    // The text also serves as a mark: update compares m_waitingFor with it to tell a launch being
    // sent from a lookup, so both places must take it from here.
    return QStringLiteral("Starting the tasks\u2026");
}

} // namespace

// ----- Rules --------------------------------------------------------------------------------------------

bool TaskBatchSheet::eligible(const TeamMember &member) {
    return !member.revoked && member.capabilities.contains(QStringLiteral("work.execute"));
}

QString TaskBatchSheet::reviewKey(const std::optional<QString> &projectID, const QString &memberID, int epoch,
                                  const QList<Entry> &queue) {
    // Project p, member m, epoch 0 and entries a at revision 3 and b at revision 1 give
    // "p|m|0|a:3|b:1". Order counts: with b moved up the key ends in "b:1|a:3" and the old preview
    // no longer matches. The instructions are not part of the key, so editing them asks for no new
    // preview.
    QStringList parts{projectID.value_or(QString()), memberID, QString::number(epoch)};
    for (const Entry &entry : queue)
        parts.append(entry.id + QLatin1Char(':') + QString::number(entry.revision));
    return parts.join(QLatin1Char('|'));
}

// Builds the parameters for both the preview and the launch, so the two describe the batch alike.
// The entries keep the queue's order, and each carries the revision the sheet holds for it.
QJsonObject TaskBatchSheet::params(const QString &requestID, const std::optional<QString> &projectID,
                                   const QString &memberID, const QList<Entry> &queue,
                                   const QString &instructions) {
    QJsonArray entries;
    for (const Entry &entry : queue) {
        QJsonObject item;
        item.insert(QStringLiteral("id"), entry.id);
        item.insert(QStringLiteral("expectedRevision"), entry.revision);
        entries.append(item);
    }
    QJsonObject params;
    params.insert(QStringLiteral("requestId"), requestID);
    params.insert(QStringLiteral("projectId"), projectID.value_or(QString()));
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("entries"), entries);
    params.insert(QStringLiteral("instructions"), instructions);
    return params;
}

QStringList TaskBatchSheet::capacityNotices(const QList<BatchPreviewItem> &selections) {
    QMap<QString, QList<const BatchPreviewItem *>> groups; // sorted by collection id
    for (const BatchPreviewItem &item : selections)
        groups[item.collectionId.value_or(QString())].append(&item);
    QStringList notices;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // The first item speaks for its group's name and remaining starts. Items without a
        // collection share the group under the empty id.
        const BatchPreviewItem &first = *group->first();
        const qint64 selected = group->size();
        // Three selected tasks with one start left give a notice, because 1 is less than 3; with
        // three left there is none. An absent limit gives none either.
        if (!first.remainingToday || *first.remainingToday >= selected)
            continue;
        const qint64 remaining = *first.remainingToday;
        notices.append(
            first.collectionName.value_or(QStringLiteral("Collection")) + QStringLiteral(": ") +
            QString::number(selected) + QStringLiteral(" selected, ") +
            countText(remaining, QStringLiteral("start"), QStringLiteral("starts")) +
            QStringLiteral(" remaining today. Extra tasks stay queued until capacity is available."));
    }
    return notices;
}

// An item titled "Fix login" with both flags set gives "Fix login: mark as task, move to Roadmap";
// with neither flag there is no caption.
std::optional<QString> TaskBatchSheet::changeCaption(const BatchPreviewItem &item) {
    QStringList parts;
    if (item.markAsTask)
        parts.append(QStringLiteral("mark as task"));
    if (item.moveToRoadmap)
        parts.append(QStringLiteral("move to Roadmap"));
    if (parts.isEmpty())
        return std::nullopt;
    return item.title + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString TaskBatchSheet::startTitle(qsizetype count) {
    return QStringLiteral("Start ") + countText(count, QStringLiteral("task"), QStringLiteral("tasks"));
}

// ----- The sheet ----------------------------------------------------------------------------------------

TaskBatchSheet::TaskBatchSheet(AppModel &model, TeamModel &team, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_review(new TaskBatchReview(this))
    , m_requestID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_picker(new QComboBox(this))
    , m_rows(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_rows))
    , m_instructions(new QPlainTextEdit(this))
    , m_checking(new QWidget(this))
    , m_checkingLabel(new QLabel(QStringLiteral("Checking selected tasks\u2026"), m_checking))
    , m_preview(new QWidget(this))
    , m_errorView(new InlineError(this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
    , m_reload(new QPushButton(QStringLiteral("Reload tasks"), this))
    , m_progress(new QProgressBar(this))
    , m_checkLaunch(new QPushButton(QStringLiteral("Check launch"), this))
    , m_start(new QPushButton(this)) {
    setObjectName(QStringLiteral("taskBatchSheet"));
    setWindowTitle(QStringLiteral("Start selected tasks"));
    // The instructions are typed for the tasks of the project open now.
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("task batch"),
                                                   model.project() ? model.project()->id : QString()));
    setFixedWidth(650);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *title = ui::plainLabel(QStringLiteral("Start selected tasks"), this);
    title->setFont(ui::font(ui::TextStyle::Title2));
    layout->addWidget(title);
    auto *explanation =
        ui::plainLabel(QStringLiteral("One new conversation, with separate progress for each task. "
                                      "Independent work continues when a task needs input."),
                       this);
    ui::makeSecondary(explanation);
    layout->addWidget(explanation);

    auto *pickerRow = new QHBoxLayout;
    auto *agent = new QLabel(QStringLiteral("Agent"), this);
    agent->setBuddy(m_picker);
    pickerRow->addWidget(agent);
    m_picker->setAccessibleName(QStringLiteral("Agent"));
    // Index 0 with an empty id stands for no choice. setMemberID falls back to it, and loadMembers
    // keeps it when it clears the list.
    m_picker->addItem(QStringLiteral("Choose a member"), QString());
    pickerRow->addWidget(m_picker, 1);
    layout->addLayout(pickerRow);
    // activated is emitted for the user's choice only, so the setCurrentIndex call in setMemberID
    // does not come back here.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setMemberID(m_picker->itemData(index).toString()); });

    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;
    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Selected tasks"));
    scroll->setMaximumHeight(200);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    // The scroll area takes ownership of m_rows, which was made without a parent.
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);

    m_instructions->setPlaceholderText(QStringLiteral("Optional instructions for this batch"));
    m_instructions->setAccessibleName(m_instructions->placeholderText());
    m_instructions->setTabChangesFocus(true);
    const int line = m_instructions->fontMetrics().lineSpacing();
    m_instructions->setMinimumHeight(3 * line + 12);
    m_instructions->setMaximumHeight(5 * line + 12);
    layout->addWidget(m_instructions);

    auto *checking = new QHBoxLayout(m_checking);
    checking->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_checking);
    // Equal minimum and maximum make the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(60);
    checking->addWidget(spinner);
    checking->addWidget(m_checkingLabel, 1);
    layout->addWidget(m_checking);

    new QVBoxLayout(m_preview);
    m_preview->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_close);
    buttons->addWidget(m_reload);
    buttons->addStretch(1);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_checkLaunch);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    // Starting cannot be undone: only Return on the start button itself starts the tasks.
    ui::focusReturn(*this);

    connect(m_close, &QPushButton::clicked, this, &TaskBatchSheet::reject);
    connect(m_reload, &QPushButton::clicked, this, &TaskBatchSheet::reloadSelection);
    connect(m_start, &QPushButton::clicked, this, &TaskBatchSheet::submit);
    connect(m_checkLaunch, &QPushButton::clicked, this, &TaskBatchSheet::checkLaunch);
    // This is the sheet's own update, which hides QWidget::update: it brings the controls in line
    // with the state and does not merely repaint.
    connect(m_review, &TaskBatchReview::changed, this, &TaskBatchSheet::update);
    connect(&model, &AppModel::sessionQueueChanged, this, &TaskBatchSheet::queueChanged);
    connect(&model, &AppModel::sessionQueueProjectIDChanged, this, &TaskBatchSheet::queueChanged);

    rebuildRows();
    update();
    detach(loadMembers(), "Loading the members for a launch");
    // While no member is chosen this only records the key and resets the review. A preview is
    // requested through setMemberID once the members are loaded.
    preview();
}

TaskBatchSheet::~TaskBatchSheet() = default;

QString TaskBatchSheet::reviewKey() const {
    if (!m_model)
        return {};
    return reviewKey(m_model->sessionQueueProjectID(), m_memberID, m_reviewEpoch, m_model->sessionQueue());
}

void TaskBatchSheet::setMemberID(const QString &id) {
    // The same id is no change and starts nothing, which is why loadMembers clears m_memberID
    // before it calls this.
    if (m_memberID == id)
        return;
    m_memberID = id;
    const int index = m_picker->findData(id);
    // findData gives -1 for an id that is not in the list, and the picker then shows its
    // placeholder.
    m_picker->setCurrentIndex(index < 0 ? 0 : index);
    preview();
    update();
}

std::optional<QString> TaskBatchSheet::shownError() const {
    // The sheet's own error hides the review's until it is reset.
    return m_error ? m_error : m_review->error();
}

// ----- Members and preview ------------------------------------------------------------------------------

QCoro::Task<void> TaskBatchSheet::loadMembers() {
    const QPointer<TaskBatchSheet> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    // Taken once before the wait: the request and the filter below use the same project even if
    // the model's changes meanwhile.
    const std::optional<QString> projectID = model->sessionQueueProjectID();
    QCoro::Task<CallOutcome<TeamMemberList>> loading =
        outcomeOf(callAndDecode<TeamMemberList>(model->client(), "team.list", projectParams(projectID)));
    const CallOutcome<TeamMemberList> list = co_await std::move(loading);
    if (!self)
        co_return;
    if (list.failure) {
        m_error = list.failure;
        update();
        co_return;
    }
    m_members.clear();
    for (const TeamMember &member : list.value->members) {
        if (member.projectId == projectID)
            m_members.append(member);
    }
    // Removes whatever follows the placeholder; the next item moves up to index 1 each time.
    while (m_picker->count() > 1)
        m_picker->removeItem(1);
    QString first;
    for (const TeamMember &member : m_members) {
        if (!eligible(member))
            continue;
        m_picker->addItem(member.name, member.id);
        if (first.isEmpty())
            first = member.id;
    }
    // Without this, a reload that picks the same member again would return early and leave the
    // refilled picker on the wrong row. When nobody is eligible, setMemberID returns at once, so
    // update is called separately below.
    m_memberID.clear();
    setMemberID(first);
    update();
}

void TaskBatchSheet::preview() {
    if (!m_model)
        return;
    const QString key = reviewKey();
    // Repeated calls for an unchanged key cost nothing. A caller that needs a new check of the
    // same tasks must raise m_reviewEpoch first, as runReload and runCheckLaunch do.
    if (m_previewKey == key)
        return;
    m_previewKey = key;
    // A reset or a new refresh of the review supersedes the preview running.
    if (m_memberID.isEmpty() || m_model->sessionQueue().isEmpty() || m_launchPending) {
        // No preview for this key: one still running must not keep the review checking.
        m_review->reset();
        return;
    }
    // Built now and copied into the closure, so the request describes the same queue as the key,
    // whatever changes later.
    const QJsonObject previewParams = params(m_requestID, m_model->sessionQueueProjectID(), m_memberID,
                                             m_model->sessionQueue(), m_instructions->toPlainText());
    const QPointer<AppModel> model = m_model;
    detach(m_review->refresh(key, [model, previewParams] { return loadPreview(model, previewParams); }),
           "Previewing a launch");
}

// ----- Queue --------------------------------------------------------------------------------------------

void TaskBatchSheet::queueChanged() {
    rebuildRows();
    preview();
    update();
}

// Swaps the entry in a copy of the queue and hands that to the model. The rows are not touched
// here; they are redrawn by queueChanged when the model reports the change.
void TaskBatchSheet::moveUp(qsizetype index) {
    if (!m_model || m_working || m_launchPending)
        return;
    QList<Entry> queue = m_model->sessionQueue();
    // The first entry has nothing above it. For the queue a, b, c, index 2 gives a, c, b.
    if (index <= 0 || index >= queue.size())
        return;
    queue.swapItemsAt(index, index - 1);
    m_model->setSessionQueue(std::move(queue));
}

void TaskBatchSheet::removeEntry(const QString &entryID) {
    if (!m_model || m_working || m_launchPending)
        return;
    QList<Entry> queue = m_model->sessionQueue();
    queue.removeIf([&](const Entry &entry) { return entry.id == entryID; });
    m_model->setSessionQueue(std::move(queue));
}

void TaskBatchSheet::rebuildRows() {
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        // takeAt hands over the layout item, and deleting that does not delete its widget, so the
        // row is discarded separately.
        ui::discard(item->widget());
        delete item;
    }
    // The pairs point at buttons of the discarded rows. They are dropped before the early return,
    // so update cannot reach them.
    m_rowButtons.clear();
    if (!m_model)
        return;
    const QList<Entry> &queue = m_model->sessionQueue();
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Entry &entry = queue[i];
        auto *row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("taskRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + entry.title, row);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 1);
        auto *up = new QToolButton(row);
        up->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
        if (up->icon().isNull())
            up->setText(QStringLiteral("\u2191"));
        up->setToolTip(QStringLiteral("Move task up"));
        up->setAccessibleName(QStringLiteral("Move ") + entry.title + QStringLiteral(" up"));
        // The position is the one at the time of building, which holds because queueChanged builds
        // the rows afresh after a change.
        connect(up, &QToolButton::clicked, this, [this, i] { moveUp(i); });
        layout->addWidget(up);
        auto *remove = new QToolButton(row);
        remove->setIcon(WorkSymbols::icon(QStringLiteral("xmark")));
        remove->setToolTip(QStringLiteral("Remove from selection"));
        remove->setAccessibleName(QStringLiteral("Remove ") + entry.title +
                                  QStringLiteral(" from selection"));
        // The index in this list equals the position in the queue; update relies on it to keep the
        // first row's up button disabled.
        m_rowButtons.append(qMakePair(up, remove));
        // Copied, because entry refers into the model's queue, which may be replaced before the
        // click.
        const QString id = entry.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { removeEntry(id); });
        layout->addWidget(remove);
        m_rowsLayout->addWidget(row);
    }
    m_rowsLayout->addStretch(1);
    // The list and its rows are made after the buttons below them: Tab reads the rows before the
    // instructions.
    ui::tabBefore(*m_scroll, *m_instructions);
    // As tall as the rows, up to the list's limit; beyond it the list scrolls.
    m_scroll->setFixedHeight(std::min(200, m_rows->sizeHint().height()));
}

QStringList TaskBatchSheet::previewTexts() const {
    QStringList texts;
    for (const QLabel *label : m_preview->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

void TaskBatchSheet::update() {
    if (!m_model)
        return;
    const qsizetype count = m_model->sessionQueue().size();
    // Tested against the key as it is now, so a changed queue or member closes Start at once,
    // before the new preview has even been asked for.
    const bool ready = m_review->ready(reviewKey());
    // The sheet waits for each request with the keyboard where it is. A launch that may have been saved
    // leaves only "Check launch" to go on with: the selection is locked until it is found or not, and
    // "Check launch" takes Start's place and the keyboard as the launch turns out pending.
    ui::setBusy(*this, m_working, m_waitingFor);
    // submit sets m_launchPending before the request goes out, so the flag alone would swap the
    // buttons too early. While the launch is being sent this is true and Start stays; after a
    // failure m_working is false, and during a lookup the text differs, so both count as locked.
    const bool starting = m_working && m_launchPending && m_waitingFor == startingTasks();
    const bool locked = m_launchPending && !starting;
    // Comes before the controls are disabled below: Qt moves the focus away from a widget that is
    // disabled, and it would land elsewhere than on this button. The button is shown first because
    // a hidden widget cannot take the focus. Focus outside the sheet is left where it is.
    if (locked && m_checkLaunch->isHidden()) {
        m_checkLaunch->show();
        if (isAncestorOf(QApplication::focusWidget()))
            m_checkLaunch->setFocus(Qt::OtherFocusReason);
    }
    m_picker->setEnabled(!locked);
    m_instructions->setEnabled(!locked);
    m_close->setEnabled(!locked);
    m_reload->setEnabled(!locked);
    for (qsizetype i = 0; i < m_rowButtons.size(); ++i) {
        m_rowButtons[i].first->setEnabled(i > 0 && !locked);
        m_rowButtons[i].second->setEnabled(!locked);
    }
    m_checking->setVisible(m_review->checking() && count > 0);

    // The preview: what starting changes, the capacity left and the standing caption.
    auto *preview = static_cast<QVBoxLayout *>(m_preview->layout());
    while (QLayoutItem *item = preview->takeAt(0)) {
        ui::discard(item->widget());
        delete item;
    }
    // Captions are drawn only for a preview of the current key; during a new check the area is
    // empty and hidden.
    if (ready && m_review->selections()) {
        for (const BatchPreviewItem &item : *m_review->selections()) {
            if (const std::optional<QString> caption = changeCaption(item)) {
                QLabel *label = ui::plainLabel(*caption, m_preview);
                label->setFont(ui::font(ui::TextStyle::Caption));
                preview->addWidget(label);
            }
        }
        for (const QString &notice : capacityNotices(*m_review->selections())) {
            QLabel *label = ui::plainLabel(notice, m_preview);
            label->setFont(ui::font(ui::TextStyle::Callout));
            ui::makeSecondary(label);
            preview->addWidget(label);
        }
        QLabel *caption = ui::plainLabel(
            QStringLiteral("Start gives this session priority for these tasks without "
                           "reordering the Roadmap. Daily limits apply when each task begins."),
            m_preview);
        caption->setFont(ui::font(ui::TextStyle::Caption));
        ui::makeSecondary(caption);
        preview->addWidget(caption);
    }
    m_preview->setVisible(preview->count() > 0);
    m_errorView->setText(shownError());

    m_progress->setVisible(m_working);
    m_checkLaunch->setVisible(locked);
    m_start->setVisible(!locked);
    m_start->setText(startTitle(count));
    // Start stays enabled during a request so that it keeps the keyboard focus; a click then does
    // nothing, because submit returns while m_working is set.
    m_start->setEnabled(m_working || (!m_memberID.isEmpty() && count > 0 && ready));
    adjustSize(); // the width is fixed; the height follows the rows, captions and messages
}

void TaskBatchSheet::setWorking(bool working, const QString &waitingFor) {
    m_working = working;
    // The text is dropped with the flag, so an idle sheet is not left with the mark of a launch
    // being sent.
    m_waitingFor = working ? waitingFor : QString();
    update();
}

// ----- Reload, launch and lookup ------------------------------------------------------------------------

void TaskBatchSheet::reloadSelection() {
    if (m_working || m_launchPending)
        return;
    m_error.reset();
    setWorking(true, QStringLiteral("Reloading the tasks\u2026"));
    detach(runReload(), "Reloading the selected tasks");
}

QCoro::Task<void> TaskBatchSheet::runReload() {
    const QPointer<TaskBatchSheet> self(this);
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const std::optional<QString> projectID = model->sessionQueueProjectID();
    // A whole project: decoded off the main thread.
    QCoro::Task<CallOutcome<Snapshot>> loading =
        outcomeOf(callAndDecode<Snapshot>(model->client(), "system.snapshot", projectParams(projectID)));
    const CallOutcome<Snapshot> snapshot = co_await std::move(loading);
    if (!self || !model)
        co_return;
    if (snapshot.failure) {
        m_error = snapshot.failure;
    } else {
        // Holds pointers into the snapshot's entries, which stay valid because the snapshot is a
        // constant local that outlives the table.
        QHash<QString, const Entry *> current;
        current.reserve(snapshot.value->entries.size());
        for (const Entry &entry : snapshot.value->entries)
            current.insert(entry.id, &entry);
        QList<Entry> fresh;
        bool missing = false;
        // Walks the queue and not the snapshot, so the chosen order survives and only the contents
        // are renewed: b:1, a:3 against a snapshot with a:4 and b:1 gives b:1, a:4.
        for (const Entry &queued : model->sessionQueue()) {
            const Entry *entry = current.value(queued.id);
            // A deleted entry can still be in the snapshot with deletedAt set, so it counts as
            // missing too. One missing task leaves the whole queue as it was.
            if (!entry || entry->deletedAt) {
                missing = true;
                break;
            }
            fresh.append(*entry);
        }
        if (missing)
            m_error = QStringLiteral("A selected task is no longer in this project. Remove it from the "
                                     "selection before reviewing again.");
        else
            model->setSessionQueue(std::move(fresh));
    }
    // Cleared by hand and not through setWorking, whose update would run before the epoch and the
    // rows are renewed.
    m_working = false;
    m_waitingFor.clear();
    // Changes the key even when no revision moved; otherwise preview would take the reload for a
    // repeated call and return.
    ++m_reviewEpoch;
    rebuildRows();
    preview();
    update();
}

void TaskBatchSheet::submit() {
    if (m_working || m_launchPending)
        return;
    m_error.reset();
    // Checked again against the current key, as the button's state dates from the last update.
    if (!m_review->ready(reviewKey())) {
        update();
        return;
    }
    // Set before setWorking, whose update needs it to recognise the launch. From here on, closing
    // by the user, reloading and editing the queue are refused until the outcome is known.
    m_launchPending = true;
    setWorking(true, startingTasks());
    detach(runSubmit(), "Starting tasks together");
}

QCoro::Task<void> TaskBatchSheet::runSubmit() {
    const QPointer<TaskBatchSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const QPointer<TeamModel> team = m_team;
    if (!model || !team)
        co_return;
    // Carries the sheet's m_requestID, by which runCheckLaunch can later ask for this launch. The
    // instructions are read now, so edits made since the preview are included.
    const QJsonObject launch = params(m_requestID, model->sessionQueueProjectID(), m_memberID,
                                      model->sessionQueue(), m_instructions->toPlainText());
    QCoro::Task<CallOutcome<QJsonObject>> starting =
        outcomeOf(callForObject(team->client(), QStringLiteral("team.startTasks"), launch));
    const CallOutcome<QJsonObject> reply = co_await std::move(starting);
    if (!self)
        co_return;
    // Whatever went wrong, the launch may have been saved: only "Check launch" goes on from here.
    if (reply.failure) {
        m_error = reply.failure;
    } else if (const QJsonValue conversation = reply.value->value(QStringLiteral("conversationId"));
               conversation.isString()) {
        setWorking(false);
        opened(m_memberID, conversation.toString());
        co_return;
    }
    // Reached after a failure and after a reply without a conversationId string. m_launchPending
    // stays set, so the update puts "Check launch" in Start's place.
    setWorking(false);
}

void TaskBatchSheet::checkLaunch() {
    if (m_working || !m_launchPending)
        return;
    setWorking(true, QStringLiteral("Looking up the launch\u2026"));
    detach(runCheckLaunch(), "Looking up a launch");
}

QCoro::Task<void> TaskBatchSheet::runCheckLaunch() {
    const QPointer<TaskBatchSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    QCoro::Task<CallOutcome<QJsonObject>> lookup = outcomeOf(
        callForObject(team->client(), QStringLiteral("team.batch.lookup"), lookupParams(m_requestID)));
    const CallOutcome<QJsonObject> reply = co_await std::move(lookup);
    if (!self)
        co_return;
    if (reply.failure) {
        m_error = reply.failure; // still pending: the owner may check again
        setWorking(false);
        co_return;
    }
    const QJsonValue conversation = reply.value->value(QStringLiteral("conversationId"));
    const QJsonValue member = reply.value->value(QStringLiteral("memberId"));
    // Both ids are needed for the link. The member comes from the reply here, not from the picker.
    if (conversation.isString() && member.isString()) {
        setWorking(false);
        opened(member.toString(), conversation.toString());
        co_return;
    }
    m_error = QStringLiteral("No saved launch was found. Checking the tasks again.");
    // Must come before preview, which only resets the review while a launch is pending. The raised
    // epoch is needed as well: the queue was locked, so the key could otherwise equal the last one
    // and no check would run.
    m_launchPending = false;
    ++m_reviewEpoch;
    m_working = false;
    m_waitingFor.clear();
    rebuildRows();
    preview();
    update();
}

void TaskBatchSheet::opened(const QString &memberID, const QString &conversationID) {
    if (!m_model)
        return;
    // With the queue empty, a preview set off by this change has nothing to check and only resets
    // the review.
    m_model->setSessionQueue({});
    m_launchPending = false;
    const QString link = QStringLiteral("kelm://team/") + memberID + QLatin1Char('/') + conversationID;
    if (QUrl(link, QUrl::StrictMode).isValid())
        m_model->openTeamSession(link, true, nullptr);
    accept();
}

// QDialog sends Escape here as well, so the key is refused under the same conditions as the Close
// button.
void TaskBatchSheet::reject() {
    if (ui::refuseWhileBusy(*this) || m_working || m_launchPending)
        return;
    QDialog::reject();
}

void TaskBatchSheet::closeEvent(QCloseEvent *event) {
    if (m_working || m_launchPending) {
        // The window manager's close button is the owner dismissing the sheet; a close the application
        // asks for on quitting must go through, or a launch whose core is gone would keep Kelm open.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
        // Calls done directly, because QDialog::closeEvent goes through reject, which refuses
        // while a request runs or a launch is pending.
        QDialog::done(QDialog::Rejected);
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
