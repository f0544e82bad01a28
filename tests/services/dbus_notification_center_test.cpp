// The D-Bus notification centre against a small fake notification service on a private session bus of
// its own, the fake on its own connection: what Notify receives, CloseNotification, and a click.
#include "fake_notification_service_fixture.h"
#include "platform/dbus_notification_center.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using kelm::test::NotifyCall;

class DBusNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fake.startBus())
            GTEST_SKIP() << fake.error().toStdString();
    }

    void TearDown() override { center.reset(); }

    bool registerService() { return fake.registerService(); }

    kelm::DBusNotificationCenter &make() {
        center = std::make_unique<kelm::DBusNotificationCenter>(fake.clientConnection());
        return *center;
    }

    static kelm::DesktopNotification notification(const QString &id) {
        return {id, QStringLiteral("Ada \u00B7 Atlas"), QStringLiteral("Your input is needed \u00B7 Fix it"),
                QStringLiteral("c1"), QStringLiteral("kelm://team/m1/c1")};
    }

    kelm::test::FakeNotificationService fake;
    std::unique_ptr<kelm::DBusNotificationCenter> center;
};

TEST_F(DBusNotificationCenterTest, AvailableOnlyWhileTheServiceAnswers) {
    kelm::DBusNotificationCenter &centre = make();
    EXPECT_FALSE(kelm::test::await(centre.available()));
    ASSERT_TRUE(registerService());
    EXPECT_TRUE(kelm::test::await(centre.available()));
}

TEST_F(DBusNotificationCenterTest, NotifyCarriesTheTextsAndADefaultAction) {
    ASSERT_TRUE(registerService());
    kelm::DBusNotificationCenter &centre = make();
    centre.post(notification(QStringLiteral("input:c1:k1")));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return centre.serverID(QStringLiteral("input:c1:k1")) != 0; }));
    ASSERT_EQ(fake.calls.size(), 1);
    const NotifyCall &call = fake.calls.first();
    EXPECT_EQ(call.application, QStringLiteral("Corvanta Kelm"));
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, QString::fromUtf8("Ada \u00B7 Atlas"));
    EXPECT_EQ(call.body, QString::fromUtf8("Your input is needed \u00B7 Fix it"));
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("app.corvanta.kelm"));
    EXPECT_EQ(call.timeout, -1);
    EXPECT_EQ(call.icon, kelm::Icons::applicationIconAddress())
        << "the application's icon, not the service's";
    EXPECT_FALSE(call.icon.isEmpty());

    // Posting the same event again replaces the shown one.
    centre.post(notification(QStringLiteral("input:c1:k1")));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls.last().replaces, centre.serverID(QStringLiteral("input:c1:k1")));
}

TEST(DBusNotificationBodyTest, EscapedOnlyForAServerThatReadsMarkup) {
    struct Case {
        QString body;
        QString markup; // as sent to a server with "body-markup"
    };
    const Case cases[] = {
        {"Q&A page", "Q&amp;A page"},
        {"if a < b && c > d", "if a &lt; b &amp;&amp; c &gt; d"},
        {"<b>not bold</b>", "&lt;b&gt;not bold&lt;/b&gt;"},
        {"&amp; stays as typed", "&amp;amp; stays as typed"},
        {"Plain \u00B7 text", "Plain \u00B7 text"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kelm::DBusNotificationCenter::bodyText(c.body, true), c.markup) << c.body.toStdString();
        EXPECT_EQ(kelm::DBusNotificationCenter::bodyText(c.body, false), c.body) << c.body.toStdString();
    }
}

