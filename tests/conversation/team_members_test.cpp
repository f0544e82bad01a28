// The member sheet's form and "team.save" payload, the member actions' name rule and menu, the sidebar's
// working marks and the usage chip's arithmetic.
#include "chat_records.h"

#include "model/snapshot.h"
#include "team/conversation/team_sidebar.h"
#include "team/conversation/team_usage_view.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "ui/widgets/team_member_icon.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Builds a snapshot that holds nothing but capability definitions, kept in the order given and
// with each id doubling as its title. Callers can therefore pass ids out of order to show where
// sorting happens.
Snapshot withCapabilities(const QStringList &ids) {
    Snapshot snapshot;
    for (const QString &id : ids) {
        CapabilityDefinition definition;
        definition.id = id;
        definition.title = id;
        snapshot.capabilityDefinitions.append(definition);
    }
    return snapshot;
}

TEST(TeamMemberFormTest, ANewMemberSavesTheDefaultsAndEveryDefinedAction) {
    TeamMemberForm form =
        TeamMemberForm::forNew(withCapabilities({"work.write", "project.read", "entries.write"}));
    EXPECT_EQ(form.name, "Product Engineer");
    EXPECT_TRUE(form.instructions.startsWith("You are the Product Engineer for this project."));
    EXPECT_FALSE(form.canSave()) << "no folder yet";
    form.folder = "/src/site";
    ASSERT_TRUE(form.canSave());

    // The nullopt means there is no stored member behind the form, which is why the payload
    // carries neither "id" nor "expectedRevision" below.
    const QJsonObject params = form.saveParams(QStringLiteral("P1"), std::nullopt, false);
    EXPECT_EQ(params.value("projectId"), "P1");
    EXPECT_EQ(params.value("role"), "project_member");
    EXPECT_EQ(params.value("name"), "Product Engineer");
    // A missing key would read as Undefined, for which isNull() is false, so this also proves that
    // "emoji" is sent as an explicit null.
    EXPECT_TRUE(params.value("emoji").isNull());
    EXPECT_EQ(params.value("repositoryPath"), "/src/site");
    EXPECT_EQ(params.value("networkAccess"), false);
    EXPECT_EQ(params.value("model"), "") << "the Codex default, never null";
    EXPECT_TRUE(params.value("reasoningEffort").isNull());
    EXPECT_EQ(params.value("executionAccess"), "restricted");
    // The definitions went in as work, project, entries, so this order can't come from the
    // snapshot.
    EXPECT_EQ(params.value("capabilities").toArray(),
              (QJsonArray{"entries.write", "project.read", "work.write"}))
        << "sorted";
    EXPECT_FALSE(params.contains("id"));
    EXPECT_FALSE(params.contains("expectedRevision"));

    // The last argument alone turns the same form into the chief's: "P1" is still passed, but the
    // payload drops it for null and switches the role.
    const QJsonObject chief = form.saveParams(QStringLiteral("P1"), std::nullopt, true);
    EXPECT_TRUE(chief.value("projectId").isNull());
    EXPECT_EQ(chief.value("role"), "chief_of_staff");
}

TEST(TeamMemberFormTest, EditingKeepsWhatTheFormDoesNotShow) {
    TeamMember member = chatMember();
    member.model = "gpt-5-codex";
    member.reasoningEffort = "high";
    member.executionAccess = "full";
    member.networkAccess = true;
    member.emoji = QString::fromUtf8("🦊");
    member.capabilities = {"work.write", "project.read"};
    member.revision = 4;
    const TeamMemberForm form = TeamMemberForm::forMember(member);
    // The member is passed a second time because its id and revision go into the payload: revision
    // 4 goes out as "expectedRevision" 4.
    const QJsonObject params = form.saveParams(QStringLiteral("P1"), member, false);
    EXPECT_EQ(params.value("model"), "gpt-5-codex");
    EXPECT_EQ(params.value("reasoningEffort"), "high");
    EXPECT_EQ(params.value("executionAccess"), "full");
    EXPECT_EQ(params.value("networkAccess"), true);
    EXPECT_EQ(params.value("emoji"), QString::fromUtf8("🦊"));
    EXPECT_EQ(params.value("capabilities").toArray(), (QJsonArray{"project.read", "work.write"}));
    EXPECT_EQ(params.value("id"), "m1");
    EXPECT_EQ(params.value("expectedRevision"), 4);

    TeamMember bare = chatMember();
    // A member with no execution access set falls back to "restricted", whereas the "full" above
    // was kept.
    bare.executionAccess.reset();
    EXPECT_EQ(TeamMemberForm::forMember(bare).executionAccess, "restricted");
    EXPECT_EQ(TeamMemberForm::forMember(bare).emoji, QString());
}

