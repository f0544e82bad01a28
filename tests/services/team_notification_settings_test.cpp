// The notification settings sheet: the master switch goes through TeamNotifications and shows its
// refusal; the two kinds are user defaults, true when absent.
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "services/team_notifications.h"
#include "services/views/team_notification_settings.h"
#include "test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kelm::TeamNotifications;

// Stands in for the desktop's notification service. It starts out not answering, so the first
// attempt to switch on is refused until the test sets answers to true; posting and removing do
// nothing because the test looks at the sheet and the defaults.
class Center : public kelm::NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return answers; }
    void post(const kelm::DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
    bool answers = false;
};

TEST(TeamNotificationSettingsSheet, SwitchesThroughTheServiceAndKeepsTheKindsInDefaults) {
    QTemporaryDir dir;
    kelm::Defaults defaults(dir.filePath("defaults.json"));
    // Stored before the sheet is built, so one box starts from a saved false while the other shows
    // the fallback for a missing key.
    defaults.setValue(TeamNotifications::finishedSwitchKey, false);
    auto center = std::make_shared<Center>();
    kelm::TeamNotificationsEnvironment environment;
    environment.makeCenter = [center] { return center; };
    environment.defaults = &defaults;
    environment.fromBundle = [] { return true; };
    environment.applicationActive = [] { return false; };
    TeamNotifications notifications(environment);
    kelm::TeamNotificationSettings sheet(notifications);
    // isVisible() is false for a child of a hidden window, so the error label checks below need
    // the sheet shown.
    sheet.show();

    auto *enabled = sheet.findChild<QCheckBox *>("notificationsEnabled");
    auto *input = sheet.findChild<QCheckBox *>("notifyInput");
    auto *finished = sheet.findChild<QCheckBox *>("notifyFinished");
    auto *error = sheet.findChild<QLabel *>("notificationsError");
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_TRUE(input->isChecked()) << "true when absent";
    EXPECT_FALSE(finished->isChecked());
    EXPECT_FALSE(error->isVisible());

    enabled->click();
    // The click starts an asynchronous request, so the test spins the event loop until the refusal
    // arrives before it looks at the box.
    ASSERT_TRUE(kelm::test::spinUntil([&] { return notifications.error().has_value(); }));
    EXPECT_FALSE(enabled->isChecked()) << "a refused switch goes back off";
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith("Notifications are unavailable on this desktop."));

    center->answers = true;
    enabled->click();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return notifications.enabled(); }));
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_FALSE(error->isVisible());

    // One box goes from true to false and the other from false to true, so both directions of
    // writing are covered.
    input->click();
    finished->click();
    EXPECT_EQ(defaults.boolean(TeamNotifications::inputSwitchKey), false);
    EXPECT_EQ(defaults.boolean(TeamNotifications::finishedSwitchKey), true);
}

} // namespace
