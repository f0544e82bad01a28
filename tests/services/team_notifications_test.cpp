// Which overviews notify, what the notifications say, what is withdrawn, and where a click goes; with a
// fake notification centre and a throwaway defaults file.
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "services/team_notifications.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kelm::DesktopNotification;
using kelm::TeamNotifications;
using kelm::TeamOverviewConversation;
using kelm::TeamOverviewMember;

// Records what the service asks of the desktop instead of showing anything. Tests also emit its
// inherited activated signal to play a click on a notification.
class FakeCenter : public kelm::NotificationCenter {
public:
    QCoro::Task<bool> available() override {
        // Counted before the answer is given, so a test can tell a refusal by the desktop from a
        // refusal made without asking it.
        ++asked;
        co_return answers;
    }
    void post(const DesktopNotification &notification) override { posted.append(notification); }
    void remove(const QStringList &ids) override { removed.append(ids); }
    void removeAll() override { ++removedAll; }

    bool answers = true;
    int asked = 0;
    QList<DesktopNotification> posted;
    QStringList removed;
    int removedAll = 0;
};

// A conversation waiting for the user. Its id and key end up in the event id: question("c1", "k1")
// is expected as "input:c1:k1", so a changed key makes a new event for the same conversation.
TeamOverviewConversation question(const QString &id, const QString &key) {
    TeamOverviewConversation conversation;
    conversation.id = id;
    conversation.title = QStringLiteral("Fix the login");
    conversation.needsInput = true;
    conversation.inputKey = key;
    conversation.inputReasons = {QStringLiteral("question")};
    return conversation;
}

// A conversation with one unread reply, expected as "reply:<id>:<key>". Leaving out the status
// keeps it absent, which is a different case from an idle one.
TeamOverviewConversation reply(const QString &id, const QString &key, std::optional<QString> status = {}) {
    TeamOverviewConversation conversation;
    conversation.id = id;
    conversation.title = QStringLiteral("Release notes");
    conversation.unreadCount = 1;
    conversation.replyKey = key;
    conversation.status = std::move(status);
    return conversation;
}

TeamOverviewMember member(const QString &id, std::optional<QString> project,
                          QList<TeamOverviewConversation> conversations) {
    TeamOverviewMember record;
    record.id = id;
    record.name = QStringLiteral("Ada");
    record.projectId = std::move(project);
    record.conversations = std::move(conversations);
    return record;
}

class TeamNotificationsTest : public ::testing::Test {
protected:
    // Notifications are switched on in the defaults before a service exists, because the service
    // reads this switch when it is built.
    TeamNotificationsTest()
        : defaults(dir.filePath(QStringLiteral("defaults.json"))) {
        defaults.setValue(TeamNotifications::enabledKey, true);
    }

    // Builds a service on the same defaults and centre, replacing the one before, so a second call
    // acts like a restart with the stored lists kept. References from an earlier call are dead
    // after that. The lambdas read bundled and active when called, so a test can change them on a
    // live service.
    TeamNotifications &make() {
        kelm::TeamNotificationsEnvironment environment;
        environment.makeCenter = [this] { return center; };
        environment.defaults = &defaults;
        environment.fromBundle = [this] { return bundled; };
        environment.applicationActive = [this] { return active; };
        notifications = std::make_unique<TeamNotifications>(environment);
        return *notifications;
    }

    // Links the service wants opened are collected in opened, where the click test looks for them.
    void update(const QList<TeamOverviewMember> &members) {
        notifications->update(members, projects, [this](const QString &link) { opened.append(link); });
    }

    QStringList seen() const {
        QStringList ids;
        for (const QJsonValue &value : defaults.array(TeamNotifications::seenKey).value_or(QJsonArray()))
            ids.append(value.toString());
        return ids;
    }

    // The order of these members matters: defaults takes its path from dir, and notifications
    // keeps a pointer to defaults, so it is declared later and destroyed first.
    QTemporaryDir dir;
    kelm::Defaults defaults;
    std::shared_ptr<FakeCenter> center = std::make_shared<FakeCenter>();
    std::unique_ptr<TeamNotifications> notifications;
    bool bundled = true;
    bool active = false;
    QList<kelm::Project> projects{kelm::Project{}};
    QStringList opened;

    void SetUp() override {
        projects[0].id = QStringLiteral("p1");
        projects[0].name = QStringLiteral("Atlas");
    }
};

TEST_F(TeamNotificationsTest, TheFirstOverviewOnlyRecordsWhatIsThere) {
    TeamNotifications &service = make();
    const QList<TeamOverviewMember> overview{member("m1", QStringLiteral("p1"), {question("c1", "k1")})};
    service.update(overview, projects, {});
    EXPECT_TRUE(center->posted.isEmpty());
    EXPECT_EQ(seen(), QStringList{"input:c1:k1"});
    // Beside the list of seen events the service stores the questions still open, which it needs
    // to tell later which were answered.
    EXPECT_EQ(defaults.array(TeamNotifications::inputKey), QJsonArray{"input:c1:k1"});
    // The second overview is no longer the first, so silence here comes from the seen list and not
    // from the first-overview rule.
    service.update(overview, projects, {});
    EXPECT_TRUE(center->posted.isEmpty());
}

