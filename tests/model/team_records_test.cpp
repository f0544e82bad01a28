// The Team records: strict decoding (absent stays absent, one bad item fails the reply and names its path)
// and the values the screens derive from them.
#include "model/team_conversation_target.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <limits>

namespace kelm {
namespace {

using test::decodeFailure;
using test::decodeJson;
using test::messageJson;
using test::with;
using test::without;

// Leaves out status, git and workspaceProblem, which the menu cases add one by one. Dropping
// updatedAt from it must fail the decoding.
QJsonObject conversationJson() {
    return {{"id", "c1"},
            {"memberId", "m1"},
            {"title", "Plans"},
            {"createdAt", "2025-01-01T00:00:00Z"},
            {"updatedAt", "2025-01-01T00:00:00Z"}};
}

// The smallest state the tests decode with success. Optional fields are left out on purpose, so a
// test that needs one adds it, and the bare object shows what absence decodes to.
QJsonObject stateJson() {
    return {{"codexExecutable", "codex"}, {"conversations", QJsonArray{conversationJson()}},
            {"conversationId", "c1"},     {"messages", QJsonArray{messageJson(1)}},
            {"status", "ready"},          {"models", QJsonArray{}},
            {"approvals", QJsonArray{}}};
}

// Has no useWorktrees or savedPrompts key, so the decoded member shows how absent values read.
QJsonObject memberJson() {
    return {{"id", "m1"},
            {"credentialId", "k1"},
            {"name", "Ada"},
            {"instructions", ""},
            {"repositoryPath", "/src/a"},
            {"model", ""},
            {"createdAt", "2025"},
            {"updatedAt", "2025"},
            {"networkAccess", false},
            {"revoked", false},
            {"revision", 1},
            {"capabilities", QJsonArray{"project.read"}},
            {"status", "ready"}};
}

QJsonObject gitJson(const QString &status, qint64 changed, const QJsonValue &branchCommits) {
    QJsonObject git{{"status", status}, {"changedFiles", changed}, {"files", QJsonArray{}}, {"detail", ""}};
    // An undefined value leaves the key out altogether. Null is inserted as an explicit null, and
    // a default-constructed QJsonValue is null, not undefined.
    if (!branchCommits.isUndefined())
        git.insert("branchCommits", branchCommits);
    return git;
}

TEST(TeamRecords, AbsentStaysAbsentAndRequiredFieldsFailTheWholeReply) {
    const TeamState plain = decodeJson<TeamState>(stateJson());
    EXPECT_FALSE(plain.codexAccounts);
    EXPECT_FALSE(plain.workFeedback);
    EXPECT_FALSE(plain.attentionItems);
    EXPECT_FALSE(plain.draftAttachments);
    EXPECT_FALSE(plain.workspaceChecking) << "an absent flag is not false";
    // An empty array still counts as present, unlike the missing key above.
    EXPECT_TRUE(decodeJson<TeamState>(with(stateJson(), "codexAccounts", QJsonArray{})).codexAccounts);

    // Each row spoils one place in an otherwise valid state. List positions count from 0, so the
    // second message is messages[1], and nested records add their own part to the path. An
    // operation name has to match exactly, including its case.
    struct Case {
        const char *name;
        QJsonObject json;
        const char *path; // the failure names it
    } failures[] = {
        {"no models", without(stateJson(), "models"), "models"},
        {"no approvals", without(stateJson(), "approvals"), "approvals"},
        {"null status", with(stateJson(), "status", QJsonValue::Null), "status"},
        {"message without label",
         with(stateJson(), "messages", QJsonArray{messageJson(1), without(messageJson(2), "label")}),
         "messages[1].label"},
        {"conversation without updatedAt",
         with(stateJson(), "conversations", QJsonArray{without(conversationJson(), "updatedAt")}),
         "conversations[0].updatedAt"},
        {"question without text",
         with(stateJson(), "approvals",
              QJsonArray{QJsonObject{{"id", "a"},
                                     {"kind", "question"},
                                     {"title", ""},
                                     {"detail", ""},
                                     {"questions", QJsonArray{QJsonObject{{"id", "q"}}}}}}),
         "approvals[0].questions[0].question"},
        {"rate window without usedPercent",
         with(stateJson(), "rateLimits", QJsonObject{{"primary", QJsonObject{}}}),
         "rateLimits.primary.usedPercent"},
        {"image without height",
         with(stateJson(), "draftAttachments",
              QJsonArray{QJsonObject{{"id", "x"},
                                     {"name", "a.png"},
                                     {"mimeType", "image/png"},
                                     {"path", "/a"},
                                     {"byteCount", 3},
                                     {"width", 1}}}),
         "draftAttachments[0].height"},
        {"unknown workspace operation", with(stateJson(), "workspaceOperation", "deleting"),
         "workspaceOperation"},
        {"workspace operation of another case", with(stateJson(), "workspaceOperation", "Archiving"),
         "workspaceOperation"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        const QString failure = decodeFailure<TeamState>(c.json);
        // The opening bracket and the colon pin down the whole path. Searching for "status" alone
        // would also accept a failure in some nested status field.
        EXPECT_TRUE(failure.contains("(" + QString::fromUtf8(c.path) + ":")) << failure.toStdString();
    }

    // The lower-case name is the accepted spelling, so the "Archiving" row above fails on its case
    // alone.
    EXPECT_EQ(decodeJson<TeamState>(with(stateJson(), "workspaceOperation", "archiving")).workspaceOperation,
              TeamWorkspaceOperation::Archiving);
    // Null in an optional field reads as absent, whereas null in the required status field fails.
    EXPECT_FALSE(
        decodeJson<TeamState>(with(stateJson(), "workspaceOperation", QJsonValue::Null)).workspaceOperation);
}

// Messages are read in one pass in whatever order the core writes their keys; anything unusual is read
// again member by member, so a failure still names the first bad value in the record's order.
TEST(TeamRecords, MessagesReadTheSameInAnyKeyOrder) {
    // Takes raw text because a QJsonObject keeps its keys sorted, which would erase the order this
    // test is about.
    const auto decodeText = [](const char *json) { return decodeRecord<TeamMessage>(QByteArray(json)); };
    // Returns the path and reason of a decoding failure, or an empty string when the record
    // decodes. A row that unexpectedly succeeds therefore fails its comparison. Other exceptions
    // are not caught here.
    const auto failureOf = [](const char *json) -> QString {
        try {
            decodeRecord<TeamMessage>(QByteArray(json));
        } catch (const DecodeError &error) {
            return error.path() + ": " + error.reason();
        }
        return {};
    };
    const char *inOrder =
        R"({"seq":4,"itemId":"i4","kind":"agentMessage","label":"","text":"Hi","status":"completed",)"
        R"("createdAt":"2025","phase":"final_answer","contentRevision":3,"readRevision":2})";
    // Holds the same values as the text above in another order, plus an unknown key whose array
    // value has to be skipped without disturbing the fields after it.
    const char *shuffled =
        R"({"readRevision":2,"text":"Hi","unknown":[1,2],"phase":"final_answer","status":"completed",)"
        R"("createdAt":"2025","contentRevision":3,"kind":"agentMessage","label":"","itemId":"i4","seq":4})";
    // Explicit nulls in optional fields must read like keys that are not there; contentRevision is
    // left out entirely for comparison.
    const char *nullOptionals =
        R"({"seq":4,"itemId":"i4","kind":"agentMessage","label":"","text":"Hi",)"
        R"("status":"completed","createdAt":"2025","phase":null,"turnId":null,"attachments":null})";
    const TeamMessage expected = decodeText(inOrder);
    EXPECT_EQ(expected.seq, 4);
    EXPECT_EQ(expected.phase, "final_answer");
    EXPECT_EQ(expected.contentRevision, 3);
    EXPECT_EQ(expected.readRevision, 2);
    const TeamMessage other = decodeText(shuffled);
    EXPECT_EQ(other.itemId, expected.itemId);
    EXPECT_EQ(other.text, expected.text);
    EXPECT_EQ(other.phase, expected.phase);
    EXPECT_EQ(other.readRevision, expected.readRevision);
    const TeamMessage nulls = decodeText(nullOptionals);
    EXPECT_FALSE(nulls.phase);
    EXPECT_FALSE(nulls.turnId);
    EXPECT_FALSE(nulls.attachments);
    EXPECT_FALSE(nulls.contentRevision);
    // A repeated key is read as the member-by-member reading reads it: the first one counts.
    EXPECT_EQ(decodeText(R"({"seq":1,"seq":2,"itemId":"i","kind":"k","label":"","text":"","status":"s",)"
                         R"("createdAt":"c"})")
                  .seq,
              1);

    // In the third row both text and seq have the wrong type, and text comes first in the bytes.
    // The failure must still name seq, because it comes first in the record's order. The last row
    // has a valid required part and fails on an optional number that is not whole.
    struct Case {
        const char *json;
        const char *failure;
    } failures[] = {
        {R"({"itemId":"i","kind":"k","label":"","text":"","status":"s","createdAt":"c"})",
         "seq: required value is missing"},
        {R"({"seq":null,"itemId":"i","kind":"k","label":"","text":"","status":"s","createdAt":"c"})",
         "seq: required value is null"},
        {R"({"text":5,"seq":"one","itemId":"i","kind":"k","label":"","status":"s","createdAt":"c"})",
         "seq: expected an integer, found a string"},
        {R"({"seq":1,"itemId":"i","kind":"k","label":"","text":"","status":"s","createdAt":"c","readRevision":1.5})",
         "readRevision: expected an integer, found 1.5"},
    };
    for (const Case &c : failures)
        EXPECT_EQ(failureOf(c.json), QString::fromUtf8(c.failure)) << c.json;
}

TEST(TeamRecords, MembersOverviewAndSmallRecords) {
    const TeamMember member = decodeJson<TeamMember>(memberJson());
    // The key is absent here, and worktrees() treats that as false.
    EXPECT_FALSE(member.worktrees());
    EXPECT_FALSE(decodeJson<TeamMember>(with(memberJson(), "useWorktrees", false)).worktrees());
    EXPECT_TRUE(decodeJson<TeamMember>(with(memberJson(), "useWorktrees", true)).worktrees());
    EXPECT_FALSE(member.savedPrompts);
    EXPECT_TRUE(decodeFailure<TeamMember>(without(memberJson(), "credentialId")).contains("(credentialId:"));
    // The first member is valid and the second is an empty object, so the path must carry index 1
    // and the first field found missing, id.
    EXPECT_TRUE(
        decodeFailure<TeamMemberList>(QJsonObject{{"members", QJsonArray{memberJson(), QJsonObject{}}}})
            .contains("(members[1].id:"));

    // Both fields take part in the comparison: the same id with another text is a different
    // prompt.
    EXPECT_EQ((TeamSavedPrompt{"p", "a"}), (TeamSavedPrompt{"p", "a"}));
    EXPECT_NE((TeamSavedPrompt{"p", "a"}), (TeamSavedPrompt{"p", "b"}));

    // A null flag is accepted and reads as not secret, so callers of secret() need not handle a
    // third state.
    const QJsonObject question{{"id", "q"}, {"question", "Why?"}, {"isSecret", QJsonValue::Null}};
    EXPECT_FALSE(decodeJson<TeamQuestion>(question).secret());
    EXPECT_TRUE(decodeJson<TeamQuestion>(with(question, "isSecret", true)).secret());

    // Withdrawing needs both the kind "asyncQuestion" and a revision, so losing either one gives
    // false. A plain question counts as a question but cannot be withdrawn, and "Question" with a
    // capital is not recognised. The questions list is filled in every row, which shows that the
    // kind decides and not the list.
    struct Card {
        const char *kind;
        QJsonValue revision;
        bool isQuestion, canWithdraw;
    } cards[] = {{"asyncQuestion", 4, true, true},
                 {"asyncQuestion", QJsonValue::Null, true, false},
                 {"question", 4, true, false},
                 {"commandExecution", 4, false, false},
                 {"Question", QJsonValue::Null, false, false}};
    for (const Card &c : cards) {
        SCOPED_TRACE(c.kind);
        const TeamApproval approval = decodeJson<TeamApproval>({{"id", "a"},
                                                                {"kind", c.kind},
                                                                {"title", ""},
                                                                {"detail", ""},
                                                                {"questions", QJsonArray{question}},
                                                                {"revision", c.revision}});
        EXPECT_EQ(approval.isQuestion(), c.isQuestion);
        EXPECT_EQ(approval.canWithdraw(), c.canWithdraw);
    }

    const QJsonObject withdrawal{
        {"reason", "r"}, {"actorKind", "agent"}, {"actorId", "m"}, {"actorName", "Ada"}, {"at", ""}};
    // An agent's name is followed by its kind in brackets, while an owner's name stands alone.
    EXPECT_EQ(decodeJson<TeamQuestionWithdrawal>(withdrawal).actorLabel(), "Ada (agent)");
    EXPECT_EQ(decodeJson<TeamQuestionWithdrawal>(with(withdrawal, "actorKind", "owner")).actorLabel(), "Ada");
    // The two approvals differ only in their second field, so that field must be part of the
    // identity.
    EXPECT_NE((IntegrationApproval{"k", "r1", "", ""}).identity(),
              (IntegrationApproval{"k", "r2", "", ""}).identity());

    // A complete member whose status and revoked flag are replaced per row. The counts and the
    // empty conversation list are there to let it decode.
    const QJsonObject overviewMember{
        {"id", "m1"},       {"name", "Ada"},        {"status", "working"},          {"revoked", false},
        {"unreadCount", 0}, {"needsInputCount", 0}, {"conversations", QJsonArray{}}};
    // Revocation wins over the status, as the last row shows with a member that is still
    // "working". A status that is not known by its exact spelling, here "Working", falls to
    // "Status unavailable" instead of failing the decoding.
    struct Status {
        const char *status;
        bool revoked;
        const char *label;
    } statuses[] = {{"working", false, "Working"},
                    {"waiting", false, "Waiting for input"},
                    {"connecting", false, "Connecting"},
                    {"error", false, "Connection error"},
                    {"ready", false, "Idle"},
                    {"disconnected", false, "Disconnected"},
                    {"Working", false, "Status unavailable"},
                    {"working", true, "Access revoked"}};
    for (const Status &c : statuses) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(decodeJson<TeamOverviewMember>(
                      with(with(overviewMember, "status", c.status), "revoked", c.revoked))
                      .statusLabel(),
                  c.label);
    }
    EXPECT_TRUE(
        decodeFailure<TeamOverview>(QJsonObject{{"members", QJsonArray{without(overviewMember, "revoked")}}})
            .contains("(members[0].revoked:"));

    TeamOverviewConversation summary;
    EXPECT_EQ(summary.attentionLabel(), "");
    // Input is needed but no reason is listed, and the label stays empty. With two reasons and
    // 1200 unread, the reasons come first, joined by a comma, and the count follows without digit
    // grouping.
    summary.needsInput = true;
    EXPECT_EQ(summary.attentionLabel(), "") << "an empty reasons piece";
    summary.inputReasons = {"Question", "Approval"};
    summary.unreadCount = 1200;
    EXPECT_EQ(summary.attentionLabel(), "Question, Approval \u00b7 1200 unread");
    // The reasons are still stored. Clearing the flag alone takes them out of the label.
    summary.needsInput = false;
    EXPECT_EQ(summary.attentionLabel(), "1200 unread");
}

TEST(TeamRecords, DerivedValues) {
    // A notice is not a message by its kind, but one attachment makes it one. An empty attachments
    // array does not, as the fileChange rows show, so the test is for at least one image and not
    // for the key.
    QJsonObject notice = messageJson(1, "notice");
    EXPECT_FALSE(decodeJson<TeamMessage>(notice).isMessage());
    notice.insert("attachments", QJsonArray{QJsonObject{{"id", "x"},
                                                        {"name", "a.png"},
                                                        {"mimeType", "image/png"},
                                                        {"path", "/a"},
                                                        {"byteCount", 3},
                                                        {"width", 1},
                                                        {"height", 1}}});
    EXPECT_TRUE(decodeJson<TeamMessage>(notice).isMessage());
    EXPECT_FALSE(decodeJson<TeamMessage>(messageJson(1, "fileChange")).isMessage());
    EXPECT_FALSE(
        decodeJson<TeamMessage>(with(messageJson(1, "fileChange"), "attachments", QJsonArray{})).isMessage());
    EXPECT_TRUE(decodeJson<TeamMessage>(messageJson(1, "plan")).isMessage());

    // The questions field holds JSON inside a string, which is parsed only when asked for. Text
    // that is not JSON, or a question lacking its text, gives no stored question instead of an
    // error, while the message itself still decodes. An answered flag shows as answered only
    // together with answers.
    struct Stored {
        const char *name;
        QString text;
        bool stored, withdrawn, answered;
    } stored[] = {
        {"not JSON", "{nope", false, false, false},
        {"answered without answers", R"({"questions":[],"answered":true})", true, false, false},
        {"answered", R"({"questions":[],"answered":true,"answers":{"q":"Yes"}})", true, false, true},
        {"withdrawn",
         R"({"questions":[],"withdrawal":{"reason":"r","actorKind":"agent","actorId":"a","actorName":"A","at":"t"}})",
         true, true, false},
        {"bad question", R"({"questions":[{"id":"q"}]})", false, false, false},
    };
    for (const Stored &c : stored) {
        SCOPED_TRACE(c.name);
        // Decodes the message first, so broken inner text has to pass this step and fail only in
        // storedQuestion().
        const TeamMessage message = decodeJson<TeamMessage>(with(messageJson(1), "questions", c.text));
        EXPECT_EQ(message.storedQuestion().has_value(), c.stored);
        EXPECT_EQ(message.withdrawnQuestion().has_value(), c.withdrawn);
        // The presence check must come first, since the rows with unreadable text have no question
        // to dereference.
        EXPECT_EQ(message.storedQuestion() && message.storedQuestion()->showsAnswered(), c.answered);
    }

    TeamState state = decodeJson<TeamState>(stateJson());
    state.messages = {decodeJson<TeamMessage>(with(messageJson(12), "contentRevision", 3)),
                      decodeJson<TeamMessage>(with(messageJson(13), "status", "inProgress"))};
    // Each message gives number, content revision and status, joined by colons. Message 13 has no
    // content revision and shows 0. Any of the three changing changes the whole text.
    EXPECT_EQ(state.scrollVersion(), "12:3:completed,13:0:inProgress");
    state.messages.clear();
    EXPECT_EQ(state.scrollVersion(), "");

    // A working member accepts input only with follow-up allowed. Workspace conditions come on
    // top: a running operation refuses input even when follow-up is allowed. A blocker counts by
    // presence, so an empty text blocks too, while workspaceChecking set to false blocks nothing.
    struct Composer {
        const char *name;
        QString status;
        std::optional<bool> followUp;
        std::function<void(TeamState &)> spoil;
        bool accepts;
    } composer[] = {
        {"ready", "ready", std::nullopt, {}, true},
        {"working", "working", std::nullopt, {}, false},
        {"working with follow-up", "working", true, {}, true},
        {"error is not busy", "error", std::nullopt, {}, true},
        {"empty blocker", "ready", std::nullopt, [](TeamState &s) { s.workspaceBlocker = QString(); }, false},
        {"checking", "ready", std::nullopt, [](TeamState &s) { s.workspaceChecking = true; }, false},
        {"not checking", "ready", std::nullopt, [](TeamState &s) { s.workspaceChecking = false; }, true},
        {"removed", "ready", std::nullopt, [](TeamState &s) { s.workspaceRemoved = true; }, false},
        {"operation", "waiting", true,
         [](TeamState &s) { s.workspaceOperation = TeamWorkspaceOperation::Restoring; }, false},
    };
    for (const Composer &c : composer) {
        SCOPED_TRACE(c.name);
        // Every row starts from its own copy, so a condition set by one spoil function does not
        // reach the next row.
        TeamState s = state;
        s.status = c.status;
        s.canSendFollowUp = c.followUp;
        // Rows without a condition leave the function empty, and calling an empty std::function
        // throws.
        if (c.spoil)
            c.spoil(s);
        EXPECT_EQ(s.acceptsComposerInput(), c.accepts);
    }

    // The parts come in a fixed order: uncommitted files, folder, status. A ready status adds no
    // part, and while Git is being checked its file count is held back, so 5 changed files leave
    // just "Connecting". The problem text "gone" is not shown; its presence gives "Folder
    // unavailable".
    struct Menu {
        const char *name;
        QJsonObject conversation;
        QStringList parts;
    } menus[] = {
        {"all three",
         with(with(with(conversationJson(), "status", "waiting"), "git", gitJson("clean", 2, 0)),
              "workspaceProblem", "gone"),
         {"2 uncommitted files", "Folder unavailable", "Waiting"}},
        {"ready",
         with(with(conversationJson(), "status", "ready"), "git", gitJson("clean", 1, 0)),
         {"1 uncommitted file"}},
        {"checking git",
         with(with(conversationJson(), "status", "connecting"), "git", gitJson("checking", 5, 0)),
         {"Connecting"}},
    };
    for (const Menu &c : menus) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeJson<TeamConversation>(c.conversation).statusParts(), c.parts);
    }

