// Git set-up of a member's folder: what the core finds there, creating a repository, and turning
// worktrees on for the member's new conversations once the folder is ready.
#pragma once

#include "model/team_records.h"
#include "model/team_workspace_records.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kelm {

class InlineError;
namespace ui {
class AnnouncedLabel;
}
class TeamModel;

class GitSetupSheet : public QDialog {
    Q_OBJECT
public:
    GitSetupSheet(TeamModel &team, TeamMember member, QWidget *parent = nullptr);

    const TeamMember &member() const { return m_member; }
    const std::optional<GitSetupState> &setup() const { return m_setup; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }

    // Checks the folder, or creates the repository. Never throws.
    QCoro::Task<void> run(bool initialize);
    // Turns worktrees on; closes the sheet only when they are on. Never throws.
    QCoro::Task<void> useWorktrees();

    void reject() override; // nothing while busy

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    QPointer<TeamModel> m_team;
    TeamMember m_member;
    std::optional<GitSetupState> m_setup;
    std::optional<QString> m_error;
    bool m_busy = false;
    QString m_waitingFor;
    bool m_shown = false;

    QWidget *m_column = nullptr;
    QWidget *m_setupArea = nullptr;
    ui::AnnouncedLabel *m_detail = nullptr; // the check's result
    QLabel *m_missingNote = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_use = nullptr;
    InlineError *m_errorView = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace kelm
