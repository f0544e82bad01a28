// The tray of entries queued for one agent session, under the detail column. Not built yet: while the
// queue holds entries it shows their number and opens the launch sheet.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kelm {

class AppModel;

class TaskQueueTray : public QWidget {
    Q_OBJECT
public:
    explicit TaskQueueTray(AppModel &model, QWidget *parent = nullptr);

private:
    void update();

    QPointer<AppModel> m_model;
    QLabel *m_label;
};

} // namespace kelm