TEST(TeamMemberFormTest, WhatSaveNeeds) {
    // Each case changes one thing in a form that could otherwise be saved, so a refusal has a
    // single cause.
    struct Case {
        const char *name;
        std::function<void(TeamMemberForm &)> change;
        bool canSave;
    };
    // The name is judged without its surrounding whitespace, but the instructions only have to be
    // non-empty, so one space passes there. An emoji may be left out, yet if present it must be
    // exactly one. The capabilities must include "project.read".
    const std::vector<Case> cases{
        {"complete", [](TeamMemberForm &) {}, true},
        {"a name of spaces", [](TeamMemberForm &f) { f.name = "   \n"; }, false},
        {"a name with leading spaces", [](TeamMemberForm &f) { f.name = "  Ada"; }, true},
        {"no folder", [](TeamMemberForm &f) { f.folder.clear(); }, false},
        {"no instructions", [](TeamMemberForm &f) { f.instructions.clear(); }, false},
        {"instructions of one space", [](TeamMemberForm &f) { f.instructions = " "; }, true},
        {"without reading the project", [](TeamMemberForm &f) { f.capabilities = {"work.write"}; }, false},
        {"two emoji", [](TeamMemberForm &f) { f.emoji = QString::fromUtf8("🙂🙂"); }, false},
        {"letters for an emoji", [](TeamMemberForm &f) { f.emoji = "ab"; }, false},
        {"one emoji", [](TeamMemberForm &f) { f.emoji = QString::fromUtf8("🦉"); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case keeps one case's change from reaching the next.
        TeamMemberForm form = TeamMemberForm::forNew(withCapabilities({"project.read"}));
        form.folder = "/src/site";
        c.change(form);
        EXPECT_EQ(form.canSave(), c.canSave);
    }
    // The name goes out as typed.
    TeamMemberForm form = TeamMemberForm::forNew(withCapabilities({"project.read"}));
    // The folder is still empty, so canSave() would refuse this form. saveParams() builds the
    // payload regardless, which leaves it to the caller to ask canSave() first.
    form.name = "  Ada ";
    EXPECT_EQ(form.saveParams(QStringLiteral("P1"), std::nullopt, false).value("name"), "  Ada ");
}

TEST(TeamMemberActionTest, NamesUpToAHundredUnitsAfterTrimming) {
    EXPECT_TRUE(TeamMemberActionSheet::validName(QString(100, QLatin1Char('a'))));
    EXPECT_FALSE(TeamMemberActionSheet::validName(QString(101, QLatin1Char('a'))));
    // 104 units as typed, 100 once trimmed: the limit applies to the trimmed name.
    EXPECT_TRUE(TeamMemberActionSheet::validName("  " + QString(100, QLatin1Char('a')) + "  "));
    EXPECT_FALSE(TeamMemberActionSheet::validName(" \n "));
    // The limit counts UTF-16 units, not visible characters: 51 foxes are 102 units and so too
    // long.
    QString emoji;
    for (int i = 0; i < 51; ++i)
        emoji += QString::fromUtf8("🦊"); // two units each
    EXPECT_FALSE(TeamMemberActionSheet::validName(emoji));

    TeamMemberAction action{chatMember(), TeamMemberAction::Kind::Move};
    // The id joins the kind and the member's id, so different actions on one member get different
    // ids.
    EXPECT_EQ(action.id(), "move:m1");
}

TEST(TeamSidebarTest, MarksAndMemberMenu) {
    EXPECT_EQ(TeamSidebar::accessory("working"), TeamSidebar::Accessory::Progress);
    EXPECT_EQ(TeamSidebar::accessory("waiting"), TeamSidebar::Accessory::Waiting);
    // Only "working" and "waiting" earn a mark; an error or an empty status shows none.
    for (const char *status : {"ready", "connecting", "disconnected", "error", ""})
        EXPECT_EQ(TeamSidebar::accessory(QString::fromLatin1(status)), TeamSidebar::Accessory::None)
            << status;

    TeamMember member = chatMember();
    QStringList titles;
    for (const TeamMenuItem &item : TeamSidebar::memberMenuItems(member, true))
        titles.append(item.title);
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Rename member…"), QString::fromUtf8("Move to project…"),
                                   QString::fromUtf8("Remove member…")}));
    member.role = QStringLiteral("chief_of_staff");
    // Both the role and the flag differ from the call above, so this checks their combined effect:
    // two items, the first shown but disabled.
    const QList<TeamMenuItem> chief = TeamSidebar::memberMenuItems(member, false);
    ASSERT_EQ(chief.size(), 2);
    EXPECT_FALSE(chief.first().enabled);
}