TEST_F(TeamNotificationsTest, ANewQuestionInTheBackgroundPostsOneNotification) {
    make();
    // An empty first overview uses up the pass that only records; without it the question below
    // would be noted silently.
    update({member("m1", QStringLiteral("p1"), {})});
    update({member("m1", QStringLiteral("p1"), {question("c1", "k1")})});
    ASSERT_EQ(center->posted.size(), 1);
    const DesktopNotification &posted = center->posted.first();
    EXPECT_EQ(posted.id, "input:c1:k1");
    EXPECT_EQ(posted.title, QString::fromUtf8("Ada \u00B7 Atlas"));
    EXPECT_EQ(posted.body, QString::fromUtf8("Your input is needed \u00B7 Fix the login"));
    EXPECT_EQ(posted.threadId, "c1");
    EXPECT_EQ(posted.session, "kelm://team/m1/c1");
    update({member("m1", QStringLiteral("p1"), {question("c1", "k1")})});
    EXPECT_EQ(center->posted.size(), 1) << "the same question posts nothing more";
    update({member("m1", QStringLiteral("p1"), {question("c1", "k2")})});
    EXPECT_EQ(center->posted.size(), 2) << "a new question has a new key";
}

TEST_F(TeamNotificationsTest, EventsAndTitlesFollowTheConversation) {
    make();
    update({});
    // This conversation has both an open question and an unread reply. One event is expected for
    // it, "input:c2:k", so the question takes precedence.
    TeamOverviewConversation both = question("c2", "k");
    both.unreadCount = 3;
    both.replyKey = QStringLiteral("r");
    TeamOverviewConversation reasons = question("c3", QString());
    // With no key from the server the reasons stand in for it, joined without a separator:
    // "approval" and "question" give "input:c3:approvalquestion".
    reasons.inputKey.reset();
    reasons.inputReasons = {QStringLiteral("approval"), QStringLiteral("question")};
    update(
        {member("m1", std::nullopt, {both, reasons}),
         member("m2", QStringLiteral("gone"),
                {reply("c4", "r1", QStringLiteral("working")), reply("c5", "r1", QStringLiteral("waiting")),
                 reply("c6", "r1", QStringLiteral("connecting")), reply("c7", "r1", QStringLiteral("idle")),
                 reply("c8", "r1")})});
    QStringList ids;
    for (const DesktopNotification &posted : center->posted)
        ids.append(posted.id);
    // A reply counts as finished work when the status is idle or absent. Those still working,
    // waiting or connecting (c4 to c6) post nothing.
    EXPECT_EQ(ids, (QStringList{"input:c2:k", "input:c3:approvalquestion", "reply:c7:r1", "reply:c8:r1"}));
    // The two titles cover different paths to the same fallback: the first member has no project,
    // the other names one that is not in the list.
    EXPECT_EQ(center->posted[0].title, QString::fromUtf8("Ada \u00B7 Organization"));
    EXPECT_EQ(center->posted[2].title, QString::fromUtf8("Ada \u00B7 Organization"));
    EXPECT_EQ(center->posted[2].body, QString::fromUtf8("Work finished \u00B7 Release notes"));
}

TEST_F(TeamNotificationsTest, WhatArrivesWhileNotifyingIsOffIsNeverNotifiedLater) {
    make();
    update({});
    // With the app in front the question is recorded but not posted, so it stays silent after the
    // app goes to the background.
    active = true;
    update({member("m1", {}, {question("c1", "k1")})});
    // The same rule for a kind that is switched off: the reply is marked seen while its switch is
    // off, and turning the switch back on does not bring it up.
    defaults.setValue(TeamNotifications::finishedSwitchKey, false);
    active = false;
    update({member("m1", {}, {question("c1", "k1"), reply("c2", "r1")})});
    EXPECT_TRUE(center->posted.isEmpty());
    defaults.setValue(TeamNotifications::finishedSwitchKey, true);
    update({member("m1", {}, {question("c1", "k1"), reply("c2", "r1")})});
    EXPECT_TRUE(center->posted.isEmpty());
    EXPECT_EQ(seen(), (QStringList{"input:c1:k1", "reply:c2:r1"}));
}

