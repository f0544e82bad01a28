// One Team member's loops: the schedules assigned to it, its runs with their controls, and the switch that
// pauses its automatic starts.
#pragma once

#include "model/schedule_request.h"
#include "schedules/maintenance_list_model.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QListView;

namespace kelm {

class AppModel;
class InlineError;
class LoopRowDelegate;
class MaintenanceListModel;
class MaintenanceRunState;
class SwitchButton;

class MemberMaintenanceView : public QDialog {
    Q_OBJECT
public:
    MemberMaintenanceView(AppModel &model, TeamMember member, QWidget *parent = nullptr);

    // The Team model's record of the member, or the one given at opening when it is gone.
    TeamMember current() const;
    MaintenanceListModel *listModel() const { return m_list; }
    QListView *listView() const { return m_view; }
    SwitchButton *pauseSwitch() const { return m_pause; }
    std::optional<QString> error() const;
    // The schedules the assign menu offers: every one not already this member's.
    QList<ScheduledTask> assignable() const;

    // Opens the editor on a row of "Assigned schedules".
    void activateRow(int row);
    void openEditor(ScheduleRequest request);
    void setPaused(bool paused);

private:
    void reload();
    void showPaused();
    QWidget *makeControls(const MaintenanceRow &row, QWidget *parent);
    static QCoro::Task<void> sendPause(QPointer<MemberMaintenanceView> self, QPointer<AppModel> model,
                                       QString memberID, bool paused);

    QPointer<AppModel> m_model;
    TeamMember m_member;
    MaintenanceListModel *m_list;
    DateLabelCache m_labels;
    MaintenanceRunState *m_runState;
    LoopRowDelegate *m_delegate;
    QListView *m_view;
    SwitchButton *m_pause;
    InlineError *m_error;
};

} // namespace kelm
