// What is wrong with a conversation's workspace folder, as the core sees it, and the one remedy it allows:
// restoring a saved worktree or acknowledging that a missing one was removed.
#pragma once

#include "model/team_workspace_records.h"
#include "team/dock/team_dock_rules.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QMessageBox;

namespace kelm {

class InlineError;
class TeamModel;

class WorkspaceProblemSheet : public QDialog {
    Q_OBJECT
public:
    WorkspaceProblemSheet(TeamModel &team, TeamWorkspaceTarget target, QWidget *parent = nullptr);

    // Loads the details; the sheet runs it when it is shown and on "Refresh".
    QCoro::Task<void> refresh();
    // Sends a remedy, then refreshes the Team model and the details; a failure skips both.
    QCoro::Task<void> run(QString method, QJsonObject extra);

    const std::optional<WorkspaceProblem> &details() const { return m_details; }
    std::optional<QString> error() const { return m_error; }
    bool busy() const { return m_busy; }
    QWidget *content() const { return m_content; }
    QPushButton *markRemovedButton() const { return m_markRemoved; }
    QPushButton *restoreButton() const { return m_restore; }
    QLabel *adviceLabel() const { return m_advice; }
    QLabel *problemLabel() const { return m_problem; }
    QLabel *pathLabel() const { return m_path; }
    QMessageBox *confirmation() const { return m_confirmation; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBusy(bool busy);
    void render();
    void confirmMarkRemoved();

    TeamModel &m_team;
    TeamWorkspaceTarget m_target;
    std::optional<WorkspaceProblem> m_details;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_loadedOnce = false;

    QWidget *m_content;
    QLabel *m_path;
    QLabel *m_problem;
    QLabel *m_markText;
    QPushButton *m_markRemoved;
    QPushButton *m_restore;
    QLabel *m_advice;
    InlineError *m_errorView;
    QProgressBar *m_progress;
    QMessageBox *m_confirmation = nullptr;
    QPointer<QAction> m_quit;
};

} // namespace kelm
