// The schedule editor's form and request, the Loops screen's selections, the run controls' offers, and
// the project dialog's rules.
#include "model/json_decoder.h"
#include "model/maintenance_rules.h"
#include "model/project_deletion_preview.h"
#include "model/schedule_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kelm {
namespace {

// Base record for the edit cases. Time, recurrence, weekday and the enabled flag differ from what
// a form without a schedule is filled with (14:30 against 09:00, weekday 3 against 1), so a field
// lost in the form shows in the saved request.
ScheduledTask storedSchedule() {
    ScheduledTask schedule;
    schedule.id = QStringLiteral("s1");
    schedule.title = QStringLiteral(" Check docs ");
    schedule.notes = QStringLiteral("Read them.");
    schedule.recurrence = QStringLiteral("weekly");
    schedule.localTime = QStringLiteral("14:30");
    schedule.startDate = QStringLiteral("2026-03-10");
    schedule.weekday = 3;
    schedule.enabled = false;
    schedule.assignedMemberId = QStringLiteral("m1");
    schedule.targets = {QStringLiteral("c9"), QStringLiteral("c2")};
    // Edits send this number back as expectedRevision; a request without a stored schedule carries
    // neither that key nor an id.
    schedule.revision = 7;
    return schedule;
}

// QJsonObject keeps its keys sorted, so the text does not depend on insertion order and can be
// compared as a whole. The goldens have to list their keys alphabetically for the same reason.
QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// At this moment it is the 10th in UTC, already 01:30 on the 11th in Kiritimati (UTC+14) and 00:30
// on the 10th in Pago Pago (UTC-11), so the project zone decides on which day a new schedule
// starts.
const QDateTime scheduleNow = QDateTime::fromString(QStringLiteral("2026-03-10T11:30:00Z"), Qt::ISODate);

// Takes requests through filling and saving and compares the whole JSON text, so an extra or
// missing key fails just as a wrong value does. The stored schedule passed last makes a request an
// edit.
TEST(ScheduleSaveParams, GoldenRequests) {
    ScheduleForm fresh =
        ScheduleForm::fill(ScheduleRequest::make(std::nullopt), QStringLiteral("UTC"), scheduleNow);
    fresh.title = QStringLiteral("  Triage  ");
    ScheduleForm intake = ScheduleForm::fill(ScheduleRequest::make(std::nullopt, QStringLiteral("c5")),
                                             QStringLiteral("UTC"), scheduleNow);
    intake.title = QStringLiteral("Intake");
    // With a stored schedule the second argument has no effect: the golden lists c2 and c9, not
    // this text. The third one does, and m2 replaces the stored m1.
    ScheduleForm reassigned = ScheduleForm::fill(
        ScheduleRequest::make(storedSchedule(), QStringLiteral("ignored"), QStringLiteral("m2")),
        QStringLiteral("UTC"), scheduleNow);
    ScheduleForm manual =
        ScheduleForm::fill(ScheduleRequest::make(storedSchedule()), QStringLiteral("UTC"), scheduleNow);
    manual.assignedMemberId.clear();
    // Takes c9 out of the stored c9, c2 and adds c1; the request is expected to send what remains
    // sorted, as c1, c2.
    manual.setTarget(QStringLiteral("c9"), false);
    manual.setTarget(QStringLiteral("c1"), true);

    const struct {
        const char *name;
        QJsonObject params;
        const char *golden;
    } cases[] = {
        {"new", scheduleSaveParams(fresh, QStringLiteral("p1"), std::nullopt),
         R"({"assignedMemberId":null,"enabled":true,"localTime":"09:00","notes":"","notificationPolicy":"attention",)"
         R"("projectId":"p1","recurrence":"daily","startDate":"2026-03-10","targets":[],"title":"  Triage  ","weekday":1})"},
        {"intake", scheduleSaveParams(intake, QStringLiteral("p1"), std::nullopt),
         R"({"assignedMemberId":null,"enabled":true,"localTime":"09:00","notes":"","notificationPolicy":"attention",)"
         R"("projectId":"p1","recurrence":"daily","startDate":"2026-03-10","targets":["c5"],"title":"Intake","weekday":1})"},
        {"edit, member of the request",
         scheduleSaveParams(reassigned, QStringLiteral("p1"), storedSchedule()),
         R"({"assignedMemberId":"m2","enabled":false,"expectedRevision":7,"id":"s1","localTime":"14:30",)"
         R"("notes":"Read them.","notificationPolicy":"attention","projectId":"p1","recurrence":"weekly",)"
         R"("startDate":"2026-03-10","targets":["c2","c9"],"title":" Check docs ","weekday":3})"},
        {"edit, manual", scheduleSaveParams(manual, QStringLiteral("p1"), storedSchedule()),
         R"({"assignedMemberId":null,"enabled":false,"expectedRevision":7,"id":"s1","localTime":"14:30",)"
         R"("notes":"Read them.","notificationPolicy":"attention","projectId":"p1","recurrence":"weekly",)"
         R"("startDate":"2026-03-10","targets":["c1","c2"],"title":" Check docs ","weekday":3})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compact(c.params), QString::fromUtf8(c.golden)) << c.name;
}

// A zone far from both project zones: a day carried as a moment would shift across the date line.
struct FarZone : ::testing::Test {
    // Read while the fixture is constructed, which is before SetUp changes the variable. The array
    // is null when TZ was unset, and TearDown relies on that.
    QByteArray saved = qgetenv("TZ");
    void SetUp() override {
        qputenv("TZ", "Asia/Kolkata");
        // Changing the environment is not enough: tzset makes the C library take over the new
        // value.
        tzset();
    }
    void TearDown() override {
        // An unset TZ has to be removed again, because setting it to an empty value would not
        // bring back the system's default zone.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
    }
};

TEST_F(FarZone, StartDateIsTheProjectsDay) {
    const struct {
        const char *zone;
        const char *today;
    } cases[] = {{"Pacific/Kiritimati", "2026-03-11"}, {"Pacific/Pago_Pago", "2026-03-10"}};
    for (const auto &c : cases) {
        const QString zone = QString::fromLatin1(c.zone);
        const ScheduleForm fresh = ScheduleForm::fill(ScheduleRequest::make(std::nullopt), zone, scheduleNow);
        EXPECT_EQ(fresh.startDate.toString(Qt::ISODate), QString::fromLatin1(c.today)) << c.zone;
        // A stored day comes back as the same day, whatever the zones.
        const ScheduleForm edited =
            ScheduleForm::fill(ScheduleRequest::make(storedSchedule()), zone, scheduleNow);
        // Kiritimati is the telling row: today is the 11th there, so a day taken from the clock
        // instead of the record would differ from the stored 10th.
        EXPECT_EQ(scheduleSaveParams(edited, "p", storedSchedule()).value("startDate").toString(),
                  "2026-03-10")
            << c.zone;
        ScheduledTask broken = storedSchedule();
        // Not an ISO date, so the form cannot take it over and falls back to today in the
        // project's zone, as for a new schedule.
        broken.startDate = QStringLiteral("10/03/2026");
        const ScheduleForm repaired = ScheduleForm::fill(ScheduleRequest::make(broken), zone, scheduleNow);
        EXPECT_EQ(repaired.startDate.toString(Qt::ISODate), QString::fromLatin1(c.today)) << c.zone;
    }
}

TEST(ScheduleForm, FillingAndChoices) {
    ScheduledTask noPolicy = storedSchedule();
    noPolicy.notificationPolicy.reset();
    EXPECT_EQ(ScheduleForm::fill(ScheduleRequest::make(noPolicy), "UTC", scheduleNow).notificationPolicy,
              "attention");
    noPolicy.notificationPolicy = QStringLiteral("all");
    EXPECT_EQ(ScheduleForm::fill(ScheduleRequest::make(noPolicy), "UTC", scheduleNow).notificationPolicy,
              "all");

    ScheduleForm form;
    EXPECT_FALSE(form.canSave());
    // Line breaks and tabs count as blank too, so this title is as good as none. One visible
    // character is enough, and the spaces around it do no harm.
    form.title = QStringLiteral(" \n\t ");
    EXPECT_FALSE(form.canSave());
    form.title = QStringLiteral(" x ");
    EXPECT_TRUE(form.canSave());

    TeamMember a;
    a.id = "a";
    a.name = "Ada";
    a.projectId = QStringLiteral("p");
    TeamMember b = a;
    b.id = "b";
    b.name = "Bo";
    b.revoked = true;
    TeamMember org = a;
    org.id = "o";
    // A member without a project. Filtering by project "p" must drop it, which is why it is
    // missing from the expected choices below.
    org.projectId.reset();
    const auto labels = [](const QList<RunWithChoice> &choices) {
        QStringList result;
        for (const RunWithChoice &choice : choices)
            result.append(choice.label + "=" + choice.value);
        return result;
    };
    EXPECT_EQ(labels(runWithChoices({}, "x")),
              QStringList({"Manual / external agent=", "Unavailable member=x"}))
        << "before the list arrives, and when it failed";
    // The selected member stays in the list with its revoked access spelled out, and since it is
    // found no unavailable entry is added.
    EXPECT_EQ(labels(runWithChoices(projectMembers({a, org, b}, "p"), "b")),
              QStringList({"Manual / external agent=", "Ada=a", "Bo (access revoked)=b"}));
    EXPECT_EQ(labels(runWithChoices({a}, "")), QStringList({"Manual / external agent=", "Ada=a"}));
}

Occurrence occurrence(const char *id, const char *status, std::optional<QString> dismissed = std::nullopt) {
    Occurrence o;
    o.id = QString::fromLatin1(id);
    o.status = QString::fromLatin1(status);
    o.attentionDismissedAt = std::move(dismissed);
    return o;
}

QStringList occurrenceIDs(const QList<Occurrence> &list) {
    QStringList ids;
    for (const Occurrence &o : list)
        ids.append(o.id);
    return ids;
}

TEST(LoopsSelections, TimelineHistoryUpcomingAndContent) {
    // History takes what is completed or dismissed, Ready takes the rest, and both keep input
    // order. "both" meets the two history conditions and must still appear once; "dismissed" has
    // status ready and yet stays out of the Ready list.
    const QList<Occurrence> all{occurrence("done", "completed"), occurrence("open", "ready"),
                                occurrence("both", "completed", QStringLiteral("2026-01-01T00:00:00Z")),
                                occurrence("dismissed", "ready", QStringLiteral("2026-01-01T00:00:00Z")),
                                occurrence("later", "ready")};
    EXPECT_EQ(occurrenceIDs(maintenanceOccurrences(all, MaintenanceMode::History)),
              QStringList({"done", "both", "dismissed"}));
    EXPECT_EQ(occurrenceIDs(maintenanceOccurrences(all, MaintenanceMode::Ready)),
              QStringList({"open", "later"}));

    const auto schedule = [](const char *id, std::optional<QString> next, bool enabled = true) {
        ScheduledTask s;
        s.id = QString::fromLatin1(id);
        s.nextDueAt = std::move(next);
        s.enabled = enabled;
        return s;
    };
    // The input is not in date order, so may1 has to move ahead of may4. "none" has no next due
    // time and drops out.
    const QList<ScheduledTask> upcoming = upcomingSchedules(
        {schedule("may4", QStringLiteral("2026-05-04T09:00:00Z")), schedule("none", std::nullopt),
         schedule("may1", QStringLiteral("2026-05-01T09:00:00Z"), false),
         schedule("may4b", QStringLiteral("2026-05-04T09:00:00Z"))});
    QStringList ids;
    for (const ScheduledTask &s : upcoming)
        ids.append(s.id);
    EXPECT_EQ(ids, QStringList({"may1", "may4", "may4b"})) << "disabled ones too; ties keep snapshot order";

    using M = MaintenanceMode;
    using C = MaintenanceContent;
    // In these rows Schedules mode follows the schedules flag and History the occurrences flag,
    // even where the other flags differ. Ready shows the timeline when there is an occurrence or
    // an upcoming schedule, and is up to date when both are missing.
    const struct {
        M mode;
        bool schedules, occurrences, upcoming;
        C expected;
    } cases[] = {
        {M::Schedules, true, false, false, C::ScheduleList},
        {M::Schedules, false, true, true, C::NoSchedules},
        {M::History, true, true, true, C::Timeline},
        {M::History, true, false, true, C::NoHistory},
        {M::Ready, true, false, true, C::Timeline},
        {M::Ready, true, false, false, C::UpToDate},
        {M::Ready, true, true, false, C::Timeline},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maintenanceContent(c.mode, c.schedules, c.occurrences, c.upcoming), c.expected)
            << int(c.mode) << c.schedules << c.occurrences << c.upcoming;
}

TEST(RunControlOffers, Matrix) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
    const auto make = [](const char *status, std::optional<QString> state, bool member = true,
                         bool conversation = false, std::optional<QString> claim = std::nullopt) {
        Occurrence o = occurrence("o", status);
        o.dispatchState = std::move(state);
        if (member)
            o.assignedMemberId = QStringLiteral("m");
        if (conversation)
            o.conversationId = QStringLiteral("c");
        o.claimExpiresAt = std::move(claim);
        return o;
    };
    // attention, open session, change assignment, retry, stop
    const struct {
        const char *name;
        Occurrence occurrence;
        // Both are false in two rows: the stopped run then offers neither a change of assignment
        // nor a retry but still attention, and the running one can still be stopped.
        bool scheduleExists, memberLoaded;
        // One place for each control, with a dash for one that is withheld: "aOCR-" offers the
        // first four and no stop.
        const char *offers;
    } cases[] = {
        {"completed never offers attention", make("completed", QStringLiteral("needs_attention")), true, true,
         "--CR-"},
        {"queued: nothing", make("ready", QStringLiteral("queued")), true, true, "-----"},
        {"needs attention, everything loaded", make("ready", QStringLiteral("needs_attention"), true, true),
         true, true, "aOCR-"},
        {"stopped without a schedule or member", make("ready", QStringLiteral("stopped")), false, false,
         "a----"},
        {"running member not loaded still stops", make("ready", QStringLiteral("running")), false, false,
         "----S"},
        {"waiting", make("ready", QStringLiteral("waiting"), true, true), true, true, "-O--S"},
        {"stoppable but no member", make("ready", QStringLiteral("running"), false), true, true, "-----"},
        {"live claim hides attention",
         make("ready", std::nullopt, true, false, QStringLiteral("2026-03-10T12:05:00Z")), true, true,
         "-----"},
        {"live claim with fractions",
         make("ready", std::nullopt, true, false, QStringLiteral("2026-03-10T12:05:00.250Z")), true, true,
         "-----"},
        {"expired claim", make("ready", std::nullopt, true, false, QStringLiteral("2026-03-10T11:59:59Z")),
         true, true, "a----"},
        {"unreadable claim", make("ready", std::nullopt, true, false, QStringLiteral("soon")), true, true,
         "a----"},
    };
    for (const auto &c : cases) {
        // Without a dispatch state the claim decides: one that runs past 12:00 hides attention,
        // while an expired or unreadable one lets it show.
        const RunControlOffers o = runControlOffers(c.occurrence, c.scheduleExists, c.memberLoaded, now);
        const QString got = QString(o.attention ? "a" : "-") + (o.openSession ? "O" : "-") +
                            (o.changeAssignment ? "C" : "-") + (o.retry ? "R" : "-") + (o.stop ? "S" : "-");
        EXPECT_EQ(got, QString::fromLatin1(c.offers)) << c.name;
    }
    // The remainder by 1000 isolates the milliseconds, so an expiry read without its fraction
    // would give 0 instead of 250.
    EXPECT_EQ(
        claimExpiry(make("ready", std::nullopt, true, false, QStringLiteral("2026-03-10T12:05:00.250Z")))
                ->toMSecsSinceEpoch() %
            1000,
        250);
}

// The result is the id to insert before, and a move to the end gives no value. The list still
// contains the moved item, so a step down looks two places ahead: putting a before b would change
// nothing, before c puts it after b.
TEST(ProjectRules, BeforeIdsByArrowAndDrop) {
    const QList<QString> ids{"a", "b", "c", "d"};
    EXPECT_EQ(beforeIdForArrow(ids, 2, true), "b") << "up: the one above";
    EXPECT_EQ(beforeIdForArrow(ids, 0, false), "c") << "down: two below";
    EXPECT_EQ(beforeIdForArrow(ids, 2, false), std::nullopt) << "second-to-last moving down becomes last";
    EXPECT_EQ(beforeIdForArrow(ids, 0, true), std::nullopt);
    EXPECT_EQ(beforeIdForDrop(ids, 1, false), "b") << "upper half: the target";
    EXPECT_EQ(beforeIdForDrop(ids, 1, true), "c") << "lower half: the one after it";
    EXPECT_EQ(beforeIdForDrop(ids, 3, true), std::nullopt) << "lower half of the last row";
}

TEST(ProjectRules, NamesAndConfirmation) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // one grapheme, four units
    // The limit of 500 applies after trimming and counts graphemes: 500 letters between two spaces
    // are 502 units and pass, 500 emoji are 2000 units and pass, and 501 of either fail.
    const struct {
        QString name;
        bool ok;
    } names[] = {
        {"", false},
        {" \n ", false},
        {"  Kelm  ", true},
        {QString(500, 'x'), true},
        {QString(501, 'x'), false},
        {" " + QString(500, 'x') + " ", true},
        {emoji.repeated(500), true},
        {emoji.repeated(501), false},
    };
    for (const auto &c : names)
        EXPECT_EQ(projectNameAcceptable(c.name), c.ok) << c.name.size();

    ProjectDeletionPreview preview;
    // Without a preview a matching name is not enough, so a deletion cannot be confirmed before
    // there is one to show.
    EXPECT_FALSE(projectDeletionConfirmed(std::nullopt, "Kelm", "Kelm"));
    EXPECT_TRUE(projectDeletionConfirmed(preview, "Kelm", "Kelm"));
    EXPECT_FALSE(projectDeletionConfirmed(preview, "Kelm", "Kelm "));
    EXPECT_FALSE(projectDeletionConfirmed(preview, "Kelm", "kelm"));
    preview.blocker = QStringLiteral("A run is under way.");
    EXPECT_FALSE(projectDeletionConfirmed(preview, "Kelm", "Kelm"));
}

TEST(ProjectRules, PreviewDecodesWholeOrNamesThePath) {
    const QByteArray good =
        R"({"project":{"id":"p","name":"Kelm","timezone":"UTC","createdAt":"x"},"counts":{"collections":3,"entries":12,)"
        R"("tasks":4,"conversations":5,"members":2,"schedules":1}})";
    const auto preview = decodeRecord<ProjectDeletionPreview>(good);
    // Covers the singular as well: a count of 1 gives "1 schedule". Tasks are stated as part of
    // the 12 items, not added to them.
    EXPECT_EQ(
        preview.countsText(),
        QString::fromUtf8(
            "3 collections · 12 items, including 4 tasks\n2 team members · 5 conversations · 1 schedule"));
    EXPECT_FALSE(preview.blocker);
    QByteArray missing = good;
    // Renaming the key removes a required count and leaves an unknown key in its place; the error
    // must give the missing one with its full path.
    missing.replace("\"schedules\":1", "\"schedule\":1");
    try {
        decodeRecord<ProjectDeletionPreview>(missing);
        FAIL() << "a preview missing a count decodes";
    } catch (const DecodeError &error) {
        EXPECT_TRUE(error.message().contains("counts.schedules")) << error.message().toStdString();
    }
}

} // namespace
} // namespace kelm
