// Application links: which links are refused and in which words, where a located conversation opens, and
// that a later opening supersedes an earlier one.
#include "app_model_fixture.h"
#include "quiet_core.h"

#include "model/team_conversation_target.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Opens links on an AppModel whose core is scripted, then reads back its navigation, project,
// mode, error texts and tabs. openKelmLink() has entry and knowledge links resolved by
// system.resolveLink and passes links with the host "team" on as conversations; openTeamSession()
// asks team.locate for the project and team.state for the conversation, and reports through its
// completion. The scripted replies are built from the fixture's own ids and from the parameters of
// each call, so they fit ids made inside a test. SetUp() has to bring the first refresh and the
// Team refresh after it to an end before calls are counted.
const QString unsupported =
    "This Kelm link is not supported. Ask for a link to the document, entry, or conversation.";
// openTeamSession() and openKelmLink() both refuse a malformed conversation link in these words.
// The text is compared in full, so a new wording in the application has to be repeated here.
const QString invalidConversation = "This conversation link is invalid.";

QByteArray json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The id stands both in the list and as the current conversation. An opening succeeds when it is
// the id that was asked for; a handler that passes another one here makes the opening fail.
QJsonObject conversationState(const QString &memberID, const QString &conversationID) {
    return {{"codexExecutable", "codex"},
            {"conversations", QJsonArray{QJsonObject{{"id", conversationID},
                                                     {"memberId", memberID},
                                                     {"title", "Plans"},
                                                     {"createdAt", "2025-01-01T00:00:00Z"},
                                                     {"updatedAt", "2025-01-01T00:00:00Z"}}}},
            {"conversationId", conversationID},
            {"messages", QJsonArray{}},
            {"status", "ready"},
            {"models", QJsonArray{}},
            {"approvals", QJsonArray{}}};
}

class NavigatorLinksTest : public ::testing::Test, public AppModelFixture {
protected:
    void SetUp() override {
        // Answers for the project that the call names. A missing or non-text projectId falls back
        // to alpha, as on the first refresh, and so does an id that is not beta's; both projects
        // are listed either way, so a link can move between them.
        core->on("system.snapshot", [this](const QJsonObject &params) {
            const QString project = params.value("projectId").toString(alpha.id);
            const ProjectJson &chosen = project == beta.id ? beta : alpha;
            SnapshotJson snapshot = chosen.snapshot(QJsonArray{alpha.project(), beta.project()});
            snapshot.entries = QJsonArray{entryJson(entryID, beta.collections.last(), "Call the printer")};
            // The entry lives in beta alone. A link to it opened while alpha is shown can find it
            // only after the project has been switched and refreshed.
            if (project != beta.id)
                snapshot.entries = QJsonArray{};
            return FakeReply::ok(snapshot.bytes());
        });
        core->on("team.state", [](const QJsonObject &params) {
            return FakeReply::ok(json(conversationState(params.value("memberId").toString(),
                                                        params.value("conversationId").toString())));
        });
        core->reply("team.locate", FakeReply::ok(json({{"projectId", alpha.id}})));
        // Every member a link was located for is listed, so its conversation can become a tab.
        core->on("team.list", [this](const QJsonObject &) {
            // Built from the team.locate calls made so far, one row for each, so it is worked out
            // anew at every team.list.
            QJsonArray members;
            for (const QJsonObject &located : core->paramsOf("team.locate"))
                members.append(QJsonObject{{"id", located.value("memberId")},
                                           {"credentialId", "k"},
                                           {"name", "Ada"},
                                           {"instructions", ""},
                                           {"repositoryPath", "/src"},
                                           {"model", ""},
                                           {"createdAt", "2025-01-01T00:00:00Z"},
                                           {"updatedAt", "2025-01-01T00:00:00Z"},
                                           {"networkAccess", false},
                                           {"revoked", false},
                                           {"revision", 1},
                                           {"capabilities", QJsonArray{"project.read"}},
                                           {"status", "ready"}});
            return FakeReply::ok(json({{"members", members}}));
        });
        app = &make();
        await(app->refresh());
        // A fatal failure here keeps the test body from running; the tests below count on alpha
        // being the project shown at first.
        ASSERT_EQ(app->selectedProjectID(), alpha.id);
        // The snapshot schedules a Team refresh; let it end first, or it lands in the middle of a test
        // and loads (or reports on) the member that test just failed to open.
        ASSERT_TRUE(spinUntil([&] { return core->count("team.overview") > 0 && allAnswered(*core); }))
            << "the Team refresh never ended";
        ASSERT_TRUE(spinPastPosted()) << "what the Team refresh handed on never ran";
    }

