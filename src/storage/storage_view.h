// The storage window: every conversation worktree the core keeps, filtered by project, inactivity and
// freed space; measuring, Keep, Restore, freeing one worktree through its workspace sheet, cleaning many
// with Cancel, and the automatic clean-up settings at the top.
#pragma once

#include "model/team_workspace_records.h"
#include "model/worktree_storage.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class Defaults;
class InlineError;
class StorageListModel;
class StorageModel;
class SwitchButton;
class TeamModel;

class StorageView : public QDialog {
    Q_OBJECT
public:
    StorageView(TeamModel &team, bool onlyInactive, QWidget *parent = nullptr,
                std::optional<WorktreeStorageSnapshot> snapshot = std::nullopt);

    StorageModel &model() const { return *m_model; }
    StorageListModel &listModel() const { return *m_list; }
    // The conversation whose workspace sheet is open.
    const std::optional<TeamWorkspaceTarget> &reviewing() const { return m_reviewing; }
    QDialog *workspaceSheet() const { return m_workspaceSheet; }
    void review(const StoredWorktree &row);
    // The inactivity filter starts as the person last left it, and each choice of theirs is kept.
    void rememberFilter(Defaults &defaults);
    static constexpr char onlyInactiveKey[] = "storage.onlyInactive";

    void reject() override; // nothing while an operation runs; quitting still works

    // The actions of one row, as the menu key or a right click opens them; null when none is open.
    QMenu *rowMenu() const { return m_rowMenu; }

    static constexpr int reloadSeconds = 15;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildSettings(QVBoxLayout *column);
    void syncState();
    void syncRows();
    void syncProjects();
    void periodicReload();
    void selectRow(int row, bool on);
    void keepRow(int row, bool kept);
    void actOnRow(int row);
    void showRowMenu(int row, const QPoint &globalPos);

    QPointer<TeamModel> m_team;
    StorageModel *m_model;
    StorageListModel *m_list;
    std::optional<TeamWorkspaceTarget> m_reviewing;
    QPointer<QDialog> m_workspaceSheet;
    QTimer m_reload;
    bool m_shown = false;
    QList<QString> m_shownProjects; // the ids the project picker and exception rows were built for

    QWidget *m_column = nullptr;
    SwitchButton *m_enabled = nullptr;
    QSpinBox *m_days = nullptr;
    QLabel *m_graceNote = nullptr;
    QToolButton *m_exceptionsToggle = nullptr;
    QScrollArea *m_exceptionsArea = nullptr;
    QWidget *m_exceptions = nullptr;
    QComboBox *m_project = nullptr;
    QCheckBox *m_inactive = nullptr;
    QCheckBox *m_freed = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_view = nullptr;
    ui::AnnouncedLabel *m_result = nullptr;
    InlineError *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_cleanSelected = nullptr;
    QPushButton *m_cleanEligible = nullptr;
    QWidget *m_recoveryRow = nullptr;
    QPushButton *m_cancel = nullptr;
    QPointer<QMenu> m_rowMenu;
};

} // namespace kelm
