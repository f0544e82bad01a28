// The member sheet's model section, actions and project; the Codex accounts sheet's listing, policy
// requests, link rule and prompts; the Codex setup sheet; and the member action sheet following canManage.
#include "../team/team_json.h"
#include "chat_records.h"
#include "main_window_fixture.h"

#include "dictation/team_dictation.h"
#include "model/json_decoder.h"
#include "team/members/codex_accounts_rules.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/member_emoji_picker.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/members/team_model_section.h"
#include "team/members/team_runtime_sheet.h"
#include "team/model/team_model.h"
#include "ui/widgets/team_member_icon.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Builds a catalogue entry whose id and model are the same string and whose display name is that
// string in capitals, so "alpha" is expected as "ALPHA" in picker rows. An empty efforts list
// leaves supportedReasoningEfforts untouched instead of storing an empty list, and hidden is
// written just when true. The "About " text attached to an effort is what the status line shows
// once that effort is chosen.
TeamCodexModel accountsTestModel(const QString &name, bool isDefault, QStringList efforts,
                                 std::optional<QString> defaultEffort = std::nullopt, bool hidden = false) {
    TeamCodexModel model;
    model.id = name;
    model.model = name;
    model.displayName = name.toUpper();
    model.isDefault = isDefault;
    if (!efforts.isEmpty()) {
        QList<TeamThinkingEffort> offered;
        for (const QString &effort : efforts)
            offered.append({effort, "About " + effort});
        model.supportedReasoningEfforts = offered;
    }
    model.defaultReasoningEffort = defaultEffort;
    if (hidden)
        model.hidden = true;
    return model;
}

// Each entry stands for one situation the tests need: "alpha" is the default model and offers
// xhigh, "beta" offers max alone, "plain" has no efforts, and "secret" is hidden. Changing an
// effort here shifts the expected rows and the reset steps below.
QList<TeamCodexModel> accountsTestCatalogue() {
    return {accountsTestModel("alpha", true, {"low", "high", "xhigh"}, QStringLiteral("high")),
            accountsTestModel("beta", false, {"max"}), accountsTestModel("plain", false, {}),
            accountsTestModel("secret", false, {"low"}, std::nullopt, true)};
}

// Keeps the order of the rows, so comparing the result checks their sequence as well as their
// wording.
QStringList labelsOf(const QList<TeamPickerRow> &rows) {
    QStringList labels;
    for (const TeamPickerRow &row : rows)
        labels.append(row.label);
    return labels;
}

// Walks one section through its states, each step building on the last: a saved effort before the
// catalogue arrives, the loaded catalogue, a hidden model as the choice, and at last a model and
// an effort that the catalogue cannot back.
TEST(TeamModelSectionTest, PickerRowsFollowTheCatalogueAndTheChoice) {
    TeamModelSection section;
    section.selectedEffort = "xhigh";
    // While loading, the saved effort has a row of its own, marked as saved.
    EXPECT_EQ(labelsOf(section.effortRows()), (QStringList{"Codex default", "Extra high (saved)"}));
    EXPECT_FALSE(section.unsupportedEffort());
    // No model is selected, so the efforts come from the default one, "alpha". Its default effort,
    // high, gives the "(High)" in the first row, and its list already holds xhigh, which is why
    // the "(saved)" row goes away.
    section.loaded(accountsTestCatalogue());
    EXPECT_EQ(labelsOf(section.effortRows()),
              (QStringList{"Codex default (High)", "Low", "High", "Extra high"}))
        << "the default model offers it now: no extra row";
    EXPECT_EQ(labelsOf(section.modelRows()), (QStringList{"Codex default", "ALPHA", "BETA", "PLAIN"}))
        << "a hidden model is left out";

    section.chooseModel("secret");
    EXPECT_EQ(labelsOf(section.modelRows()),
              (QStringList{"Codex default", "ALPHA", "BETA", "PLAIN", "SECRET"}))
        << "while it is the choice";
    // Set directly on the field, as a stored choice would be, without the checks chooseModel
    // makes. The catalogue has no entry to take a display name from, so the id serves as the label
    // too.
    section.selectedModel = "gone";
    EXPECT_EQ(section.modelRows().last(), (TeamPickerRow{"gone", "gone"}));
    // "beta" does offer max, but the selected model is "gone". Availability is judged against the
    // selected model, so the effort gets a row that says it is unavailable.
    section.selectedEffort = "max";
    EXPECT_EQ(section.effortRows().last().label, "Max (saved; unavailable)");
}

