// The roadmap screen against the stand-in core through the real client: the daily allowance typed into
// the screen moves the forecast days, and an entry planned from the outline becomes a dated milestone.
#include "collections/collection_view.h"
#include "collections/dates_roadmap.h"
#include "collections/dates_roadmap_model.h"
#include "collections/entry_planning_view.h"
#include "collections/milestones_view.h"
#include "collections/pace_controls.h"
#include "core/core_client.h"
#include "model/milestone_progress.h"
#include "platform/defaults.h"
#include "shell/detail_view.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Malformed bytes do not fail here: QJsonDocument::fromJson gives a null document and object() an
// empty object, so a bad answer surfaces later as empty ids and revisions.
QJsonObject reply(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// Task starts a day among the collection's forecasts.
QMap<QString, int> startsPerDay(const AppModel &app, const QSet<QString> &tasks) {
    // A day with no matching forecast gets no key, so the map's size is the number of days in use.
    // With ISO dates as keys, QMap's text order is also date order.
    QMap<QString, int> days;
    for (const Forecast &forecast : app.snapshot().forecasts) {
        if (tasks.contains(forecast.entryId))
            ++days[forecast.date];
    }
    return days;
}

TEST(RoadmapCore, ThePaceMovesForecastDaysAndAPlannedEntryBecomesAMilestone) {
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    // Declared before the client and the app, so both directories are destroyed after them and
    // stay in place while they run.
    QTemporaryDir data, config;
    Defaults defaults(config.filePath("defaults.json"));
    auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("normal");
    AppModel app(client, nullptr, settings);
    await(app.start());
    // Kiritimati is 14 hours ahead of UTC, so from 10:00 UTC onwards its date is already the next
    // one. A day worked out in UTC by mistake would therefore differ for most hours of the day.
    await(
        client->call("project.create", QJsonObject{{"name", "Website"}, {"timezone", "Pacific/Kiritimati"}}));
    await(app.refresh());
    ASSERT_FALSE(app.snapshot().collections.isEmpty());
    const Collection features = app.snapshot().collections.first();

    QSet<QString> tasks;
    for (int i = 0; i < 6; ++i) {
        const QJsonObject created = reply(await(client->call(
            "entry.create", QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                        {"collectionId", features.id},
                                        {"title", QStringLiteral("Task %1").arg(i)},
                                        {"parentId", QJsonValue::Null},
                                        {"beforeId", QJsonValue::Null},
                                        {"placement", "roadmap"}})));
        // The second call needs the id and revision from the reply to the first, so each pair has
        // to run in this order.
        await(client->call("entry.task", QJsonObject{{"id", created.value("id")},
                                                     {"expectedRevision", created.value("revision")},
                                                     {"isTask", true}}));
        tasks.insert(created.value("id").toString());
    }
    // The revision still comes from the copy taken before the six tasks were made.
    await(client->call(
        "collection.update",
        QJsonObject{{"id", features.id}, {"expectedRevision", features.revision}, {"roadmapMode", "dates"}}));
    await(app.refresh());

    // The collection is read again after the refresh, because features still holds the roadmap
    // mode from before the update.
    CollectionView screen(app, app.snapshot().collections.first(), true, collectionOutlines(app));
    ASSERT_TRUE(screen.datesRoadmap());
    // The starter allowance, one a day: six weekdays with one start each.
    const auto expectDays = [&](int count, int perDay) {
        const QMap<QString, int> days = startsPerDay(app, tasks);
        EXPECT_EQ(days.size(), count);
        for (auto it = days.cbegin(); it != days.cend(); ++it) {
            // Qt numbers Monday 1 and Sunday 7, and an invalid date gives 0, so a key that is no
            // date fails the weekday check too.
            const int weekday = QDate::fromString(it.key(), Qt::ISODate).dayOfWeek();
            EXPECT_TRUE(weekday >= 1 && weekday <= 5) << it.key().toStdString();
            EXPECT_LE(it.value(), perDay);
        }
        // The dates roadmap shows one heading a day.
        EXPECT_TRUE(spinUntil([&] { return !screen.datesRoadmap()->rowsPending(); }));
        // Counted only once no rows are pending, as the list may lag behind the snapshot that
        // startsPerDay reads.
        int headings = 0;
        for (const DatesRoadmapRow &row : screen.datesRoadmap()->rowsModel()->rows())
            headings += row.kind == DatesRoadmapRow::Kind::Day;
        EXPECT_EQ(headings, count);
    };
    expectDays(6, 1);

    QLineEdit *field = screen.paceControls()->limitField();
    // Return commits the text. The helper waits for the save to end and does not refresh, so
    // expectDays afterwards relies on saving to have brought the new forecasts into the snapshot.
    const auto typeAllowance = [&](const QString &text) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&] { return !screen.paceControls()->saving(); }));
        EXPECT_EQ(app.errorMessage(), std::nullopt);
    };
    typeAllowance(QStringLiteral("3"));
    expectDays(2, 3);
    // The plus sign is accepted but not kept: the field reads 2 afterwards. Six tasks at two a day
    // fill three days.
    typeAllowance(QStringLiteral("+2"));
    expectDays(3, 2);
    EXPECT_EQ(field->text(), QStringLiteral("2"));

    // Plan the first task as a milestone from the outline's request, on a day far from UTC.
    const Entry first = *findEntry(app.snapshot().entries, *tasks.cbegin());
    // QSet has no fixed order, so this entry may be any one of the six. The request goes to the
    // app and the screen answers it by opening its sheet, hence the wait.
    app.showEntryPlanning(first, true);
    ASSERT_TRUE(spinUntil([&] { return screen.planningSheet() != nullptr; }));
    EntryPlanningView *sheet = screen.planningSheet();
    EXPECT_TRUE(sheet->milestone());
    sheet->targetSwitch()->click();
    sheet->picker()->setSelectedDate(QDate(2026, 3, 2));
    // Read before saving, because the sheet pointer must not be used once the screen has closed
    // the sheet.
    const QString sentDay = sheet->targetDay();
    EXPECT_EQ(sentDay, QStringLiteral("2026-03-02"));
    sheet->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return screen.planningSheet() == nullptr; }));
    EXPECT_FALSE(app.planningRequest());
    // Looked up again by id, since first is a copy from before the save.
    const Entry planned = *findEntry(app.snapshot().entries, first.id);
    EXPECT_TRUE(planned.isMilestone());
    EXPECT_EQ(planned.targetDate, QStringLiteral("2026-03-02"));

    MilestonesView milestones(app, app.snapshot().collections.first());
    EXPECT_EQ(milestones.cardTitles(), QStringList{first.title});
    const MilestoneProgress progress(
        planned, MilestoneProgress::plannable(app.snapshot().entries, features.id), app.snapshot().runs);
    // The milestone is itself a Roadmap task without a run, so it is the one scheduled task in its
    // own totals.
    EXPECT_EQ(progress.scheduled, 1);
    app.stop();
}

} // namespace