    QString teamLink(const QString &member, const QString &conversation) const {
        return "kelm://team/" + member + "/" + conversation;
    }

    // Opens a conversation link and waits for its completion.
    std::optional<bool> openSession(const QString &link) {
        std::optional<bool> result;
        int calls = 0;
        app->openTeamSession(link, false, [&](bool opened) {
            result = opened;
            ++calls;
        });
        // The completion may come while a switch of project is still refreshing, so both are
        // waited for before a caller reads the project or the mode.
        EXPECT_TRUE(spinUntil([&] { return result.has_value() && !app->refreshing(); }))
            << "opening the link never completed";
        EXPECT_TRUE(quiesce(*app, *core)) << "opening the link left calls unanswered";
        // Checked after the calls have quieted down, so a late second completion is counted too.
        // The wait above covers the lower bound: together they make exactly one.
        EXPECT_LE(calls, 1) << "completion is called exactly once";
        return result;
    }

    const ProjectJson alpha{"Alpha"};
    const ProjectJson beta{"Beta"};
    const QString entryID = newID();
    AppModel *app = nullptr;
};

TEST_F(NavigatorLinksTest, OnlyWellFormedEntryAndKnowledgeLinksAreResolved) {
    const QString id = newID();
    struct Case {
        QString link;
        bool resolved;
    } cases[] = {
        {"kelm://entry/" + id, true},
        {"KELM://entry/" + id, true},
        {"kelm://entry/" + id.toUpper(), true},
        {"kelm://knowledge/" + id, true},
        {"kelm://Entry/" + id, false},
        {"kelm://document/" + id, false},
        {"kelm://entry/not-a-uuid", false},
        {"kelm://entry/{" + id + "}", false},
        {"kelm://entry/" + id + "/" + id, false},
        {"kelm://entry/", false},
        {"kelm://entry/" + id + "?x=1", false},
        {"kelm://entry/" + id + "#top", false},
        {"kelm://owner@entry/" + id, false},
        {"kelm://owner:pw@entry/" + id, false},
        {"https://entry/" + id, false},
        {"not a link at all", false},
        {"", false},
    };
    // Names no project, and an entry resolved without one moves nothing, so the accepted links
    // leave the model as it was for the next case.
    core->reply("system.resolveLink", FakeReply::ok(json({{"kind", "entry"}, {"id", id}})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // The text of an earlier refusal would otherwise still stand and pass for the refusal of
        // this link.
        app->setErrorMessage(std::nullopt);
        const int before = core->count("system.resolveLink");
        app->openKelmLink(c.link);
        if (c.resolved) {
            ASSERT_TRUE(spinUntil([&] { return core->count("system.resolveLink") == before + 1; }));
            const QJsonObject params = core->paramsOf("system.resolveLink").last();
            // Compared in lower case, because one of the links spells the id in upper case and
            // either spelling may reach the core.
            EXPECT_EQ(params.value("id").toString().toLower(), id);
            EXPECT_EQ(params.value("kind").toString(), c.link.contains("knowledge") ? "knowledge" : "entry");
        } else {
            EXPECT_EQ(app->errorMessage(), unsupported);
            // The refusal is there as soon as the call returns, but a request could still be on
            // its way through the event loop; it gets its chance to run before the count is
            // compared.
            ASSERT_TRUE(spinPastPosted()) << "what the refused link handed on never ran";
            EXPECT_EQ(core->count("system.resolveLink"), before);
        }
    }
}

TEST_F(NavigatorLinksTest, AnEntryLinkMovesToItsProjectAndCollection) {
    // Names beta while alpha is shown, so the link has to switch the project first and look for
    // the entry in the snapshot fetched after that.
    core->reply("system.resolveLink",
                FakeReply::ok(json({{"kind", "entry"}, {"id", entryID}, {"projectId", beta.id}})));
    app->openKelmLink("kelm://entry/" + entryID);
    ASSERT_TRUE(spinUntil([&] { return app->navigation() == "collections:" + beta.collections.last(); }));
    EXPECT_EQ(app->selectedProjectID(), beta.id);
    EXPECT_FALSE(app->organizationMode());

    // Resolved but gone from the refreshed snapshot.
    const QString gone = newID();
    core->reply("system.resolveLink",
                FakeReply::ok(json({{"kind", "entry"}, {"id", gone}, {"projectId", alpha.id}})));
    app->openKelmLink("kelm://entry/" + gone);
    ASSERT_TRUE(
        spinUntil([&] { return app->errorMessage() == QString("This entry is no longer available."); }));

    // An entry without a project does nothing and says nothing.
    app->setErrorMessage(std::nullopt);
    const std::optional<QString> where = app->navigation();
    core->reply("system.resolveLink", FakeReply::ok(json({{"kind", "entry"}, {"id", gone}})));
    app->openKelmLink("kelm://entry/" + gone);
    // Nothing is expected to happen, so there is no change to wait for; the checks mean something
    // only once every call has ended.
    ASSERT_TRUE(quiesce(*app, *core)) << "resolving the link never ended";
    EXPECT_FALSE(app->errorMessage());
    EXPECT_EQ(app->navigation(), where);
}

TEST_F(NavigatorLinksTest, ConversationLinksMustBeExact) {
    const QString member = newID(), conversation = newID();
    // Unlike entry links, these may carry a query and a fragment, but their scheme must be in
    // lower case. Both ids must be UUIDs and nothing may follow the second in the path.
    struct Case {
        QString link;
        bool opens;
    } cases[] = {
        {teamLink(member, conversation), true},
        {teamLink(member, conversation) + "?from=tab#x", true},
        {"KELM://team/" + member + "/" + conversation, false},
        {"https://team/" + member + "/" + conversation, false},
        {"kelm://team/" + member, false},
        {teamLink(member, conversation) + "/" + newID(), false},
        {teamLink(member, "not-a-uuid"), false},
        {teamLink("bad-id", conversation), false},
        // Refused by a strict URL reader, yet still meant as conversation links.
        {teamLink(member, conversation) + "%zz", false},
        {"kelm://team/" + member + " /" + conversation, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        app->setErrorMessage(std::nullopt);
        const int locates = core->count("team.locate");
        // Every link with the host "team" goes the conversation's way, whatever its scheme.
        std::optional<bool> result;
        app->openTeamSession(c.link, false, [&](bool opened) { result = opened; });
        if (!c.opens) {
            // Read without spinning the event loop: a refused link completes with false before
            // openTeamSession() returns.
            EXPECT_EQ(result, false);
            EXPECT_EQ(app->errorMessage(), invalidConversation);
            // The general way in must treat the same link as a conversation and keep this wording
            // instead of the one for unsupported links.
            app->openKelmLink(c.link);
            EXPECT_EQ(app->errorMessage(), invalidConversation);
            EXPECT_EQ(core->count("team.locate"), locates);
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return result.has_value() && !app->refreshing(); }));
        EXPECT_EQ(result, true);
        // Navigation names the member alone; which of the member's conversations is shown is told
        // by the active tab, whose id is "member/conversation".
        EXPECT_EQ(app->navigation(), "team:" + member);
        ASSERT_TRUE(app->conversationTabs().active());
        EXPECT_EQ(app->conversationTabs().active()->id(), member + "/" + conversation);
    }
}

