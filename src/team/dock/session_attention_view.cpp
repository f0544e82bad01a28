/*
 * Shows what waits in one conversation as three stacked groups: reminder rows, feedback widgets
 * answered in place, and a list of approvals. Data comes in through setItems, where dockAttention
 * sorts the raw items and requests into those groups. Reminders are rebuilt when their list
 * differs, feedback widgets are reused by run, and approvals are passed on to their own list
 * widget. A reminder about the workspace also gets a button that leads to a single problem sheet.
 */
#include "team/dock/session_attention_view.h"

#include "team/dock/dock_work_feedback.h"
#include "team/dock/team_dock_rules.h"
#include "team/dock/workspace_problem_sheet.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/work_feedback_list.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

SessionAttentionView::SessionAttentionView(TeamModel &team, TeamWorkspaceTarget target,
                                           std::function<void(const WorkDetailSelection &)> openWork,
                                           QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_target(std::move(target)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_reminderColumn = new QVBoxLayout;
    m_reminderColumn->setSpacing(12);
    m_feedbackColumn = new QVBoxLayout;
    m_feedbackColumn->setSpacing(12);
    column->addLayout(m_reminderColumn);
    column->addLayout(m_feedbackColumn);
    m_approvals = new WorkFeedbackList({}, std::move(openWork), this);
    column->addWidget(m_approvals);
}

WorkspaceProblemSheet *SessionAttentionView::workspaceSheet() const {
    return m_workspaceSheet;
}

QList<DockWorkFeedback *> SessionAttentionView::feedbackRows() const {
    QList<DockWorkFeedback *> rows;
    // Read from the layout rather than from m_feedback, because the hash has no order and the
    // layout holds the rows as shown.
    for (int i = 0; i < m_feedbackColumn->count(); ++i) {
        if (auto *row = qobject_cast<DockWorkFeedback *>(m_feedbackColumn->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

void SessionAttentionView::setItems(const QList<TeamAttentionItem> &items,
                                    const QList<WorkFeedbackRequest> &requests) {
    const DockAttention attention = dockAttention(items, requests);

    // An equal list leaves the rows alone, so a refresh with nothing new does not destroy a button
    // in use. Deleting a row also takes it out of the layout, along with its labels and button.
    if (attention.reminders != m_shownReminders) {
        qDeleteAll(m_reminders);
        m_reminders.clear();
        m_shownReminders = attention.reminders;
        for (const TeamAttentionItem &item : attention.reminders) {
            auto *row = new QWidget(this);
            row->setObjectName(item.id);
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(6);
            QLabel *title = ui::styledLabel(item.title, ui::TextStyle::Callout, row);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            rowColumn->addWidget(title);
            rowColumn->addWidget(ui::styledLabel(item.detail, ui::TextStyle::Callout, row, false, true));
            if (item.kind == QStringLiteral("workspace")) {
                auto *review = new QPushButton(QStringLiteral("Review workspace…"), row);
                review->setAutoDefault(false);
                connect(review, &QPushButton::clicked, this, &SessionAttentionView::openWorkspace);
                rowColumn->addWidget(review, 0, Qt::AlignLeft);
            }
            m_reminderColumn->addWidget(row);
            m_reminders.append(row);
        }
    }

    QHash<QString, DockWorkFeedback *> kept;
    for (const DockFeedbackRow &row : attention.feedback) {
        const QString id = m_target.conversationID + row.request.runId;
        // take empties m_feedback of the runs still asked for, so what is left after the loop is
        // the rows to delete.
        DockWorkFeedback *widget = m_feedback.take(id);
        if (widget)
            widget->setRequest(row.request, row.attention);
        else
            widget = new DockWorkFeedback(m_team, m_target.memberID, m_target.conversationID, row.request,
                                          row.attention, this);
        // A kept row is taken out and added last, so the rows end up in the order of
        // attention.feedback.
        m_feedbackColumn->removeWidget(widget);
        m_feedbackColumn->addWidget(widget);
        kept.insert(id, widget);
    }
    qDeleteAll(m_feedback);
    m_feedback = kept;

    m_approvals->setRequests(attention.approvals);
}

void SessionAttentionView::openWorkspace() {
    // The sheet deletes itself on close and the QPointer then turns null, so a repeated request
    // raises the open sheet and a later one builds a new sheet.
    if (m_workspaceSheet) {
        m_workspaceSheet->raise();
        return;
    }
    auto *sheet = new WorkspaceProblemSheet(m_team, m_target, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_workspaceSheet = sheet;
    sheet->open();
}

} // namespace kelm
