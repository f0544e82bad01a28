/*
 * Builds a fixed-width dialog over the notification service and keeps its master switch and error
 * line in step with it. A click on the switch starts a detached request, and the service's change
 * signals bring the outcome back through sync(). The two event boxes bypass that loop: they are
 * read once from the service's defaults and written straight back on each toggle.
 */
#include "services/views/team_notification_settings.h"

#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "services/team_notifications.h"
#include "ui/keys/return_key.h"
#include "ui/text/ui_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelm {

TeamNotificationSettings::TeamNotificationSettings(TeamNotifications &notifications, QWidget *parent)
    : QDialog(parent)
    , m_notifications(&notifications) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Agent notifications"));
    // The 48 is the left and right margin of 24 each, which leaves 450 for the content; change
    // them together.
    setFixedWidth(450 + 48);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Agent notifications"), this);
    title->setFont(ui::font(ui::TextStyle::Title2, font()));
    column->addWidget(title);

    m_enabled = new QCheckBox(QStringLiteral("Enable desktop notifications"), this);
    m_enabled->setObjectName(QStringLiteral("notificationsEnabled"));
    column->addWidget(m_enabled);
    // Listens to clicked, not toggled: sync() calls setChecked(), which emits toggled on a change
    // but never clicked, so showing the service's state cannot send a new request.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        if (m_notifications)
            detach(m_notifications->setEnabled(on), "switching notifications");
    });

    Defaults &defaults = notifications.defaults();
    const auto kind = [&](const QString &text, const QString &key) {
        auto *box = new QCheckBox(text, this);
        // A key never stored counts as on. The box is set before the connection below is made, so
        // opening the dialog writes nothing to the defaults.
        box->setChecked(defaults.boolean(key).value_or(true));
        connect(box, &QCheckBox::toggled, this, [&defaults, key](bool on) { defaults.setValue(key, on); });
        column->addWidget(box);
        return box;
    };
    m_input = kind(QStringLiteral("Needs input or intervention"), TeamNotifications::inputSwitchKey);
    m_input->setObjectName(QStringLiteral("notifyInput"));
    m_finished = kind(QStringLiteral("Work finished"), TeamNotifications::finishedSwitchKey);
    m_finished->setObjectName(QStringLiteral("notifyFinished"));

    auto *note =
        new QLabel(QString::fromUtf8("Notifications appear while Kelm is in the background. Routine "
                                     "maintenance follows each schedule\u2019s Show results setting. "
                                     "Your desktop\u2019s Do Not Disturb and notification settings "
                                     "also apply."),
                   this);
    note->setWordWrap(true);
    note->setFont(ui::font(ui::TextStyle::Callout, font()));
    ui::makeSecondary(note);
    column->addWidget(note);

    m_error = new ui::AnnouncedLabel(this);
    m_error->setObjectName(QStringLiteral("notificationsError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(palette);
    column->addWidget(m_error);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    column->addLayout(row);

    connect(&notifications, &TeamNotifications::enabledChanged, this, &TeamNotificationSettings::sync);
    connect(&notifications, &TeamNotifications::errorChanged, this, &TeamNotificationSettings::sync);
    // The signals report only later changes, so the first state has to be pulled here.
    sync();
}

void TeamNotificationSettings::sync() {
    if (!m_notifications)
        return;
    // Takes the service's word over the click: if enabled() is still false when a signal arrives,
    // a box just ticked goes back to unticked.
    m_enabled->setChecked(m_notifications->enabled());
    const std::optional<QString> error = m_notifications->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // Showing or hiding the error changes the height needed. The resize waits for the next turn of
    // the event loop, when the layout can have taken the change in, and is dropped if the dialog
    // is destroyed first.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { adjustSize(); });
}

} // namespace kelm
