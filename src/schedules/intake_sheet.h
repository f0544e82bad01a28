// A collection's intake: the scheduled tasks that bring suggestions into it, each opened in the schedule
// editor, and new ones made with the collection already ticked.
#pragma once

#include "model/project.h"
#include "model/schedule_request.h"

#include <QDialog>
#include <QPointer>

class QListView;
class QStackedWidget;

namespace kelm {

class AppModel;
class EmptyState;
class MaintenanceListModel;

class IntakeSheet : public QDialog {
    Q_OBJECT
public:
    IntakeSheet(AppModel &model, Collection collection, QWidget *parent = nullptr);

    MaintenanceListModel *listModel() const { return m_list; }
    bool showsEmptyState() const;
    // The request a row or "Add intake task" opens the editor with.
    ScheduleRequest requestForRow(int row) const;
    ScheduleRequest requestForNew() const;

    void activateRow(int row);
    void addIntakeTask();

signals:
    // The editor a row or "Add intake task" opened; tests follow it.
    void editorOpened(QDialog *editor);

private:
    void reload();
    void openEditor(ScheduleRequest request);

    QPointer<AppModel> m_model;
    Collection m_collection;
    MaintenanceListModel *m_list;
    QStackedWidget *m_stack;
    QListView *m_view;
    EmptyState *m_empty;
};

} // namespace kelm