// The first half checks the status line through a table, with a fresh section for each case so
// that no state carries over. The second half follows one section through a series of choices to
// show when a saved effort is dropped and how long the notice about it stays.
TEST(TeamModelSectionTest, OneStatusLineAndTheEffortReset) {
    struct Case {
        const char *name;
        // Brings a new section into the state under test. A section that has been given neither a
        // catalogue nor a failure counts as loading, so the "loading" case does nothing here.
        std::function<void(TeamModelSection &)> setUp;
        QString status;
        TeamModelSection::Tone tone;
        // Whether the line offers another try. Among these cases that holds for the failed load
        // alone; an unsupported effort or an unknown model is settled by choosing again, not by
        // loading again.
        bool retry;
    };
    const auto loaded = [](TeamModelSection &s) { s.loaded(accountsTestCatalogue()); };
    const std::vector<Case> cases{
        {"loading", [](TeamModelSection &) {}, QString::fromUtf8("Loading model capabilities…"),
         TeamModelSection::Tone::Secondary, false},
        {"failed", [](TeamModelSection &s) { s.failed("no core"); },
         "Model capabilities could not be loaded. Saved choices are kept and checked again before starting "
         "work. no core",
         TeamModelSection::Tone::Secondary, true},
        {"saved effort the model lacks",
         [&](TeamModelSection &s) {
             loaded(s);
             s.selectedModel = "beta";
             // "beta" offers just max, so a stored "low" cannot be used. This is the one case here
             // with the warning tone, and its text asks for a new choice before saving.
             s.selectedEffort = "low";
         },
         "The saved thinking effort is unavailable for this model. Choose a supported effort or Codex "
         "default "
         "before saving.",
         TeamModelSection::Tone::Warning, false},
        {"model missing from the catalogue",
         [&](TeamModelSection &s) {
             loaded(s);
             s.selectedModel = "gone";
         },
         "This saved model is not in the current Codex catalogue. Choose an available model before resuming "
         "a "
         "conversation.",
         TeamModelSection::Tone::Secondary, false},
        {"a model without efforts",
         [&](TeamModelSection &s) {
             loaded(s);
             s.selectedModel = "plain";
         },
         "This model does not offer configurable thinking effort.", TeamModelSection::Tone::Secondary, false},
        {"an effort chosen",
         [&](TeamModelSection &s) {
             loaded(s);
             s.selectedEffort = "high";
         },
         "About high", TeamModelSection::Tone::Secondary, false},
        {"Codex default effort", loaded,
         QString::fromUtf8(
             "Use Codex’s default thinking effort. Changes apply to the next message, including in "
             "an existing conversation."),
         TeamModelSection::Tone::Secondary, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamModelSection section;
        c.setUp(section);
        const TeamModelSection::Status status = section.status();
        EXPECT_EQ(status.text, c.status);
        EXPECT_EQ(status.tone, c.tone);
        EXPECT_EQ(status.retry, c.retry);
    }

    TeamModelSection section;
    section.selectedEffort = "xhigh";
    // Without a catalogue the section cannot tell which efforts "beta" offers, so dropping xhigh
    // now could throw away a valid choice.
    section.chooseModel("beta");
    EXPECT_EQ(section.selectedEffort, "xhigh") << "nothing is reset before the catalogue is in";
    // The catalogue arrives while "beta" is selected, which lacks xhigh, yet the saved effort
    // survives the load. It is choosing a model that resets an effort, not loading; moving on to
    // "alpha", which offers xhigh, then leaves it alone.
    section.loaded(accountsTestCatalogue());
    section.chooseModel("alpha");
    EXPECT_EQ(section.selectedEffort, "xhigh");
    EXPECT_FALSE(section.effortNotice);
    // With the catalogue in, xhigh is checked against the one effort of "beta", max. It does not
    // fit, so the effort goes back to the empty string, which means the Codex default, and the
    // notice tells the user about the change.
    section.chooseModel("beta");
    EXPECT_EQ(section.selectedEffort, QString());
    EXPECT_TRUE(section.effortNotice);
    section.chooseEffort(QString());
    EXPECT_TRUE(section.effortNotice) << "Codex default leaves the notice";
    // Picking a real effort settles the matter, so the notice goes. The empty choice above does
    // not count, since it is the same value the reset had already put there.
    section.chooseEffort("max");
    EXPECT_FALSE(section.effortNotice);
}

// Separates three kinds of reply: valid JSON without models gives an empty catalogue, text that is
// not JSON throws CoreError, and a record that lacks a required field throws DecodeError naming
// the place.
TEST(TeamModelSectionTest, CatalogueReplies) {
    EXPECT_TRUE(TeamModelSection::decodeCatalogue("{}").isEmpty());
    EXPECT_TRUE(TeamModelSection::decodeCatalogue("[1]").isEmpty()) << "not an object: an empty object";
    EXPECT_EQ(TeamModelSection::decodeCatalogue(
                  R"({"models":[{"id":"a","model":"a","displayName":"A","isDefault":true}]})")
                  .size(),
              1);
    EXPECT_THROW(TeamModelSection::decodeCatalogue("not json"), CoreError);
    // A try block is used because the path inside the error matters, not just its type. The first
    // record is complete and the second has no displayName, so the index in the path must be 1;
    // one faulty record makes the whole reply fail instead of being skipped.
    try {
        TeamModelSection::decodeCatalogue(
            R"({"models":[{"id":"a","model":"a","displayName":"A","isDefault":true},{"id":"b","model":"b","isDefault":false}]})");
        FAIL() << "a record without its name decodes";
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.path(), "models[1].displayName");
    }
}