    // The checks run in order of importance. An unavailable, checking or missing repository
    // decides before either count is looked at; then uncommitted files win over commits, so 1 file
    // and 3 commits mention only the file. Without files, a null commit count means no comparison
    // branch, and zero or a negative count needs no badge. "Missing" with a capital is not the
    // missing status and falls through to the commit check.
    struct Badge {
        QJsonObject git;
        std::optional<QString> badge;
    } badges[] = {
        {gitJson("unavailable", 4, 3), QString("Git unavailable")},
        {gitJson("checking", 4, 3), std::nullopt},
        {gitJson("missing", 0, QJsonValue()), QString("No Git repository")},
        {gitJson("Missing", 0, QJsonValue()), QString("No comparison branch")},
        {gitJson("clean", 1, 3), QString("1 uncommitted file")},
        {gitJson("clean", 1000, 3), QString("1000 uncommitted files")},
        {gitJson("clean", 0, QJsonValue()), QString("No comparison branch")},
        {gitJson("clean", 0, QJsonValue::Null), QString("No comparison branch")},
        {gitJson("clean", 0, 1), QString("1 commit outside comparison branch")},
        {gitJson("clean", 0, 0), std::nullopt},
        {gitJson("clean", 0, -2), std::nullopt},
    };
    for (const Badge &c : badges)
        EXPECT_EQ(decodeJson<WorkspaceGitStatus>(c.git).badge(), c.badge)
            << test::jsonBytes(c.git).toStdString();
}