TEST(TeamUsageTest, WindowNamesPercentagesAndChip) {
    // The third field stays empty because the checks below depend only on the share used and the
    // window's length in minutes.
    const auto window = [](double used, std::optional<qint64> minutes) {
        return TeamRateWindow{used, minutes, std::nullopt};
    };
    struct Label {
        std::optional<qint64> minutes;
        const char *label;
    };
    // Whole hours read as hours, so 300 / 60 gives "5h", and a day stays "24h". 10080 minutes,
    // seven days, has its own word. 90 is not a whole number of hours and stays in minutes, 0
    // counts as whole hours, and an unknown length reads "Usage".
    for (const Label &c : std::vector<Label>{
             {300, "5h"}, {1440, "24h"}, {10080, "Weekly"}, {90, "90m"}, {0, "0h"}, {std::nullopt, "Usage"}})
        EXPECT_EQ(usage::windowLabel(window(0, c.minutes)), QString::fromLatin1(c.label));
    struct Left {
        double used;
        int left;
    };
    // Halves round up: 100 - 57.5 = 42.5 gives 43, where rounding to even would give 42. Results
    // are held within 0 to 100, so 120 used leaves 0 rather than -20, and -5 used leaves 100
    // rather than 105.
    for (const Left &c :
         std::vector<Left>{{42.5, 58}, {57.5, 43}, {120, 0}, {-5, 100}, {100, 0}, {0, 100}, {99.5, 1}})
        EXPECT_EQ(usage::remainingPercent(window(c.used, 300)), c.left) << c.used;

    TeamState state = chatState();
    EXPECT_FALSE(usage::chipText(state));
    TeamRateLimits limits;
    limits.primary = window(42, 300);
    limits.secondary = window(10, 10080);
    state.rateLimits = limits;
    EXPECT_EQ(usage::chipText(state), QString::fromUtf8("5h 58% left · Weekly 90% left"));
    // With only rateLimits filled in, there is one bucket, and it gets a fixed name. The size is
    // asserted first because first() needs a non-empty list.
    ASSERT_EQ(usage::buckets(state).size(), 1);
    EXPECT_EQ(usage::buckets(state).first().first, "Codex");

    TeamRateLimits empty;
    state.rateLimits = empty;
    TeamRateLimits other;
    other.primary = window(88, std::nullopt);
    // Upper case sorts before lower case by code point, so the keys run "B", "a", "b". "a" has no
    // window and drops out, leaving two buckets.
    state.rateLimitsByLimitId = QMap<QString, TeamRateLimits>{{"b", other}, {"a", empty}, {"B", limits}};
    ASSERT_EQ(usage::buckets(state).size(), 2) << "buckets without a window are left out";
    EXPECT_EQ(usage::buckets(state).first().first, "B") << "code-point order";
    // The top-level limits have no window now, so this text must come from the map: 100 - 42 and
    // 100 - 10 from "B", not the 12% left in "b".
    EXPECT_EQ(usage::chipText(state), QString::fromUtf8("5h 58% left · Weekly 90% left"));
}

TEST(TeamUsageTest, ResetTimesReadAsAnAbbreviatedDate) {
    // Noon UTC falls on the same day in every time zone the tests run in.
    const double noon = double(QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    // The locale is passed in so that the machine's own cannot change the result. Only the start
    // is compared, since the time of day depends on the local time zone.
    const QString english = usage::resetText(noon, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(english.startsWith("Resets Dec 13, 2026, ")) << english.toStdString();
    const QString german = usage::resetText(noon, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.startsWith("Resets 13. Dez")) << german.toStdString();
    EXPECT_TRUE(german.contains("2026")) << "the year stays, the weekday goes";
    // Beyond what milliseconds since the epoch can hold: held to the last day, not overflowed.
    for (const double huge : {1e17, 1e300}) {
        // 1e17 seconds is 1e20 milliseconds, past the 64-bit limit of about 9.2e18, and 1e300
        // doesn't fit even as seconds. The bound therefore has to be applied before any conversion
        // to an integer.
        const QString far = usage::resetText(huge, QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_TRUE(far.startsWith("Resets Dec 31, 9999, ")) << far.toStdString();
    }
}

} // namespace

namespace {

TEST(TeamMemberFormTest, EverySuggestedIconIsOneEmoji) {
    const QStringList choices = MemberEmoji::choices();
    // The fixed count also keeps an empty list from passing the loop below unchecked. Adding or
    // removing a suggested icon means changing this number.
    ASSERT_EQ(choices.size(), 16);
    for (const QString &choice : choices)
        EXPECT_TRUE(MemberEmoji::isValid(choice)) << choice.toStdString();
}

} // namespace
