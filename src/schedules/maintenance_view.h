// The Loops screen: a timeline of due and upcoming scheduled work, the list of schedules and the history
// of finished runs, over the selected project's snapshot.
#pragma once

#include "model/maintenance_rules.h"
#include "schedules/maintenance_list_model.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QListView;
class QStackedWidget;

namespace kelm {

class AppModel;
class EmptyState;
class MaintenanceRunState;

class MaintenanceView : public QWidget {
    Q_OBJECT
public:
    MaintenanceView(AppModel &model, QWidget *parent = nullptr);

    MaintenanceMode mode() const { return m_mode; }
    void setMode(MaintenanceMode mode);
    MaintenanceContent content() const { return m_content; }
    MaintenanceListModel *listModel() const { return m_list; }
    QListView *listView() const { return m_view; }

    // What a row does when pressed: opens the editor or the occurrence's detail.
    void activateRow(int row);
    void openNewSchedule();

private:
    void reload();

    QPointer<AppModel> m_model;
    MaintenanceMode m_mode = MaintenanceMode::Ready;
    MaintenanceContent m_content = MaintenanceContent::UpToDate;
    MaintenanceListModel *m_list;
    DateLabelCache m_labels;
    MaintenanceRunState *m_runState;
    QButtonGroup *m_modes;
    QStackedWidget *m_stack;
    QListView *m_view;
    EmptyState *m_noSchedules;
    EmptyState *m_noHistory;
    EmptyState *m_upToDate;
};

} // namespace kelm
