// One conversation's worktree: its folder and sizes, Keep, Free up space (archive), Restore, marking a
// vanished folder removed, and the conversation's Git changes.
#pragma once

#include "model/team_workspace_records.h"
#include "model/worktree_storage.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QScrollArea;

namespace kelm {

class InlineError;
class TeamModel;

class TeamWorkspaceSheet : public QDialog {
    Q_OBJECT
public:
    TeamWorkspaceSheet(TeamModel &team, TeamWorkspaceTarget target, QWidget *parent = nullptr);

    const TeamWorkspaceTarget &target() const { return m_target; }
    const std::optional<StoredWorktree> &row() const { return m_row; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<TeamWorkspaceDetails> &missingDetails() const { return m_missingDetails; }
    bool loading() const { return m_loading; }
    // The one action the sheet offers: "Restore worktree", "Mark as removed…" or "Free up space".
    QString actionTitle() const;
    // The last measurement failed and the inspection found the folder gone (the worktree not yet removed):
    // no size, folder or changes are offered for what is not on disk.
    bool folderMissing() const;

    // Never throw; failures end in error().
    QCoro::Task<void> refresh();
    QCoro::Task<void> run(QString method, QJsonObject extra = {});

    void reject() override; // nothing while a load or action runs

signals:
    void stateChanged();
    // The core took an action of the sheet's: lists that show this worktree are out of date.
    void worktreeChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    // The height the content needs at the sheet's fixed width.
    void fitContent();
    void setLoading(bool loading, const QString &progress = {});
    void act();
    void confirmMissing();
    void openGitDetails();

    QPointer<TeamModel> m_team;
    TeamWorkspaceTarget m_target;
    std::optional<StoredWorktree> m_row;
    std::optional<QString> m_error;
    std::optional<TeamWorkspaceDetails> m_missingDetails;
    bool m_loading = false;
    bool m_folderGone = false;
    bool m_shown = false;
    QString m_progressText;

    QWidget *m_column = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_folder = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_recoveryLabel = nullptr;
    QLabel *m_recovery = nullptr;
    QPushButton *m_gitButton = nullptr;
    QToolButton *m_excludedToggle = nullptr;
    QScrollArea *m_excludedArea = nullptr;
    QLabel *m_excluded = nullptr;
    QLabel *m_detail = nullptr;
    QCheckBox *m_keep = nullptr;
    QPushButton *m_showFolder = nullptr;
    QPushButton *m_action = nullptr;
    InlineError *m_errorView = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressLabel = nullptr;
};

} // namespace kelm
