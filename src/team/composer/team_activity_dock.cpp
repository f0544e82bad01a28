/*
 * Lays out a single row with one button at its right end, which opens the notification settings as
 * a window-modal sheet. The constructor does all the work: it builds the button and gives its
 * click a guarded pointer to the team's notifications, so each click creates a new sheet that
 * deletes itself when closed.
 */
#include "team/composer/team_activity_dock.h"

#include "services/team_notifications.h"
#include "services/views/team_notification_settings.h"
#include "team/model/team_model.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QToolButton>

namespace kelm {

TeamActivityDock::TeamActivityDock(AppModel &model, TeamModel &team, TeamTabs &tabs, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(tabs);
    // Reminders and attention items are to come; the notification settings live here already.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addStretch(1);
    auto *settings = new QToolButton(this);
    settings->setObjectName(QStringLiteral("notificationSettings"));
    settings->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-notification")));
    settings->setText(QStringLiteral("Notifications"));
    // A theme without this icon gives a null QIcon, and the text then keeps the button from being
    // blank.
    settings->setToolButtonStyle(settings->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    settings->setAutoRaise(true);
    settings->setToolTip(QStringLiteral("Notification settings"));
    settings->setAccessibleName(QStringLiteral("Notification settings"));
    layout->addWidget(settings);
    // The click can come after the notifications object is gone; the QPointer is null by then and
    // the click does nothing.
    QPointer<TeamNotifications> notifications(&team.notifications());
    connect(settings, &QToolButton::clicked, this, [this, notifications] {
        if (!notifications)
            return;
        auto *sheet = new TeamNotificationSettings(*notifications, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    });
}

} // namespace kelm