TEST(TeamRecords, ModelSelectionLabels) {
    // The name doubles as the first two fields, and its upper-case form is what the chat labels
    // show, so "B" in a label proves that the display name was used.
    auto model = [](const QString &name, bool isDefault, std::optional<QString> defaultEffort,
                    QStringList offered) {
        TeamCodexModel m{name, name, name.toUpper(), isDefault, std::nullopt, defaultEffort, std::nullopt};
        // With no efforts offered the list stays absent, not empty.
        if (!offered.isEmpty()) {
            m.supportedReasoningEfforts.emplace();
            for (const QString &effort : offered)
                m.supportedReasoningEfforts->append({effort, ""});
        }
        return m;
    };
    // Model a is the default and offers its own default effort, xhigh. Model b has the default
    // effort max but offers only low, so a label must not promise max for it.
    const QList<TeamCodexModel> models{model("a", true, "xhigh", {"xhigh", "low"}),
                                       model("b", false, "max", {"low"})};

    // An empty choice stands for the default model. A name that is not in the list selects
    // nothing, so an outdated choice is not silently replaced.
    EXPECT_EQ(TeamModelSelection({models, "b"}).selected()->model, "b");
    EXPECT_EQ(TeamModelSelection({models, ""}).selected()->model, "a");
    EXPECT_FALSE(TeamModelSelection({models, "zeta"}).selected()) << "no fallback to the default";

    // The effort is named in brackets only if the selected model offers it, and the empty list has
    // no model to read one from.
    EXPECT_EQ(TeamModelSelection({models, ""}).defaultLabel(), "Codex default (Extra high)");
    EXPECT_EQ(TeamModelSelection({models, "b"}).defaultLabel(), "Codex default") << "b does not offer max";
    EXPECT_EQ(TeamModelSelection({{}, ""}).defaultLabel(), "Codex default");

    // An effort passed in is shown even when the model does not offer it, unlike in the default
    // label. An empty one falls back to the model's default effort. For an unknown model the
    // stored name is shown as it is, and with neither model nor effort both parts use general
    // wording.
    EXPECT_EQ(TeamModelSelection({models, "b"}).chatLabel(QString("max")), "B \u00b7 Max thinking");
    EXPECT_EQ(TeamModelSelection({models, ""}).chatLabel(QString("")), "A \u00b7 Extra high thinking");
    EXPECT_EQ(TeamModelSelection({models, "zeta"}).chatLabel(QString("medium")),
              "zeta \u00b7 Medium thinking");
    EXPECT_EQ(TeamModelSelection({{}, ""}).chatLabel(std::nullopt),
              "Codex default model \u00b7 Default thinking");

    // An empty effort means the default and is accepted even without any model. Any other effort
    // needs a selected model that lists it, so max is refused for b although it is that model's
    // default.
    EXPECT_TRUE(TeamModelSelection({{}, ""}).supports(""));
    EXPECT_FALSE(TeamModelSelection({{}, ""}).supports("low"));
    EXPECT_TRUE(TeamModelSelection({models, "b"}).supports("low"));
    EXPECT_FALSE(TeamModelSelection({models, "b"}).supports("max"));

    // Without a reset time there is nothing to announce, so the label is absent rather than empty.
    EXPECT_FALSE((CodexAccountWarning{"limit", "Usage limit reached", std::nullopt}).resetLabel());
    const std::optional<QString> reset = CodexAccountWarning{"limit", "", 1767225600.0}.resetLabel();
    ASSERT_TRUE(reset);
    // Only the opening words are compared here, because the date and time after them depend on the
    // locale and time zone of the machine.
    EXPECT_TRUE(reset->startsWith("Next known reset: ")) << reset->toStdString();
}