TEST_F(DBusNotificationCenterTest, BodiesFollowTheServersCapabilitiesAskedOnce) {
    struct Case {
        QStringList capabilities;
        QString body;
    };
    const Case cases[] = {
        {{"actions", "body", "body-markup"}, "Fix &lt;Login&gt; &amp; docs"},
        {{"actions", "body"}, "Fix <Login> & docs"},
    };
    ASSERT_TRUE(registerService());
    for (const Case &c : cases) {
        fake.calls.clear();
        fake.capabilityQueries = 0;
        fake.capabilities = c.capabilities;
        kelm::DBusNotificationCenter &centre = make();
        kelm::DesktopNotification first = notification(QStringLiteral("input:c1:k1"));
        first.body = QStringLiteral("Fix <Login> & docs");
        kelm::DesktopNotification second = first;
        second.id = QStringLiteral("reply:c2:r");
        centre.post(first);
        centre.post(second);
        ASSERT_TRUE(kelm::test::spinUntil([&] { return fake.calls.size() == 2; }));
        centre.post(first);
        ASSERT_TRUE(kelm::test::spinUntil([&] { return fake.calls.size() == 3; }));
        for (const NotifyCall &call : fake.calls) {
            EXPECT_EQ(call.body, c.body);
            EXPECT_EQ(call.summary, QString::fromUtf8("Ada \u00B7 Atlas")) << "the summary is never markup";
        }
        EXPECT_EQ(fake.capabilityQueries, 1);
    }
}

TEST_F(DBusNotificationCenterTest, RemovingClosesTheServersNotification) {
    ASSERT_TRUE(registerService());
    kelm::DBusNotificationCenter &centre = make();
    centre.post(notification(QStringLiteral("input:c1:k1")));
    centre.post(notification(QStringLiteral("reply:c2:r")));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return centre.serverID(QStringLiteral("reply:c2:r")) != 0; }));
    const uint first = centre.serverID(QStringLiteral("input:c1:k1"));
    centre.remove({QStringLiteral("input:c1:k1"), QStringLiteral("never-posted")});
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !fake.closed.isEmpty(); }));
    EXPECT_EQ(fake.closed, QList<uint>{first});
    EXPECT_EQ(centre.serverID(QStringLiteral("input:c1:k1")), 0u);

    const uint second = centre.serverID(QStringLiteral("reply:c2:r"));
    centre.removeAll();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return fake.closed.size() == 2; }));
    EXPECT_EQ(fake.closed.last(), second);

    // Withdrawn before the server answered: closed as soon as it does.
    centre.post(notification(QStringLiteral("input:c9:k")));
    centre.remove({QStringLiteral("input:c9:k")});
    ASSERT_TRUE(kelm::test::spinUntil([&] { return fake.closed.size() == 3; }));
    EXPECT_EQ(centre.serverID(QStringLiteral("input:c9:k")), 0u);
}

TEST_F(DBusNotificationCenterTest, AClickThroughActionInvokedReportsTheLink) {
    ASSERT_TRUE(registerService());
    kelm::DBusNotificationCenter &centre = make();
    QStringList clicked;
    QObject::connect(&centre, &kelm::NotificationCenter::activated,
                     [&](const QString &session) { clicked.append(session); });
    centre.post(notification(QStringLiteral("input:c1:k1")));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return centre.serverID(QStringLiteral("input:c1:k1")) != 0; }));
    const uint id = centre.serverID(QStringLiteral("input:c1:k1"));
    emit fake.ActionInvoked(id + 100, QStringLiteral("default")); // another application's
    emit fake.ActionInvoked(id, QStringLiteral("other"));
    emit fake.ActionInvoked(id, QStringLiteral("default"));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !clicked.isEmpty(); }));
    // The signals arrive in the order they were sent: the last one's click came after the others'.
    ASSERT_TRUE(kelm::test::spinPastPosted()) << "what the click handed on never ran";
    EXPECT_EQ(clicked, QStringList{QStringLiteral("kelm://team/m1/c1")});

    emit fake.NotificationClosed(id, 2);
    ASSERT_TRUE(kelm::test::spinUntil([&] { return centre.serverID(QStringLiteral("input:c1:k1")) == 0; }));
}

} // namespace