// Other actions depend on "project.read": turning one on adds it, and turning it off removes the
// rest with it. The lists are compared with their order, so the base is expected after the action
// that brought it in.
TEST(TeamMemberFormTest, ActionsNeedReadingTheProject) {
    struct Case {
        const char *name;
        QStringList before;
        QString id;
        bool on;
        QStringList after;
    };
    const std::vector<Case> cases{
        {"turning one on brings the base", {}, "work.write", true, {"work.write", "project.read"}},
        {"turning the base off clears all", {"project.read", "work.write", "a"}, "project.read", false, {}},
        {"turning another off leaves the rest",
         {"project.read", "work.write", "a"},
         "a",
         false,
         {"project.read", "work.write"}},
        {"turning the base on alone", {}, "project.read", true, {"project.read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamMemberForm form;
        form.capabilities = c.before;
        form.setCapability(c.id, c.on);
        EXPECT_EQ(form.capabilities, c.after);
    }
    EXPECT_TRUE(TeamMemberForm::executionExplanation("full").endsWith("Linux permissions still apply."));
    // A level the form does not know gets the explanation for "restricted", not an empty text and
    // not the one for "full".
    EXPECT_EQ(TeamMemberForm::executionExplanation("other"),
              TeamMemberForm::executionExplanation("restricted"));
}

// Checks which project a save names. An existing member's own project wins over the selected one,
// a new member takes the selected one, and a chief of staff has none.
TEST(TeamMemberFormTest, EditingKeepsTheMembersOwnProject) {
    TeamMember member = chatMember();
    member.projectId = "P2";
    const TeamMemberForm form = TeamMemberForm::forMember(member);
    // The selected project is another one: the save must not move the member there.
    EXPECT_EQ(form.saveParams(QStringLiteral("P1"), member, false).value("projectId"), "P2");
    // With no existing member passed in, there is no project to keep, so the selected "P1" is
    // used, even though the form was filled from a member of "P2".
    EXPECT_EQ(form.saveParams(QStringLiteral("P1"), std::nullopt, false).value("projectId"), "P1");
    TeamMember chief = chatMember();
    chief.projectId.reset();
    chief.role = "chief_of_staff";
    // The same form is saved for a chief here. The member passed in and the flag decide the
    // outcome: projectId is null although a project is selected.
    EXPECT_TRUE(form.saveParams(QStringLiteral("P1"), chief, true).value("projectId").isNull());

    TeamMemberForm newChief;
    newChief.becomeChiefOfStaff();
    EXPECT_EQ(newChief.name, "Chief of Staff");
    EXPECT_EQ(newChief.emoji, QString::fromUtf8("🧭"));
    EXPECT_TRUE(newChief.instructions.startsWith("Help the owner coordinate the organization."));
}

// A signed-out profile has no account at all, and that absence is what tells the two apart. The
// profile counts as checked, so that a missing account reads as signed out and not as still being
// looked up.
CodexAccountProfile accountsTestProfile(const QString &id, bool signedIn = true) {
    CodexAccountProfile profile;
    profile.id = id;
    profile.name = "Account " + id;
    profile.revision = 3;
    profile.checked = true;
    if (signedIn)
        profile.account = TeamAccount{"chatgpt", id + "@example.com", std::nullopt};
    return profile;
}

// Sets the profiles and the policies at odds on purpose. The global list names "removed", which
// has no profile, and leaves out "spare", which has one; it also puts "work" before "default", the
// reverse of the profile order. The revisions 7, 2 and 4 differ, so a request carrying the wrong
// one shows up at once.
TeamState accountsTestState() {
    TeamState state = chatState();
    state.codexAccounts = QList<CodexAccountProfile>{
        accountsTestProfile("default"), accountsTestProfile("work"), accountsTestProfile("spare", false)};
    CodexAccountPolicies policies;
    policies.global = CodexAccountPolicy{
        "global", 7, false, true, {{"work", true}, {"removed", true}, {"default", false}}, "work"};
    // This policy follows the global one but still holds a list of its own, with "default" alone,
    // so the tests can tell which list was read.
    policies.agent = CodexAccountPolicy{"agent", 2, true, false, {{"default", true}}, "default"};
    state.accountPolicies = policies;
    state.accountRevision = 4;
    return state;
}

QStringList idsOf(const QList<CodexAccountProfile> &profiles) {
    QStringList ids;
    for (const CodexAccountProfile &profile : profiles)
        ids.append(profile.id);
    return ids;
}

// Checks the listing and the edits of a policy's account list against the same state. The listing
// skips preferences without a profile, while the edits must carry them along.
TEST(CodexAccountsRulesTest, ListedProfilesFollowTheEditedPolicy) {
    const std::optional<TeamState> state = accountsTestState();
    const CodexAccountPolicy *global = codexaccounts::policy(state, "global");
    const CodexAccountPolicy *agent = codexaccounts::policy(state, "agent");
    EXPECT_EQ(idsOf(codexaccounts::profiles(state, global)), (QStringList{"work", "default"}))
        << "the policy's order; a preference without a profile skipped, a profile without one left out";
    // The policy handed in is the one listed, even though it inherits. Following the global list
    // is left to the caller; otherwise "work" would appear here too.
    EXPECT_EQ(idsOf(codexaccounts::profiles(state, agent)), (QStringList{"default"}));
    // With no policy to order or filter by, the profiles come in the order of the state, "spare"
    // included.
    EXPECT_EQ(idsOf(codexaccounts::profiles(state, nullptr)), (QStringList{"default", "work", "spare"}));
    EXPECT_TRUE(codexaccounts::profiles(std::nullopt, nullptr).isEmpty());
    EXPECT_TRUE(codexaccounts::enabled(global, "work"));
    EXPECT_FALSE(codexaccounts::enabled(global, "default"));
    // Without a policy no account counts as enabled. The answer is false, not an error.
    EXPECT_FALSE(codexaccounts::enabled(nullptr, "work"));
    EXPECT_TRUE(codexaccounts::inherited(agent, "agent"));
    EXPECT_FALSE(codexaccounts::inherited(global, "global"));

    // Moves count in the policy's own list, the skipped preference included, and send all of it.
    const std::optional<QJsonArray> down = codexaccounts::moved(global, "work", 1);
    ASSERT_TRUE(down);
    EXPECT_EQ((*down)[0].toObject().value("accountId"), "removed");
    EXPECT_EQ((*down)[1].toObject().value("accountId"), "work");
    EXPECT_EQ(down->size(), 3);
    EXPECT_FALSE(codexaccounts::moved(global, "work", -1)) << "past the top";
    EXPECT_FALSE(codexaccounts::moved(global, "default", 1)) << "past the end";
    EXPECT_FALSE(codexaccounts::moved(global, "spare", 1)) << "not in the policy";
    // Changes the one flag and returns the full list in its old order. Leaving "removed" out of
    // the request would drop that preference from the policy.
    const std::optional<QJsonArray> off = codexaccounts::withEnabled(global, "work", false);
    ASSERT_TRUE(off);
    EXPECT_EQ(*off, (QJsonArray{QJsonObject{{"accountId", "work"}, {"useAutomatically", false}},
                                QJsonObject{{"accountId", "removed"}, {"useAutomatically", true}},
                                QJsonObject{{"accountId", "default"}, {"useAutomatically", false}}}));
}

// Checks that a change is sent together with the revisions it was based on, so the core can tell
// when the policy has moved on since. The global policy needs its own revision, 7; an agent policy
// needs its own, 2, the member it belongs to, and the global revision as well.
TEST(CodexAccountsRulesTest, PolicyRequestsByScope) {
    const std::optional<TeamState> state = accountsTestState();
    const QJsonObject change{{"automaticSwitch", true}};
    EXPECT_EQ(codexaccounts::policyParams(change, "global", state, QStringLiteral("m1")),
              (QJsonObject{{"automaticSwitch", true}, {"expectedRevision", 7}}))
        << "no scope key and no member for the global policy";
    EXPECT_EQ(codexaccounts::policyParams(change, "agent", state, QStringLiteral("m1")),
              (QJsonObject{{"automaticSwitch", true},
                           {"expectedRevision", 2},
                           {"memberId", "m1"},
                           {"expectedGlobalRevision", 7}}));
    // No request is built when a needed part is absent: the member for an agent policy, or the
    // state from which the revisions come. The caller gets an empty optional instead of a partial
    // request.
    EXPECT_FALSE(codexaccounts::policyParams(change, "agent", state, std::nullopt)) << "no member selected";
    EXPECT_FALSE(codexaccounts::policyParams(change, "global", std::nullopt, QStringLiteral("m1")));
}

// The table holds one accepted link and a set of near misses. The expected host comes from the
// constant in the rules, so the cases follow it if it changes.
TEST(CodexAccountsRulesTest, SignInLinksOpenOnlyOverHttpsOnTheSignInHost) {
    const QString host = QString::fromLatin1(codexaccounts::signInHost);
    struct Case {
        QJsonValue link;
        bool opens;
    };
    // The near misses put the right host where it does not name the server: in the path, as the
    // start of a longer host, and as the user part before "@". The capital "HTTPS" is refused as
    // well, although URL schemes ignore case, so the rule is stricter than a URL parser would be.
    // The number 42 stands for a reply whose field is not a string.
    const std::vector<Case> cases{
        {"https://" + host + "/authorize?x=1", true},
        {"http://" + host + "/authorize", false},
        {"HTTPS://" + host + "/authorize", false},
        {"https://evil.example/" + host, false},
        {"https://" + host + ".evil.example/", false},
        {"https://" + host + "@evil.example/", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
        {42, false},
    };
    for (const Case &c : cases) {
        // Going through a variant gives the trace readable text for the numeric case too, where
        // asking the JSON value for a string would give an empty one.
        SCOPED_TRACE(c.link.toVariant().toString().toStdString());
        EXPECT_EQ(codexaccounts::signInLink(QJsonObject{{"authUrl", c.link}}).has_value(), c.opens);
    }
    // An array is valid JSON but not an object, so it reads as an empty object; text that cannot
    // be parsed throws. A caller therefore sees missing fields in the first case and an error in
    // the second.
    EXPECT_TRUE(codexaccounts::replyObject("[1]").isEmpty());
    EXPECT_THROW(codexaccounts::replyObject("{"), CoreError);
}

// Changes one profile step by step, so each expectation depends on the fields set before it. The
// signed-in account comes first, then the sign-in states without an account, then the removal
// texts without and with conversations.
TEST(CodexAccountsRulesTest, RowLinesAndTheRemovalPrompt) {
    CodexAccountProfile profile = accountsTestProfile("work");
    EXPECT_EQ(codexaccounts::statusLine(profile), "work@example.com");
    EXPECT_EQ(codexaccounts::usageLine(profile), "Usage unavailable");
    TeamRateLimits limits;
    // The windows hold the percentage used and the length in minutes, and the line shows what
    // remains. Here 12.5 used leaves 87.5, shown as 88%, and 300 minutes become "5h". In the next
    // window 130 used would leave -30, which is held at 0%, and 10080 minutes are seven days, so
    // "Weekly".
    limits.primary = TeamRateWindow{12.5, 300, std::nullopt};
    limits.secondary = TeamRateWindow{130, 10080, std::nullopt};
    profile.rateLimits = limits;
    EXPECT_EQ(codexaccounts::usageLine(profile),
              QString::fromUtf8("5h: 88% remaining · Weekly: 0% remaining"));
    // The status line shows the email while there is an account, so it has to go before the other
    // states can be seen.
    profile.account.reset();
    profile.signingIn = true;
    EXPECT_EQ(codexaccounts::statusLine(profile), "Finish signing in in your browser");
    profile.signingIn = false;
    EXPECT_EQ(codexaccounts::statusLine(profile), "Signed out");
    // "Signed out" is a result of the check. Until the check has been made, a missing account
    // proves nothing, and the line says that it is still going on.
    profile.checked = false;
    EXPECT_EQ(codexaccounts::statusLine(profile), QString::fromUtf8("Checking sign-in…"));

    EXPECT_EQ(codexaccounts::removalTitle(profile), "Remove account everywhere?");
    EXPECT_TRUE(codexaccounts::removalMessage(profile).startsWith("This signs out"));
    // Conversations that use the account turn the question into a refusal: the title changes and
    // the message lists each one as owner, then conversation title, so the user knows what to
    // switch first.
    profile.conversations =
        QList<CodexAccountConversation>{{"c1", "Release plan", "Ada"}, {"c2", "Bugs", "Bo"}};
    EXPECT_EQ(codexaccounts::removalTitle(profile), "Account is still in use");
    EXPECT_EQ(codexaccounts::removalMessage(profile),
              QString::fromUtf8(
                  "Switch these conversations to another account first:\n\nAda · Release plan\nBo · Bugs"));
}

// The JSON form of a profile, for tests that go through the core's replies and their decoding. A
// signed-out profile leaves out the "account" key instead of sending an empty object.
QJsonObject accountsProfileJson(const QString &id, bool signedIn) {
    QJsonObject profile{{"id", id},          {"name", "Account " + id}, {"createdAt", "2025-01-01T00:00:00Z"},
                        {"revision", 1},     {"preferred", false},      {"checked", true},
                        {"signingIn", false}};
    if (signedIn)
        profile.insert("account", QJsonObject{{"type", "chatgpt"}, {"email", id + "@example.com"}});
    return profile;
}

// Both scopes get the same two accounts and revision 1, so a test varies just inheritance and
// automatic switching. The sheet's requests are expected to send that 1 back as expectedRevision.
QJsonObject accountsPolicyJson(const QString &scope, bool useGlobal, bool automatic) {
    return {{"scope", scope},
            {"revision", 1},
            {"useGlobal", useGlobal},
            {"automaticSwitch", automatic},
            {"accounts", QJsonArray{QJsonObject{{"accountId", "default"}, {"useAutomatically", true}},
                                    QJsonObject{{"accountId", "work"}, {"useAutomatically", true}}}},
            {"defaultAccountId", "default"}};
}

// Starts a window on a fake core with one project, one member and one open conversation, so a
// sheet made in a test finds a loaded state. Tests then swap single replies to bring about a
// refusal, a bad answer or a change on the core's side.
class TeamMembersSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.core->reply("team.list",
                            FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
        harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // A handler instead of a fixed reply, because the state is built anew for each request. It
        // reads the automatic flag at that moment, so a test can flip the flag and see it in the
        // next state that is fetched.
        harness.core->on("team.state", [this](const QJsonObject &) {
            QJsonObject state = teamStateJson("m1", "c1");
            state.insert("codexAccounts",
                         QJsonArray{accountsProfileJson("default", true), accountsProfileJson("work", true)});
            state.insert("accountPolicies",
                         QJsonObject{{"global", accountsPolicyJson("global", false, automatic)},
                                     {"agent", accountsPolicyJson("agent", false, false)}});
            state.insert("codexAccountId", "default");
            state.insert("accountRevision", 1);
            return FakeReply::ok(compact(state));
        });
        harness.core->reply("team.connect", FakeReply::ok("{}"));
        harness.core->reply("team.workspace.display", FakeReply::ok("{}"));
        harness.core->reply("team.accounts.list", FakeReply::ok("{}"));
        // The replies are set up before the start, so that requests made while starting already
        // find their answers. The project is then selected, the members loaded and the
        // conversation opened, each step waited for before the next.
        harness.start();
        team().selectProject(QStringLiteral("P1"));
        await(team().refreshMembers());
        await(team().openConversation("m1", QStringLiteral("c1"), true));
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests need
        // not check for a missing state themselves.
        ASSERT_TRUE(team().state());
    }

    TeamModel &team() { return harness.model->team(); }

    WindowHarness harness;
    // What the fake core reports as the global policy's automatic switching. Setting it changes
    // nothing on screen until the state is fetched again.
    bool automatic = false;
};

// Turning the wheel over the form should scroll it, not change a value the pointer happens to
// cross. Each picker that can change is tried without the focus, and then one combo box with it.
TEST_F(TeamMembersSheetTest, TheWheelScrollsTheMemberFormPastItsPickers) {
    TeamMemberSheet sheet(*harness.model, team(), team().members().constFirst(), false);
    sheet.show();
    auto *scroll = sheet.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && scroll->widget());
    QList<QWidget *> pickers;
    // A box with a single entry could not change under the wheel whatever it did, so it would pass
    // without proving anything. Hidden and disabled boxes are left out for the same reason.
    for (QComboBox *box : scroll->widget()->findChildren<QComboBox *>())
        if (box->isVisible() && box->isEnabled() && box->count() > 1)
            pickers.append(box);
    for (QAbstractSpinBox *box : scroll->widget()->findChildren<QAbstractSpinBox *>())
        if (box->isVisible() && box->isEnabled())
            pickers.append(box);
    ASSERT_FALSE(pickers.isEmpty());
    const auto value = [](QWidget *picker) {
        if (auto *box = qobject_cast<QComboBox *>(picker))
            return QVariant(box->currentIndex());
        return QVariant(static_cast<QAbstractSpinBox *>(picker)->text());
    };
    const auto wheelDown = [](QWidget *picker) {
        const QPointF at = QRectF(picker->rect()).center();
        // An angle delta of -120 is one notch of a common mouse wheel, turned down. sendEvent
        // delivers it to the picker before returning, so the value can be compared right after.
        QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &wheel);
    };
    for (QWidget *picker : pickers) {
        // Starting at the first entry leaves room for a downward notch to move on. At the last
        // entry a box that does react to the wheel would stay put and pass.
        if (auto *box = qobject_cast<QComboBox *>(picker))
            box->setCurrentIndex(0);
        picker->clearFocus();
        const QVariant before = value(picker);
        wheelDown(picker);
        EXPECT_EQ(value(picker), before)
            << picker->accessibleName().toStdString() << " changed under the wheel";
        EXPECT_NE(picker->focusPolicy(), Qt::WheelFocus) << "the wheel gives it no focus";
    }
    // Combo boxes were added to the list before spin boxes, so the first picker is one if the form
    // shows any with a choice. The assertion stops the test if it does not.
    auto *box = qobject_cast<QComboBox *>(pickers.first());
    ASSERT_TRUE(box);
    box->setFocus();
    // A widget reports the focus just while its window is the active one, so the window is
    // activated and the focus waited for before the wheel is turned.
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(spinUntil([&] { return box->hasFocus(); }));
    wheelDown(box);
    EXPECT_EQ(box->currentIndex(), 0) << "a picker just used, with the focus, changed under the wheel too";
}