// The locale's abbreviated date, not one fixed pattern; a reset time beyond any calendar is held to the
// last day QDateTime can show rather than converted with an overflow.
TEST(TeamRecords, AResetLabelReadsAsTheLocalesAbbreviatedDate) {
    // Noon UTC falls on the same day in every time zone the tests run in.
    const double noon = double(QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    // A null start means that no label is expected, which is the case for infinity. 1e17 seconds
    // still fits a 64-bit integer, but the same moment in milliseconds is 1e20, above the limit of
    // about 9.2e18, so the value has to be held back before it is multiplied. 1e300 does not fit
    // even as seconds. Both must end on the last day of the year 9999.
    const struct {
        const char *name;
        double resetsAt;
        QLocale locale;
        const char *start;
    } cases[] = {
        {"English", noon, QLocale(QLocale::English, QLocale::UnitedStates),
         "Next known reset: Dec 13, 2026 at "},
        {"German", noon, QLocale(QLocale::German, QLocale::Germany), "Next known reset: 13. Dez"},
        {"Huge", 1e300, QLocale(QLocale::English, QLocale::UnitedStates),
         "Next known reset: Dec 31, 9999 at "},
        {"Beyond milliseconds", 1e17, QLocale(QLocale::English, QLocale::UnitedStates),
         "Next known reset: Dec 31, 9999 at "},
        {"Infinite", std::numeric_limits<double>::infinity(),
         QLocale(QLocale::English, QLocale::UnitedStates), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> label =
            CodexAccountWarning{"limit", "", c.resetsAt}.resetLabel(c.locale);
        // Leaves the loop body early, since there is no text to compare for this row.
        if (!c.start) {
            EXPECT_FALSE(label);
            continue;
        }
        // Stops the test when the label is absent, because the next line dereferences it.
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->startsWith(QString::fromUtf8(c.start))) << label->toStdString();
    }
    // The table checks only how the German label begins, so the year is looked for separately.
    const QString german =
        *CodexAccountWarning{"limit", "", noon}.resetLabel(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.contains("2026")) << german.toStdString();
}

TEST(TeamRecords, KeysTargetsAndDrafts) {
    // The second assignment uses an equal key built anew and overwrites the first value. The third
    // swaps the two ids and must get its own entry, which leaves two entries and the value 2 under
    // the original key.
    const TeamConversationKey key{"m1", "c1"};
    QHash<TeamConversationKey, int> byKey;
    byKey[key] = 1;
    byKey[TeamConversationKey{"m1", "c1"}] = 2;
    byKey[TeamConversationKey{"c1", "m1"}] = 3;
    EXPECT_EQ(byKey.size(), 2);
    EXPECT_EQ(byKey.value(key), 2);

    const TeamQuestionDraftKey answer{key, "a1", "q1"};
    // A set drops the second key only if equality and hash agree for separately built keys.
    EXPECT_EQ(QSet<TeamQuestionDraftKey>({answer, TeamQuestionDraftKey{key, "a1", "q1"}}).size(), 1);

    TeamConversationTarget target;
    target.key = key;
    TeamConversationTarget asking = target;
    // The conversation is the same, but a target that points at a question in it is a different
    // target. The member's name takes part in the comparison as well, so a renamed member also
    // makes targets unequal.
    asking.question = answer;
    EXPECT_NE(target, asking);
    TeamConversationTarget relabelled = target;
    relabelled.memberName = "Ada";
    EXPECT_NE(target, relabelled);

    // A link is given only if both ids are non-empty and made of accepted characters. Letters,
    // digits and hyphens pass; a space, an accented letter, a slash or the marks that begin a
    // query or fragment give no link at all, rather than an escaped one. The ids sit in the path,
    // where QUrl keeps their case, so "C-2" stays as written.
    struct Link {
        QString member, conversation;
        std::optional<QString> url;
    } links[] = {
        {"m1", "c1", QString("kelm://team/m1/c1")},
        {"0b6f3c3e-6c1d-4d7a-9c55-1f2e3d4c5b6a", "C-2",
         QString("kelm://team/0b6f3c3e-6c1d-4d7a-9c55-1f2e3d4c5b6a/C-2")},
        {"", "c1", std::nullopt},
        {"m 1", "c1", std::nullopt},
        {"m1", "c1/../x", std::nullopt},
        {"m1", "c1?x#y", std::nullopt},
        {"m\u00e9", "c1", std::nullopt},
    };
    for (const Link &c : links) {
        TeamConversationTarget linked;
        linked.key = {c.member, c.conversation};
        const std::optional<QUrl> url = linked.url();
        // Turns the link into an optional text, so that an unexpected link and a missing one both
        // show up in a single comparison.
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.url)
            << c.member.toStdString();
    }

    const TeamImageAttachment image{"x", "a.png", "image/png", "/a", 3, 1, 1};
    // The same image is attached twice. Removing one copy must make the drafts unequal, so the
    // comparison has to look at the number of images and not only at which ones occur.
    const TeamDraft two{"Hi", std::nullopt, std::nullopt, {image, image}};
    TeamDraft one = two;
    one.images.removeLast();
    EXPECT_NE(one, two);
    EXPECT_TRUE(TeamDraft{}.isEmpty());
    // The text is empty in this draft and the next, yet each holds one other thing, so a check of
    // the text alone would wrongly treat them as empty.
    EXPECT_FALSE((TeamDraft{"", QString("e1"), std::nullopt, {}}).isEmpty());
    EXPECT_FALSE((TeamDraft{"", std::nullopt, std::nullopt, {image}}).isEmpty());
    // A default draft and one with each field spelled out as empty or absent must compare equal.
    EXPECT_EQ(TeamDraft{}, (TeamDraft{"", std::nullopt, std::nullopt, {}}));
}

} // namespace
} // namespace kelm
