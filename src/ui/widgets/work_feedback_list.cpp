/*
 * Shows one row per run and kind and updates the rows in place. setRequests goes through the new
 * list, takes each row from m_rows by its key or has makeRow build it, puts it in position, and
 * finally deletes the rows nobody claimed. fillRow writes the texts of new and kept rows alike,
 * and a row's button passes its run to the open callback.
 */
#include "ui/widgets/work_feedback_list.h"

#include "model/text_parts.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// One run may wait for the owner's approval and for feedback at once: each is a row of its own.
QString rowKey(const WorkFeedbackRequest &request) {
    // The line break keeps the two parts apart, so run "a" with kind "bc" and run "ab" with kind
    // "c" get different keys.
    return request.runId + QLatin1Char('\n') + request.kind;
}

} // namespace

WorkFeedbackList::WorkFeedbackList(QList<WorkFeedbackRequest> requests,
                                   std::function<void(const WorkDetailSelection &)> open, QWidget *parent)
    : QWidget(parent)
    , m_open(std::move(open))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setRequests(requests);
}

void WorkFeedbackList::setRequests(const QList<WorkFeedbackRequest> &requests) {
    // If duplicates were skipped last time, the layout holds fewer rows than the list and an equal
    // list is worked through again, with the same result.
    if (requests == m_requests && m_layout->count() == requests.size())
        return;
    m_requests = requests;
    QHash<QString, QWidget *> kept;
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        const WorkFeedbackRequest &request = m_requests.at(i);
        const QString key = rowKey(request);
        // The first request with a key wins; a second would need another widget under the same
        // key.
        if (kept.contains(key))
            continue;
        // Taking the row out means that whatever is still in m_rows after the loop has no request
        // any more.
        QWidget *row = m_rows.take(key);
        if (row)
            fillRow(*row, request);
        else
            row = makeRow(request);
        // kept.size() is the next free position, as skipped duplicates do not count. With rows A,
        // B, C and a new list C, A, row C moves from 2 to 0, A is then already at 1 and stays, and
        // B is deleted below. A new row has index -1 and is therefore inserted.
        if (m_layout->indexOf(row) != kept.size()) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(int(kept.size()), row);
        }
        kept.insert(key, row);
    }
    for (QWidget *gone : std::as_const(m_rows)) {
        m_layout->removeWidget(gone);
        delete gone;
    }
    m_rows = kept;
}

// Null when no row has this request's run and kind.
QWidget *WorkFeedbackList::row(const WorkFeedbackRequest &request) const {
    return m_rows.value(rowKey(request));
}

QWidget *WorkFeedbackList::makeRow(const WorkFeedbackRequest &request) {
    auto *row = new QWidget(this);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(5);
    QLabel *title = ui::styledLabel(QString(), ui::TextStyle::Callout, row);
    // fillRow finds both labels by object name and uses them unchecked, so the names must match
    // there.
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    column->addWidget(title);
    QLabel *question = ui::styledLabel(QString(), ui::TextStyle::Callout, row, false, true);
    question->setObjectName(QStringLiteral("question"));
    column->addWidget(question);
    auto *button = new QPushButton(row);
    button->setAutoDefault(false);
    // The run is part of the row's key, so it stays the same while the row is kept and the
    // connection never needs renewing.
    const QString runId = request.runId;
    connect(button, &QPushButton::clicked, this, [this, runId] {
        if (m_open)
            m_open(WorkDetailSelection{runId, std::nullopt});
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    fillRow(*row, request);
    return row;
}

void WorkFeedbackList::fillRow(QWidget &row, const WorkFeedbackRequest &request) {
    auto *title = row.findChild<QLabel *>(QStringLiteral("title"), Qt::FindDirectChildrenOnly);
    auto *question = row.findChild<QLabel *>(QStringLiteral("question"), Qt::FindDirectChildrenOnly);
    auto *button = row.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    // Texts are set only when they differ, so a refresh without news leaves the labels untouched.
    if (title->text() != request.title)
        title->setText(request.title);
    if (question->text() != request.question)
        question->setText(request.question);
    // Every kind other than "approval" is labelled as feedback.
    const bool approval = request.kind == QStringLiteral("approval");
    const QString label =
        joinedParts({QStringLiteral("Open Work"),
                     approval ? QStringLiteral("Owner approval") : QStringLiteral("Work feedback")});
    if (button->text() != label)
        button->setText(label);
    button->setAccessibleName(QStringLiteral("Open Work task ") + request.title);
}

} // namespace kelm