// The click changes the box on screen before the core has answered, so a refusal has to put it
// back. The test first refuses the change and then accepts the same one.
TEST_F(TeamMembersSheetTest, ARefusedPolicyToggleSpringsBack) {
    harness.core->reply("team.accounts.policy", FakeReply::failure("The policy changed elsewhere."));
    CodexAccountsSheet sheet(team());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    QCheckBox *automaticToggle = nullptr;
    for (QCheckBox *box : sheet.findChildren<QCheckBox *>()) {
        if (box->text() == "Automatically switch on usage limits")
            automaticToggle = box;
    }
    ASSERT_TRUE(automaticToggle);
    // The fixture's global policy starts with automatic switching off, so the click below asks for
    // true.
    ASSERT_FALSE(automaticToggle->isChecked());
    automaticToggle->click();
    // Waits for the request to be counted as well as for the sheet to be idle. Idle alone could
    // also describe the moment before the request went out.
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.accounts.policy") == 1 && !sheet.busy(); }));
    EXPECT_EQ(harness.core->paramsOf("team.accounts.policy").first(),
              (QJsonObject{{"automaticSwitch", true}, {"expectedRevision", 1}}));
    EXPECT_EQ(sheet.error(), "The policy changed elsewhere.");
    EXPECT_FALSE(automaticToggle->isChecked()) << "the refused change springs back";

    // An accepted one shows what the core then holds.
    harness.core->reply("team.accounts.policy", FakeReply::ok("{}"));
    // The accepted reply is an empty object and carries no policy. The box can stay on just
    // because the state read afterwards says so, which is why the flag is set before the click.
    automatic = true;
    automaticToggle->click();
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.accounts.policy") == 2 && !sheet.busy(); }));
    EXPECT_TRUE(automaticToggle->isChecked());
    EXPECT_FALSE(sheet.error());
}

