// One occurrence of a scheduled task: when it was due, its state, its instructions and result, and the
// run controls. The state, the detail, the controls and the result follow the snapshot while it is open.
#pragma once

#include "model/scheduled_task.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace kelm {

class AppModel;
class MaintenanceRunControls;
class MaintenanceRunState;

class OccurrenceDetail : public QDialog {
    Q_OBJECT
public:
    OccurrenceDetail(AppModel &model, MaintenanceRunState &state, Occurrence occurrence,
                     QWidget *parent = nullptr);

    // The snapshot's version of the occurrence, or the one opened when it is gone.
    Occurrence current() const;

private:
    void follow();

    QPointer<AppModel> m_model;
    Occurrence m_occurrence;
    QLabel *m_state;
    QLabel *m_detail;
    ui::AnnouncedLabel *m_result;
    MaintenanceRunControls *m_controls;
    QWidget *m_details;
};

} // namespace kelm
