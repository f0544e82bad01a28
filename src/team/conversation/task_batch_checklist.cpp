/*
 * Keeps a copy of one batch snapshot and draws it as a folding list with buttons that change the
 * batch. setBatch() replaces the snapshot and rebuild() makes the rows again from it. Clicks go
 * the other way through batchAction(), which leaves the snapshot alone, sends the call and then
 * refreshes the Team model; the list changes when setBatch() is next called. The model pointers
 * are guarded, so a click or a finished call does nothing once its model has gone.
 */
#include "team/conversation/task_batch_checklist.h"

#include "model/task_batch_preview.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/discard_widget.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// Names the batch by member and conversation. The entry id is added only when given: removal
// passes one task's id, while resuming passes none and so addresses the whole batch.
QJsonObject actionParams(const TaskBatchSnapshot &batch, const std::optional<QString> &entryID) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), batch.memberId);
    params.insert(QStringLiteral("conversationId"), batch.conversationId);
    if (entryID)
        params.insert(QStringLiteral("entryId"), *entryID);
    return params;
}

// While the member works, its batch waits to be changed; the entry links stay usable meanwhile.
QString memberWorking() {
    return QStringLiteral("Waiting for the member to finish\u2026");
}

} // namespace

QString TaskBatchChecklist::summaryText(const TaskBatchSnapshot &batch) {
    qsizetype completed = 0;
    // The total is the whole list, removed and unstarted tasks included: two completed items out
    // of three give 2/3, and an empty batch gives 0/0.
    for (const TaskBatchItem &item : batch.items) {
        if (item.status == QStringLiteral("completed"))
            ++completed;
    }
    return joinedParts({QStringLiteral("Tasks"), QString::number(completed) + QLatin1Char('/') +
                                                     QString::number(batch.items.size()) +
                                                     QStringLiteral(" completed")});
}

// An item counts when it has neither a run id nor a deletion mark. Of three items, one with a run,
// one deleted and one with neither, the third alone makes this true; an empty list gives false.
bool TaskBatchChecklist::offersResume(const TaskBatchSnapshot &batch) {
    // The core resumes only tasks without a run; a batch whose tasks all started may still be unfinished
    // while they run, and a button that does nothing would say otherwise.
    return !batch.finished &&
           std::any_of(batch.items.cbegin(), batch.items.cend(),
                       [](const TaskBatchItem &item) { return !item.runId && !item.deletedAt; });
}

TaskBatchChecklist::TaskBatchChecklist(AppModel &model, TeamModel &team, TaskBatchSnapshot batch, bool busy,
                                       QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team)
    , m_batch(std::move(batch))
    , m_busy(busy)
    , m_toggle(new QToolButton(this))
    , m_content(new QWidget(this))
    , m_rows(new QVBoxLayout)
    , m_detail(new QLabel(m_content))
    , m_resume(new QPushButton(QStringLiteral("Resume remaining tasks"), m_content)) {
    setObjectName(QStringLiteral("taskBatchChecklist"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 8, 22, 8);
    layout->setSpacing(0);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    connect(m_toggle, &QToolButton::toggled, this, &TaskBatchChecklist::setExpanded);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 6, 0, 0);
    content->setSpacing(8);
    m_rows->setSpacing(8);
    content->addLayout(m_rows);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(ui::font(ui::TextStyle::Caption));
    ui::makeSecondary(m_detail);
    content->addWidget(m_detail);
    content->addWidget(m_resume, 0, Qt::AlignLeft);
    layout->addWidget(m_content);
    m_content->setVisible(false);
    connect(m_resume, &QPushButton::clicked, this, [this] {
        detach(batchAction(QStringLiteral("team.batch.resume"), std::nullopt),
               "Resuming a conversation's tasks");
    });
    // Comes last, since it writes to the toggle, the detail line and the resume button and fills
    // the row layout set up above.
    rebuild();
}

void TaskBatchChecklist::setBatch(TaskBatchSnapshot batch, bool busy) {
    m_batch = std::move(batch);
    m_busy = busy;
    rebuild();
}

void TaskBatchChecklist::setExpanded(bool expanded) {
    m_expanded = expanded;
    // setChecked() would emit toggled() when the state differs and so enter this method a second
    // time. The blocker stops that, which also means that listeners on the button hear of the
    // owner's clicks but not of a call made from code.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

void TaskBatchChecklist::rebuild() {
    m_toggle->setText(summaryText(m_batch));
    // Deleting a layout item does not delete the widget it manages, so the widgets of a row are
    // discarded first and the emptied row after them. The stretch has no widget, and neither has
    // the row itself, so discard() is handed null for those.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *part = row->takeAt(0)) {
                ui::discard(part->widget());
                delete part;
            }
        }
        ui::discard(item->widget());
        delete item;
    }
    for (const TaskBatchItem &item : m_batch.items) {
        auto *row = new QHBoxLayout;
        auto *title = new QPushButton(ui::asWritten(item.title), m_content);
        title->setFlat(true);
        title->setCursor(Qt::PointingHandCursor);
        title->setObjectName(QStringLiteral("entryLink"));
        const QString link = QStringLiteral("kelm://entry/") + item.entryId;
        connect(title, &QPushButton::clicked, this, [this, link] {
            // Strict parsing turns down an entry id with characters a URL may not hold, such as a
            // space, and the click then does nothing.
            if (m_model && QUrl(link, QUrl::StrictMode).isValid())
                m_model->openKelmLink(link);
        });
        row->addWidget(title);
        row->addStretch(1);
        auto *label = new QLabel(taskBatchItemLabel(item), m_content);
        label->setFont(ui::font(ui::TextStyle::Caption));
        ui::makeSecondary(label);
        row->addWidget(label);
        // A task that has a run gets no button. The object name carries the entry id because
        // removeButton() finds the button by it.
        if (!item.runId) {
            auto *remove = new QPushButton(QStringLiteral("Remove"), m_content);
            remove->setObjectName(QStringLiteral("remove:") + item.entryId);
            ui::setBusy(*remove, m_busy, memberWorking());
            const QString entryID = item.entryId;
            connect(remove, &QPushButton::clicked, this, [this, entryID] {
                detach(batchAction(QStringLiteral("team.batch.remove"), entryID),
                       "Removing a task from a conversation");
            });
            row->addWidget(remove);
        }
        m_rows->addLayout(row);
    }
    m_detail->setText(m_batch.detail);
    m_detail->setVisible(!m_batch.detail.isEmpty());
    m_resume->setVisible(offersResume(m_batch));
    ui::setBusy(*m_resume, m_busy, memberWorking());
}

QPushButton *TaskBatchChecklist::removeButton(const QString &entryID) const {
    return m_content->findChild<QPushButton *>(QStringLiteral("remove:") + entryID);
}

QStringList TaskBatchChecklist::rowTexts() const {
    QStringList texts;
    for (const TaskBatchItem &item : m_batch.items)
        texts.append(item.title + QStringLiteral(" \u2014 ") + taskBatchItemLabel(item));
    return texts;
}

QCoro::Task<void> TaskBatchChecklist::batchAction(QString method, std::optional<QString> entryID) {
    // A local guarded pointer, so that what follows the wait does not go through `this`; the
    // checklist may be gone by then. The snapshot is read before the wait for the same reason.
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(team->sharedClient(), std::move(method), actionParams(m_batch, entryID));
    const std::optional<QString> failure = co_await std::move(call);
    if (!team)
        co_return;
    // A failed call ends here with no refresh, so the list stays as it was.
    if (failure) {
        team->setError(failure);
        co_return;
    }
    co_await team->refresh();
}

} // namespace kelm