TEST_F(NavigatorLinksTest, TheLocatedProjectDecidesTheMode) {
    // The order of the rows matters, as each starts where the last one ended. The second moves
    // from alpha to beta; the four without a usable project turn organization mode on and leave
    // beta selected; the last returns to alpha and turns the mode off again.
    struct Case {
        const char *name;
        QByteArray reply;
        bool organization;
        QString project;
    } cases[] = {
        {"in the shown project", json({{"projectId", alpha.id}}), false, alpha.id},
        {"in another project", json({{"projectId", beta.id}}), false, beta.id},
        {"no project", json({{"projectId", QJsonValue::Null}}), true, beta.id},
        {"absent", "{}", true, beta.id},
        {"not text", json({{"projectId", 7}}), true, beta.id},
        {"not an object", "[]", true, beta.id},
        {"back in the first project", json({{"projectId", alpha.id}}), false, alpha.id},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core->reply("team.locate", FakeReply::ok(c.reply));
        const int snapshots = core->count("system.snapshot");
        // Taken before the opening changes the selection. Only the first row neither switches nor
        // enters organization mode, so it is the one that must not fetch a snapshot.
        const bool switches = app->selectedProjectID() != c.project;
        EXPECT_EQ(openSession(teamLink(newID(), newID())), true);
        EXPECT_EQ(app->organizationMode(), c.organization);
        EXPECT_EQ(app->selectedProjectID(), c.project);
        if (!switches && !c.organization) {
            EXPECT_EQ(core->count("system.snapshot"), snapshots)
                << "no refresh for the project already shown";
        }
    }
}

