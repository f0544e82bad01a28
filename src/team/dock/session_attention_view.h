// What still needs the owner in one conversation: open reminders, work-feedback requests to answer in place
// and work approvals that open the run detail.
#pragma once

#include "model/team_state_parts.h"
#include "model/team_workspace_records.h"
#include "model/work_detail.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kelm {

class DockWorkFeedback;
class TeamModel;
class WorkFeedbackList;
class WorkspaceProblemSheet;

class SessionAttentionView : public QWidget {
    Q_OBJECT
public:
    // `openWork` shows a run's detail sheet.
    SessionAttentionView(TeamModel &team, TeamWorkspaceTarget target,
                         std::function<void(const WorkDetailSelection &)> openWork,
                         QWidget *parent = nullptr);

    // Rows are kept by identity, so a typed answer or a running send survives the panel's refreshes.
    void setItems(const QList<TeamAttentionItem> &items, const QList<WorkFeedbackRequest> &requests);

    QList<QWidget *> reminderRows() const { return m_reminders; }
    QList<DockWorkFeedback *> feedbackRows() const;
    WorkFeedbackList *approvals() const { return m_approvals; }
    WorkspaceProblemSheet *workspaceSheet() const;
    void openWorkspace();

private:
    TeamModel &m_team;
    TeamWorkspaceTarget m_target;
    QVBoxLayout *m_reminderColumn;
    QVBoxLayout *m_feedbackColumn;
    QList<QWidget *> m_reminders;
    QList<TeamAttentionItem> m_shownReminders;
    QHash<QString, DockWorkFeedback *> m_feedback; // by conversation id and run id
    WorkFeedbackList *m_approvals;
    QPointer<WorkspaceProblemSheet> m_workspaceSheet;
};

} // namespace kelm