TEST_F(TeamMembersSheetTest, SignInOpensOnlyTheSignInHost) {
    QList<QUrl> opened;
    // Takes the place of the function that opens links, so the test records the URLs and no
    // browser starts.
    team().openExternalURL = [&](const QUrl &url) { opened.append(url); };
    const QString good = "https://" + QString::fromLatin1(codexaccounts::signInHost) + "/authorize";
    harness.core->reply("team.accounts.add", FakeReply::ok(R"({"id":"new"})"));
    harness.core->reply("team.accounts.login", FakeReply::ok(compact(QJsonObject{{"authUrl", good}})));
    CodexAccountsSheet sheet(team());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    sheet.setName(" Work ");
    // Adding an account leads to two requests: the add returns the id "new", and the login is then
    // asked for with that id. The name goes out with its spaces as typed.
    await(sheet.add());
    EXPECT_EQ(harness.core->paramsOf("team.accounts.add").first(), (QJsonObject{{"name", " Work "}}));
    EXPECT_EQ(harness.core->paramsOf("team.accounts.login").first(), (QJsonObject{{"accountId", "new"}}));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(good)}));
    harness.core->reply("team.accounts.login",
                        FakeReply::ok(R"({"authUrl":"https://evil.example/authorize"})"));
    // The login succeeds but its link points to another host, so the count stays at the one link
    // opened before.
    await(sheet.perform("team.accounts.login", QJsonObject{{"accountId", "work"}}));
    EXPECT_EQ(opened.size(), 1);
}

// The accounts list scrolls once it holds more than a few cards; a new account's card, added last, shows
// whole in it rather than half below its edge.
TEST_F(TeamMembersSheetTest, ANewAccountsCardShowsWholeInTheList) {
    QJsonArray accounts;
    for (int i = 0; i < 8; ++i)
        accounts.append(accountsProfileJson(QStringLiteral("a%1").arg(i), true));
    // The accounts are captured by reference, so one appended later shows up in the next state
    // without a new handler.
    harness.core->on("team.state", [&](const QJsonObject &) {
        QJsonObject state = teamStateJson("m1", "c1");
        state.insert("codexAccounts", accounts);
        // No policy: every account is listed.
        state.insert("codexAccountId", "a0");
        state.insert("accountRevision", 1);
        return FakeReply::ok(compact(state));
    });
    harness.core->reply("team.accounts.add", FakeReply::ok(R"({"id":"new"})"));
    harness.core->reply("team.accounts.login", FakeReply::ok("{}"));
    // SetUp has already loaded a state with two accounts. Opening the conversation again fetches
    // one from the handler above, before the sheet is made.
    await(team().openConversation("m1", QStringLiteral("c1"), true));
    CodexAccountsSheet sheet(team());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(
        spinUntil([&] { return !sheet.busy() && sheet.findChildren<CodexAccountRow *>().size() == 8; }));
    auto *list = sheet.findChild<QScrollArea *>();
    ASSERT_TRUE(list);
    // If all eight cards fitted, the new one would be visible without any scrolling and the test
    // would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return list->verticalScrollBar()->maximum() > 0; }))
        << "the list never scrolled";

    // Appended before the add, so whichever state request follows the add already contains the new
    // account.
    accounts.append(accountsProfileJson(QStringLiteral("new"), false));
    sheet.setName("Work");
    await(sheet.add());
    // The core tells of the change; the conversation's state comes again with the new account.
    await(team().openConversation("m1", QStringLiteral("c1"), true));
    CodexAccountRow *card = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (CodexAccountRow *row : sheet.findChildren<CodexAccountRow *>())
            card = row->profile().id == "new" ? row : card;
        return card != nullptr;
    })) << "the new account's card never came";
    const auto shown = [&] {
        // Maps the card's rectangle into the coordinates of the visible area. QRect::contains
        // demands the whole rectangle, so a card cut off at the bottom edge does not pass.
        const QRect frame(card->mapTo(list->viewport(), QPoint(0, 0)), card->size());
        return list->viewport()->rect().contains(frame);
    };
    // The scroll position may settle after the card has appeared, so the check is repeated for up
    // to two seconds instead of being made once.
    EXPECT_TRUE(spinUntil(shown, std::chrono::seconds(2)))
        << "the new account's card is at " << card->mapTo(list->viewport(), QPoint(0, 0)).y() << ", "
        << card->height() << " px tall, in a list " << list->viewport()->height() << " px tall";
}

