#include "core_loops.h"

#include <QDate>
#include <QJsonArray>
#include <QListView>
#include <QRegularExpression>

namespace kelm::test {

using namespace std::chrono_literals;

QCoro::Task<QByteArray> FrozenSnapshotCore::call(QString method, QJsonObject params) {
    if (frozen && method == QLatin1String("system.snapshot"))
        co_return recorded;
    const std::shared_ptr<CoreClient> core = m_core;
    QCoro::Task<QByteArray> answer = core->call(std::move(method), std::move(params));
    co_return co_await std::move(answer);
}

namespace {

QJsonObject loopParams(const QString &projectID, const QString &memberID, int number, const QString &at,
                       const QDate &from) {
    return {{"projectId", projectID},
            {"title", QStringLiteral("Loop %1").arg(number, 2, 10, QChar('0'))},
            {"notes", ""},
            {"recurrence", "daily"},
            {"localTime", at},
            {"startDate", from.toString(Qt::ISODate)},
            {"weekday", 1},
            {"enabled", true},
            {"notificationPolicy", "attention"},
            {"targets", QJsonArray{}},
            {"assignedMemberId", memberID}};
}

} // namespace

CoreLoopsTimeline::CoreLoopsTimeline(const QString &node)
    : first(node) {
    CoreClient &setup = *first.client;
    const QString projectID = callObject(setup, "project.create", {{"name", "Website"}, {"timezone", "UTC"}})
                                  .value("id")
                                  .toString();
    memberID = saveMember(setup, {.projectId = projectID, .repositoryPath = repository.path()});
    EXPECT_FALSE(memberID.isEmpty()) << "the core took no member";
    // All due first on one day ahead: Loop 02 to Loop 30 in the morning two minutes apart, Loop 01 late
    // in the evening, so that once due it comes next on that evening, after all of them.
    const QDate day = QDate::currentDate().addDays(14);
    QString firstDue;
    for (int number = 1; number <= 30; ++number) {
        const QString at = number == 1
                               ? QStringLiteral("23:00")
                               : QTime(6, 0).addSecs(120 * (number - 2)).toString(QStringLiteral("HH:mm"));
        const QJsonObject saved =
            callObject(setup, "schedule.save", loopParams(projectID, memberID, number, at, day));
        if (number == 1)
            firstDue = saved.value("nextDueAt").toString();
    }
    EXPECT_FALSE(firstDue.isEmpty()) << "Loop 01 is planned";
    // Its run waits until the test lets it go.
    callObject(setup, "team.maintenance.pause", {{"memberId", memberID}, {"paused", true}});
    // Loop 01 was due long ago: the next core makes it due as it starts. The screen starts from the
    // timeline as that core holds it before then, Loop 01 first under "Upcoming".
    const QString past = QStringLiteral("2020-01-06T05:00:00.000Z");
    QByteArray before = await(setup.call(
        "system.snapshot",
        {{"includeOrganizationWork", false}, {"includeRunDetails", false}, {"projectId", projectID}}));
    before.replace(firstDue.toUtf8(), past.toUtf8());
    setup.stop();
    EXPECT_TRUE(spinUntil([&] { return coreLetGo(first.data.path()); }, 10s)) << "the first core let go";
    rewriteFolder(first.data.path(), QRegularExpression(QRegularExpression::escape(firstDue)), past);

    // A run's steps a fifth of a second apart rather than seconds.
    qputenv("KELM_LOOP_STEP_MS", "200");
    client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), first.data.path());
    qunsetenv("KELM_LOOP_STEP_MS");
    core = std::make_shared<FrozenSnapshotCore>(client);
    core->recorded = before;
    AppModelSettings settings = first.appSettings();
    settings.periodicRefresh = std::chrono::hours(1);
    app = std::make_unique<AppModel>(core, nullptr, settings);
    await(app->start());
    screen = std::make_unique<MaintenanceView>(*app);
}

CoreLoopsTimeline::~CoreLoopsTimeline() {
    screen.reset();
    if (app)
        app->stop();
}

void CoreLoopsTimeline::letItFallDue() {
    core->frozen = false;
    await(app->refresh());
}

void CoreLoopsTimeline::resumeLoops() {
    callObject(*client, "team.maintenance.pause", {{"memberId", memberID}, {"paused", false}});
}

QListView &CoreLoopsTimeline::view() {
    return *screen->listView();
}

} // namespace kelm::test
