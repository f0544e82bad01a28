// TeamNotifications::update over an organization of 300 members with 5 conversations each, every event
// already seen and the seen list full (2,000 identifiers), beside the floor: the bare Defaults write of the
// same two arrays (the seen list and the open questions) that each overview ends with.
#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "services/team_notifications.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kelm;

namespace {

// Fixed loops and formatted numbers make every call return the same members, so the seen and
// question lists built from one result match it exactly. Each member has one open question and
// four unread replies, which gives 300 questions and 1,200 replies in all.
QList<TeamOverviewMember> organization() {
    QList<TeamOverviewMember> members;
    for (int m = 0; m < 300; ++m) {
        TeamOverviewMember member;
        member.id = QStringLiteral("6f1c9e2a-3d4b-4c5d-8e9f-%1").arg(m, 12, 10, QLatin1Char('0'));
        member.name = QStringLiteral("Member %1").arg(m);
        // The remainder keeps each id within the twelve that projects() makes: member 25 belongs
        // to project-1. Change both counts together.
        member.projectId = QStringLiteral("project-%1").arg(m % 12);
        for (int c = 0; c < 5; ++c) {
            TeamOverviewConversation conversation;
            // m * 5 + c numbers conversations across the whole organization without repeats, as
            // long as 5 stays the inner loop's count. Member 2's conversation 3 becomes 13, padded
            // with zeros to twelve digits.
            conversation.id =
                QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-%1").arg(m * 5 + c, 12, 10, QLatin1Char('0'));
            conversation.title = QStringLiteral("Conversation %1").arg(c);
            // The question has to be the first conversation, because inputList() takes only that
            // one from each member.
            if (c == 0) {
                conversation.needsInput = true;
                conversation.inputKey = QStringLiteral("question-%1").arg(m);
            } else {
                conversation.unreadCount = 2;
                conversation.replyKey = QStringLiteral("turn-%1-%2").arg(m).arg(c);
                conversation.status = QStringLiteral("ready");
            }
            member.conversations.append(conversation);
        }
        members.append(member);
    }
    return members;
}

QList<Project> projects() {
    QList<Project> out;
    for (int p = 0; p < 12; ++p) {
        Project project;
        project.id = QStringLiteral("project-%1").arg(p);
        project.name = QStringLiteral("Project %1").arg(p);
        out.append(project);
    }
    return out;
}

// The full seen list of this organization: its 1,500 events after 500 older ones.
QStringList seenList(const QList<TeamOverviewMember> &members) {
    QStringList seen;
    for (int i = 0; i < 500; ++i)
        seen.append(QStringLiteral("reply:older-%1:turn").arg(i));
    for (const TeamOverviewMember &member : members) {
        // The result of eventID is dereferenced unchecked, so a conversation added to
        // organization() must carry an event of its own.
        for (const TeamOverviewConversation &conversation : member.conversations)
            seen.append(*TeamNotifications::eventID(conversation));
    }
    return seen;
}

QStringList inputList(const QList<TeamOverviewMember> &members) {
    QStringList inputs;
    for (const TeamOverviewMember &member : members)
        inputs.append(*TeamNotifications::eventID(member.conversations.first()));
    return inputs;
}

// Reports itself available but drops whatever it is given, so the timing holds no desktop
// notification work.
class NoCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return true; }
    void post(const DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
};

void BM_TeamNotificationsUpdate(benchmark::State &state) {
    QTemporaryDir dir;
    // Declared after the directory and before the notifications that point to it: locals are
    // destroyed in reverse order, so each outlives its user.
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")), std::chrono::hours(1));
    const QList<TeamOverviewMember> members = organization();
    const QList<Project> list = projects();
    defaults.setValue(TeamNotifications::enabledKey, true);
    // Both lists are stored before the first update, so that events of this organization are
    // already recorded when it runs.
    defaults.setValue(TeamNotifications::seenKey, QJsonArray::fromStringList(seenList(members)));
    defaults.setValue(TeamNotifications::inputKey, QJsonArray::fromStringList(inputList(members)));
    TeamNotificationsEnvironment environment;
    environment.makeCenter = [] { return std::make_shared<NoCenter>(); };
    environment.defaults = &defaults;
    environment.fromBundle = [] { return true; };
    environment.applicationActive = [] { return false; };
    TeamNotifications notifications(environment);
    const TeamNotifications::OpenAction open = [](const QUrl &) {};
    notifications.update(members, list, open); // the first overview of the process
    for (auto _ : state)
        notifications.update(members, list, open);
    // Written by hand as 300 members times 5 conversations; it does not follow a change in
    // organization().
    state.counters["conversations"] = 1500;
}
BENCHMARK(BM_TeamNotificationsUpdate)->Unit(benchmark::kMicrosecond);

// The string lists are made once outside the loop, but turning them into JSON arrays of 2,000 and
// 300 entries is timed along with the writes.
void BM_DefaultsWriteOfTheTwoArrays(benchmark::State &state) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")), std::chrono::hours(1));
    const QList<TeamOverviewMember> members = organization();
    const QStringList seen = seenList(members);
    const QStringList inputs = inputList(members);
    for (auto _ : state) {
        defaults.setValue(TeamNotifications::seenKey, QJsonArray::fromStringList(seen));
        defaults.setValue(TeamNotifications::inputKey, QJsonArray::fromStringList(inputs));
    }
}
BENCHMARK(BM_DefaultsWriteOfTheTwoArrays)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