// First an inspection whose reply cannot be decoded, then a working one where the result of a
// check must not outlive the path it was made for.
TEST_F(TeamMembersSheetTest, TheRuntimeSheetShowsDecodingFailuresAndDropsAStaleCheck) {
    // An array is valid JSON, so the reply itself succeeds and the failure comes from decoding,
    // whose message has to mention the expected object.
    harness.core->reply("team.runtime.inspect", FakeReply::ok("[]"));
    {
        TeamRuntimeSheet sheet(team());
        ASSERT_TRUE(spinUntil([&] { return sheet.loaded(); }));
        ASSERT_TRUE(sheet.error());
        EXPECT_TRUE(sheet.error()->contains("object")) << sheet.error()->toStdString();
        EXPECT_FALSE(sheet.checked());
        EXPECT_FALSE(sheet.working()) << "the sheet is usable after a failed inspection";
    }
    harness.core->reply("team.runtime.inspect",
                        FakeReply::ok(R"({"configured":"","candidates":["/opt/codex"]})"));
    // Answers according to the path asked for: an empty one resolves to "/opt/codex" and is ready,
    // "/tmp/other" is reported missing, and other paths are ready.
    harness.core->on("team.runtime.check", [](const QJsonObject &params) {
        const QString path = params.value("executable").toString();
        return FakeReply::ok(compact(QJsonObject{{"path", path.isEmpty() ? "/opt/codex" : path},
                                                 {"status", path == "/tmp/other" ? "missing" : "ready"},
                                                 {"detail", "Checked."}}));
    });
    TeamRuntimeSheet sheet(team());
    ASSERT_TRUE(spinUntil([&] { return sheet.loaded() && !sheet.working(); }));
    // The test has not asked for a check yet; the sheet made this one itself after the inspection.
    // The path is empty because the inspection reported no configured one.
    EXPECT_EQ(harness.core->paramsOf("team.runtime.check").first(), (QJsonObject{{"executable", ""}}));
    ASSERT_TRUE(sheet.checked());
    auto *apply = sheet.findChild<QPushButton *>("applyInstallation");
    EXPECT_TRUE(apply->isEnabled());
    sheet.findChild<QLineEdit *>("executablePath")->insert("x");
    EXPECT_FALSE(sheet.checked()) << "a path typed drops the check";
    EXPECT_FALSE(apply->isEnabled());
    sheet.setPath("/tmp/other");
    await(sheet.check());
    // There is a check result now, but its status is "missing". Applying takes a ready result, not
    // just a finished check, so the button stays disabled.
    ASSERT_TRUE(sheet.checked());
    EXPECT_EQ(sheet.findChild<QLabel *>("checkStatus")->text(), "Needs attention");
    EXPECT_FALSE(apply->isEnabled());
}

