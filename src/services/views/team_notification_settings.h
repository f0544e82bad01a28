// The small settings sheet of agent notifications: the master switch and the two kinds of event.
#pragma once

#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;

namespace kelm {

class TeamNotifications;

class TeamNotificationSettings : public QDialog {
    Q_OBJECT
public:
    explicit TeamNotificationSettings(TeamNotifications &notifications, QWidget *parent = nullptr);

private:
    void sync();

    QPointer<TeamNotifications> m_notifications;
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_input = nullptr;
    QCheckBox *m_finished = nullptr;
    ui::AnnouncedLabel *m_error = nullptr;
};

} // namespace kelm
