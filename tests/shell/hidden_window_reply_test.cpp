// The main window goes from the screen while a member's reply is on its way, over the stand-in core: the
// application stays the active one (closing its only window does not change that), yet the person sees
// nothing, so the reply stays unread and its desktop notification goes out.
#include "core/core_client.h"
#include "model/json_decoder.h"
#include "model/team_overview_member.h"
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "services/team_notifications.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelm {
namespace {

using namespace std::chrono_literals;

class HiddenWindowCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return true; }
    void post(const DesktopNotification &notification) override { posted.append(notification); }
    void remove(const QStringList &) override {}
    void removeAll() override {}

    QList<DesktopNotification> posted;
};

enum class LeaveScreen { Close, Hide };

class HiddenWindowReply : public ::testing::TestWithParam<LeaveScreen> {};

// The conversation's unread count as the core has it.
int unreadOnTheCore(CoreClient &client, const QString &conversationID) {
    const TeamOverview overview = decodeRecord<TeamOverview>(test::await(client.call("team.overview", {})));
    for (const TeamOverviewMember &member : overview.members) {
        for (const TeamOverviewConversation &conversation : member.conversations) {
            if (conversation.id == conversationID)
                return conversation.unreadCount;
        }
    }
    return -1;
}

bool hasFinishedReply(const TeamState &state) {
    return state.status == "ready" &&
           std::any_of(state.messages.cbegin(), state.messages.cend(), [](const TeamMessage &message) {
               return message.kind == "agentMessage" && message.status == "completed";
           });
}

bool showsFinishedReply(const TeamTranscriptPanel &panel) {
    return std::any_of(panel.chatRows().cbegin(), panel.chatRows().cend(), [](const TeamChatRow &row) {
        return std::any_of(row.messages.cbegin(), row.messages.cend(), [](const TeamMessage &message) {
            return message.kind == "agentMessage" && message.status == "completed";
        });
    });
}

TEST_P(HiddenWindowReply, StaysUnreadAndIsNotified) {
    KELM_NODE_OR_SKIP(node);
    test::RealCore real(node);
    QTemporaryDir repository;
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModel app(client, nullptr, real.appSettings());
    test::await(app.start());
    test::createWebsiteProject(app, *client);
    const QString memberID =
        test::saveMember(*client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                   .repositoryPath = repository.path()});
    ASSERT_FALSE(memberID.isEmpty());
    const QString conversationID =
        QJsonDocument::fromJson(test::await(client->call("team.state", QJsonObject{{"memberId", memberID}})))
            .object()
            .value("conversationId")
            .toString();
    await(app.refresh());

    // The application's own notifications, but for a recording centre and this bundle-less test program.
    auto center = std::make_shared<HiddenWindowCenter>();
    real.defaults.setValue(TeamNotifications::enabledKey, true);
    TeamNotificationsEnvironment environment = TeamNotificationsEnvironment::application();
    environment.makeCenter = [center] { return center; };
    environment.defaults = &real.defaults;
    environment.fromBundle = [] { return true; };
    TeamNotifications notifications(environment);
    QObject::connect(&app.team(), &TeamModel::overviewUpdated, &notifications, [&] {
        notifications.update(app.team().overviewMembers(), app.snapshot().projects, {});
    });

    auto *window = new MainWindow(app, false, MenuActions{});
    window->setAttribute(Qt::WA_DeleteOnClose); // as the application's is
    const QPointer<MainWindow> guard(window);
    window->resize(MainWindow::kDefaultSize);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    app.openTeamSession("kelm://team/" + memberID + "/" + conversationID);
    ASSERT_TRUE(test::spinUntil([&] {
        auto *screen = window->findChild<TeamChatView *>();
        return screen && screen->isVisible() && app.team().state() &&
               app.team().state()->conversationId == conversationID;
    }));
    ASSERT_TRUE(test::spinUntil([&] { return app.team().overviewLoaded(); }));
    notifications.update(app.team().overviewMembers(), app.snapshot().projects, {}); // the first only records

    if (GetParam() == LeaveScreen::Close)
        window->close();
    else
        window->hide();
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive)
        << "the platform says nothing of a window gone from the screen, as X11 window managers do not";

    test::await(client->call("team.send", QJsonObject{{"memberId", memberID},
                                                      {"conversationId", conversationID},
                                                      {"text", "Summarise the release plan."}}));
    // The reply's arrival first, then each thing it proves by itself: a reply reported read is never
    // notified, so the notification is waited for only once the reply is known to be unread.
    ASSERT_TRUE(
        test::spinUntil([&] { return app.team().state() && hasFinishedReply(*app.team().state()); }, 30s))
        << "the reply reaches the Team model";
    // What could report it read has had its turn: the closed window is gone, or its transcript shows the
    // reply with no report on its way.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto *panel = guard ? guard->findChild<TeamTranscriptPanel *>() : nullptr;
            return !guard || (panel && !panel->workPending() && !panel->readReportPending() &&
                              showsFinishedReply(*panel));
        },
        30s))
        << "the transcript never took the reply in";
    ASSERT_NE(unreadOnTheCore(*client, conversationID), 0) << "the hidden transcript reported the reply read";
    ASSERT_TRUE(test::spinUntil([&] { return !center->posted.isEmpty(); }, 30s))
        << "no notification of the unread reply while no window is shown";
    const DesktopNotification &posted = center->posted.constFirst();
    EXPECT_TRUE(posted.id.startsWith("reply:" + conversationID)) << posted.id.toStdString();
    EXPECT_EQ(posted.session, "kelm://team/" + memberID + "/" + conversationID);

    delete guard.data();
    app.stop();
}

TEST(NotificationsInFront, OnlyWhileTheActiveApplicationShowsAWindow) {
    const std::function<bool()> inFront = TeamNotificationsEnvironment::application().applicationActive;
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(inFront()) << "in front, a notification would only interrupt";

    window.showMinimized();
    ASSERT_TRUE(test::spinUntil([&] { return window.isMinimized(); }));
    EXPECT_FALSE(inFront()) << "minimised";

    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(inFront());
    window.hide();
    EXPECT_FALSE(inFront()) << "hidden";
}

INSTANTIATE_TEST_SUITE_P(ClosedOrHidden, HiddenWindowReply,
                         ::testing::Values(LeaveScreen::Close, LeaveScreen::Hide),
                         [](const ::testing::TestParamInfo<LeaveScreen> &info) {
                             return info.param == LeaveScreen::Close ? std::string("Closed")
                                                                     : std::string("Hidden");
                         });

} // namespace
} // namespace kelm