TEST_F(TeamNotificationsTest, AnsweredQuestionsAreWithdrawnWhileEnabled) {
    make();
    update({member("m1", {}, {question("c1", "k1"), question("c2", "k2"), reply("c3", "r")})});
    // Both c1 and c3 have gone, yet just the question's id is withdrawn; a reply notification
    // stays.
    update({member("m1", {}, {question("c2", "k2")})});
    EXPECT_EQ(center->removed, QStringList{"input:c1:k1"});
    defaults.setValue(TeamNotifications::enabledKey, false);
    // Changing the stored value does not reach a running service, hence the new one. The next
    // overview drops c2 as well, which would be withdrawn if notifications were on.
    make(); // read again at start
    update({member("m1", {}, {})});
    EXPECT_EQ(center->removed, QStringList{"input:c1:k1"}) << "nothing is withdrawn while off";
}

// Being outside the bundle stops posting and withdrawing, but not the bookkeeping, so the question
// is still listed as seen.
TEST_F(TeamNotificationsTest, OutsideTheBundleNothingIsPostedButTheListsAreKept) {
    bundled = false;
    make();
    update({});
    update({member("m1", {}, {question("c1", "k1")})});
    update({member("m1", {}, {})});
    EXPECT_TRUE(center->posted.isEmpty());
    EXPECT_TRUE(center->removed.isEmpty());
    EXPECT_EQ(seen(), QStringList{"input:c1:k1"});
}

TEST_F(TeamNotificationsTest, TheSeenListKeepsTheLatestTwoThousand) {
    make();
    update({});
    QList<TeamOverviewConversation> conversations;
    // One event over the limit of 2000: c0 to c2000 arrive in order, c0 falls out, and the list
    // runs from c1 to c2000.
    for (int i = 0; i < 2001; ++i)
        conversations.append(reply(QStringLiteral("c%1").arg(i), "r"));
    update({member("m1", {}, conversations)});
    const QStringList ids = seen();
    ASSERT_EQ(ids.size(), 2000);
    EXPECT_EQ(ids.first(), "reply:c1:r");
    EXPECT_EQ(ids.last(), "reply:c2000:r");
    // The dropped event is new again to a later overview.
    center->posted.clear();
    // Having lost its entry, c0 counts as unseen and posts once more; the list was cleared above
    // so that this is the sole post counted.
    update({member("m1", {}, {reply("c0", "r")})});
    EXPECT_EQ(center->posted.size(), 1);
}

TEST_F(TeamNotificationsTest, AClickBeforeTheFirstOverviewWaitsForIt) {
    make();
    // No overview has come yet, so the service has no callback for opening links and must hold
    // this one. The web address after it is ignored and does not displace the held link.
    emit center->activated(QStringLiteral("kelm://team/m1/c1"));
    emit center->activated(QStringLiteral("https://example.com/"));
    EXPECT_TRUE(opened.isEmpty());
    update({});
    EXPECT_EQ(opened, QStringList{"kelm://team/m1/c1"});
    // Once a callback is known a team link opens at once. Another kind of kelm link and text that
    // is no link are dropped.
    emit center->activated(QStringLiteral("kelm://team/m1/c2"));
    emit center->activated(QStringLiteral("kelm://entry/c2"));
    emit center->activated(QStringLiteral("not a link"));
    EXPECT_EQ(opened, (QStringList{"kelm://team/m1/c1", "kelm://team/m1/c2"}));
}

TEST_F(TeamNotificationsTest, SwitchingOnNeedsTheBundleAndAnAnsweringService) {
    defaults.setValue(TeamNotifications::enabledKey, false);
    bundled = false;
    TeamNotifications *service = &make();
    kelm::test::await(service->setEnabled(true));
    EXPECT_EQ(service->error(), QStringLiteral("Notifications require the installed Kelm app."));
    EXPECT_FALSE(service->enabled());
    // The bundle is checked before the desktop, so the centre was not asked.
    EXPECT_EQ(center->asked, 0);

    bundled = true;
    center->answers = false;
    // A fresh service carries no error over from the attempt above, so the message checked next
    // belongs to this one.
    service = &make();
    kelm::test::await(service->setEnabled(true));
    EXPECT_EQ(service->error(), QStringLiteral("Notifications are unavailable on this desktop. Start its "
                                               "notification service, then try again."));
    EXPECT_FALSE(service->enabled());

    center->answers = true;
    // Retrying on the same service shows that success clears the earlier error as well as storing
    // the switch.
    kelm::test::await(service->setEnabled(true));
    EXPECT_EQ(service->error(), std::nullopt);
    EXPECT_TRUE(service->enabled());
    EXPECT_EQ(defaults.boolean(TeamNotifications::enabledKey), true);

    kelm::test::await(service->setEnabled(false));
    EXPECT_FALSE(service->enabled());
    EXPECT_EQ(defaults.boolean(TeamNotifications::enabledKey), false);
    // Switching off clears the desktop once. The count covers the whole test, so the refused
    // attempts cleared nothing.
    EXPECT_EQ(center->removedAll, 1);
}

} // namespace