TEST_F(NavigatorLinksTest, AFailedOpeningSaysWhyOnceOnTheTeamScreenOrElseInTheAlert) {
    core->reply("team.locate", FakeReply::failure("This Team member no longer exists."));
    EXPECT_EQ(openSession(teamLink(newID(), newID())), false);
    EXPECT_EQ(app->team().error(), "This Team member no longer exists.");
    EXPECT_FALSE(app->errorMessage()) << "the alert says again what the Team screen says";
    EXPECT_FALSE(app->team().loading());
    EXPECT_FALSE(app->openingTeamMemberID());

    // Found, but its record cannot be read.
    core->reply("team.locate", FakeReply::ok("{}"));
    // Takes the place of the handler from SetUp(), so locating succeeds and the failure comes one
    // step later.
    core->reply("team.state", FakeReply::failure("This conversation no longer exists."));
    EXPECT_EQ(openSession(teamLink(newID(), newID())), false);
    EXPECT_EQ(app->team().error(), "This conversation no longer exists.");
    EXPECT_FALSE(app->errorMessage()) << "the alert says again what the Team screen says";

    // The core answers with another conversation than the one asked for.
    core->reply("team.locate", FakeReply::ok("{}"));
    // Here no call fails and the core has no message to pass on. The model itself notices that the
    // ids differ, and its own words go to the alert.
    core->on("team.state", [](const QJsonObject &params) {
        return FakeReply::ok(json(conversationState(params.value("memberId").toString(), newID())));
    });
    app->setErrorMessage(std::nullopt);
    EXPECT_EQ(openSession(teamLink(newID(), newID())), false);
    EXPECT_EQ(app->errorMessage(), "The conversation could not be opened. Try again.");
}

TEST_F(NavigatorLinksTest, TwoLinksInQuickSuccessionOpenOnlyTheSecond) {
    core->hold("team.locate");
    const QString first = newID(), second = newID(), conversation = newID();
    std::optional<bool> firstResult, secondResult;
    app->openTeamSession(teamLink(first, newID()), false, [&](bool opened) { firstResult = opened; });
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    EXPECT_EQ(app->openingTeamMemberID(), first);
    app->openTeamSession(teamLink(second, conversation), false, [&](bool opened) { secondResult = opened; });
    // Changes within the call itself, before the core has heard of the second link.
    EXPECT_EQ(app->openingTeamMemberID(), second);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; }));
    // New calls are no longer held; the two already waiting are then let go one at a time, so the
    // first link is answered although the second has replaced it.
    core->hold("team.locate", false);
    core->releaseNext();
    core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return firstResult && secondResult && !app->refreshing(); }));
    // A superseded opening still completes, with false, so its caller is not left waiting.
    EXPECT_EQ(firstResult, false);
    EXPECT_EQ(secondResult, true);
    EXPECT_EQ(app->navigation(), "team:" + second);
    EXPECT_EQ(app->team().memberId(), second);
    ASSERT_TRUE(app->conversationTabs().active());
    EXPECT_EQ(app->conversationTabs().active()->id(), second + "/" + conversation);
    for (const TeamTab &tab : app->conversationTabs().tabs())
        EXPECT_NE(tab.memberID, first) << "the superseded opening records no tab";
    EXPECT_FALSE(app->openingTeamMemberID());
}

TEST_F(NavigatorLinksTest, IdsThatCannotFormALinkGiveNone) {
    TeamConversationTarget target;
    const QString id = newID();
    // An id is refused when it is empty or has a character that would end or change its part of
    // the link: a slash, a space, a question mark, a hash or a letter outside ASCII.
    struct Case {
        QString member, conversation;
        bool link;
    } cases[] = {
        {id, id, true},     {"", id, false},    {id, "", false},    {"a/b", id, false},
        {id, "c?d", false}, {"a b", id, false}, {id, "x#y", false}, {"é", id, false},
    };
    for (const Case &c : cases) {
        target.key = {c.member, c.conversation};
        const std::optional<QUrl> url = target.url();
        EXPECT_EQ(url.has_value(), c.link) << c.member.toStdString() << " " << c.conversation.toStdString();
        if (url) {
            EXPECT_EQ(url->toString(), "kelm://team/" + c.member + "/" + c.conversation);
        }
    }

    // An overview member whose ids make no conversation link opens its Team page instead.
    TeamOverviewMember member;
    // The space rules out a link, as in the table above, yet the id goes into the navigation
    // unchanged. The member belongs to beta, so its page also has to switch the project.
    member.id = "odd member";
    member.projectId = beta.id;
    member.conversationId = "odd conversation";
    app->openOverviewMember(member);
    ASSERT_TRUE(spinUntil([&] { return app->navigation() == QString("team:odd member"); }));
    EXPECT_EQ(app->selectedProjectID(), beta.id);
    EXPECT_EQ(core->count("team.locate"), 0);
}

} // namespace