// The sheet stays open while the member list is refreshed twice, so the button has to follow the
// model and not the status the member had when the sheet was made.
TEST_F(TeamMembersSheetTest, TheActionButtonFollowsWhetherTheMemberCanBeManaged) {
    TeamMemberActionSheet sheet(*harness.model, team(),
                                TeamMemberAction{team().members().first(), TeamMemberAction::Kind::Remove});
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
    QJsonObject working = teamMemberJson("m1", "P1");
    working.insert("status", "working");
    harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({working}))));
    await(team().refreshMembers());
    EXPECT_FALSE(sheet.submitButton()->isEnabled()) << "the member started working";
    harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
    await(team().refreshMembers());
    EXPECT_TRUE(sheet.submitButton()->isEnabled());
}

// A catalogue that cannot be decoded must not lock the form. The error names the faulty field, the
// status label shows that same text, and saving remains possible.
TEST_F(TeamMembersSheetTest, ABadCatalogueNamesItsPathAndSaveStaysPossible) {
    harness.core->reply("team.models",
                        FakeReply::ok(R"({"models":[{"id":"a","model":"a","isDefault":true}]})"));
    TeamMember member = team().members().first();
    member.instructions = "Help.";
    TeamMemberSheet sheet(*harness.model, team(), member, false);
    ASSERT_TRUE(spinUntil([&] { return !sheet.section().loadingModels; }));
    ASSERT_TRUE(sheet.section().catalogueError);
    EXPECT_TRUE(sheet.section().catalogueError->contains("models[0].displayName"))
        << sheet.section().catalogueError->toStdString();
    EXPECT_TRUE(sheet.canSave());
    EXPECT_EQ(sheet.findChild<QLabel *>("modelStatus")->text(), *sheet.section().catalogueError);
}

