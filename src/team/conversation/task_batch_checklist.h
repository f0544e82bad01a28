// The tasks a conversation started together: a collapsible list of each task with its status and a link
// to its entry, "Remove" for tasks not started yet, the batch's detail line and "Resume remaining tasks".
#pragma once

#include "model/team_state_parts.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class TeamModel;

class TaskBatchChecklist : public QWidget {
    Q_OBJECT
public:
    TaskBatchChecklist(AppModel &model, TeamModel &team, TaskBatchSnapshot batch, bool busy,
                       QWidget *parent = nullptr);

    // "Tasks · C/N completed": N items, C of them with the status "completed" exactly.
    static QString summaryText(const TaskBatchSnapshot &batch);
    // Whether "Resume remaining tasks" has anything to resume: an unfinished batch with a task that was
    // neither started nor removed.
    static bool offersResume(const TaskBatchSnapshot &batch);

    // Redraws for the batch as the conversation's state now carries it.
    void setBatch(TaskBatchSnapshot batch, bool busy);
    const TaskBatchSnapshot &batch() const { return m_batch; }
    bool busy() const { return m_busy; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QToolButton *toggle() const { return m_toggle; }
    QPushButton *resumeButton() const { return m_resume; }
    // The "Remove" button of a task, or null when it has none.
    QPushButton *removeButton(const QString &entryID) const;
    // One line a row: "title — label".
    QStringList rowTexts() const;

    // Sends "team.batch.resume" or "team.batch.remove" for this batch, then refreshes the Team model;
    // a failure goes to the Team model's error.
    QCoro::Task<void> batchAction(QString method, std::optional<QString> entryID);

private:
    void rebuild();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TaskBatchSnapshot m_batch;
    bool m_busy = false;
    bool m_expanded = false;

    QToolButton *m_toggle;
    QWidget *m_content;
    QVBoxLayout *m_rows;
    QLabel *m_detail;
    QPushButton *m_resume;
};

} // namespace kelm