// A refused save keeps the sheet open with the refusal and everything typed, and refreshes nothing; the
// same form saves once the core accepts it.
TEST_F(TeamMembersSheetTest, ARefusedSaveKeepsTheSheetOpenWithWhatWasTyped) {
    harness.core->reply("team.models", FakeReply::ok(R"({"models":[]})"));
    TeamMember member = team().members().first();
    member.instructions = "Help.";
    TeamMemberSheet sheet(*harness.model, team(), member, false);
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return !sheet.section().loadingModels; }));
    QLineEdit *name = nullptr;
    for (QLineEdit *field : sheet.findChildren<QLineEdit *>())
        if (field->accessibleName() == "Name")
            name = field;
    ASSERT_TRUE(name);
    auto *instructions = sheet.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(instructions);
    name->setText("Reviewer");
    instructions->setPlainText("Review every change.");
    harness.core->reply("team.save", FakeReply::failure("The folder is not a Git repository."));
    // The count and the navigation are noted before the click, so the checks after the refusal
    // compare with them instead of assuming fixed values.
    const int refreshes = harness.core->count("system.snapshot");
    const std::optional<QString> navigation = harness.model->navigation();
    auto *save = sheet.findChild<QPushButton *>("save");
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->isEnabled());
    save->click();
    // This wait relies on saving() being true by the time click() returns. If the flag were raised
    // later, the wait would end at once and the checks would run before the request.
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(harness.core->paramsOf("team.save").constFirst().value("name").toString(), "Reviewer");
    EXPECT_EQ(sheet.error(), "The folder is not a Git repository.");
    auto *error = sheet.findChild<QLabel *>("errorText");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "The folder is not a Git repository.");
    EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(name->text(), "Reviewer");
    EXPECT_EQ(instructions->toPlainText(), "Review every change.");
    EXPECT_TRUE(save->isEnabled()) << "it can be saved again";
    EXPECT_EQ(harness.core->count("system.snapshot"), refreshes) << "no refresh after a refusal";
    EXPECT_EQ(harness.model->navigation(), navigation);

    harness.core->reply("team.save", FakeReply::ok(R"({"memberId":"m1"})"));
    save->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // paramsOf keeps the refused request too, so the last entry is the one that was accepted. It
    // carries the text typed before the refusal, with nothing entered again.
    EXPECT_EQ(harness.core->paramsOf("team.save").constLast().value("instructions").toString(),
              "Review every change.");
    // An accepted save also moves the window to the saved member, using the memberId from the
    // reply.
    EXPECT_EQ(harness.model->navigation(), "team:m1");
}

// No member and the chief flag set means a new chief of staff. The core suggests the folder, while
// the name comes from the form's own defaults.
TEST_F(TeamMembersSheetTest, ANewChiefOfStaffTakesTheCoresFolder) {
    harness.core->reply("team.models", FakeReply::ok(R"({"models":[]})"));
    harness.core->reply("team.chief.defaults", FakeReply::ok(R"({"repositoryPath":"/data/chief"})"));
    TeamMemberSheet sheet(*harness.model, team(), std::nullopt, true);
    // Waits for the models alone, so the test also counts on the core's folder being in the form
    // by then.
    ASSERT_TRUE(spinUntil([&] { return !sheet.section().loadingModels; }));
    EXPECT_EQ(sheet.form().folder, "/data/chief");
    EXPECT_EQ(sheet.form().name, "Chief of Staff");
    EXPECT_EQ(sheet.windowTitle(), "Add Chief of Staff");
    EXPECT_FALSE(sheet.error());
}

TEST(MemberEmojiPickerTest, MoreEmojiFocusesTheFieldAndFillsIt) {
    // The text "ab" is no emoji. It gives the field something to select, so the later choice can
    // be seen to replace it and not to be added to it.
    MemberEmojiPicker picker(QStringLiteral("ab"));
    picker.show();
    picker.activateWindow();
    // The field can report the focus just in an active window, so the test waits for that before
    // opening the larger choice.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    EXPECT_TRUE(picker.resetButton()->isVisible());
    picker.showMore();
    // The field takes the focus at once, its text selected for the choice to replace; the grid opens
    // on the next turn of the event loop.
    EXPECT_TRUE(picker.field()->hasFocus());
    EXPECT_EQ(picker.field()->selectedText(), "ab");
    // No events have been processed since showMore, so the grid must not exist yet. Putting a wait
    // before this line would break the check.
    EXPECT_EQ(picker.moreGrid(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return picker.moreGrid() != nullptr; }));
    QListView *view = picker.moreGrid()->view();
    EXPECT_EQ(view->model()->rowCount(), MemberEmoji::presentationCharacters().size());
    // Guards the comparison above, which would also hold if both the model and the character list
    // were empty.
    EXPECT_GT(view->model()->rowCount(), 1000);
    // Sends the view's own signal instead of a mouse click, so the test does not depend on where
    // the grid has laid out the entry.
    emit view->clicked(view->model()->index(3, 0));
    EXPECT_EQ(picker.emoji(), MemberEmoji::presentationCharacters().at(3)) << "the choice replaces the text";
    EXPECT_TRUE(MemberEmoji::isValid(picker.emoji()));
    // Resetting empties the choice, and with nothing left to reset the button hides itself.
    picker.resetButton()->click();
    EXPECT_EQ(picker.emoji(), QString());
    EXPECT_FALSE(picker.resetButton()->isVisible());
}

} // namespace
