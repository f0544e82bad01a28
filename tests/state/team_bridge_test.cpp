// The bridge between the application state and the Team model: conversation tabs from its signals,
// dictated notes into drafts and saved through its saveNote request, and notification clicks.
#include "app_model_fixture.h"
#include "bare_state_fixture.h"

#include "services/team_notifications.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Drives the bridge from the Team model's side: the tests emit that model's signals or ask for a
// note save, then read back the tabs, drafts and details the bridge changed. A scripted core holds
// the replies, so a reply has to be set before the step that calls for it, and its recorded calls
// show what was really sent. Saves go through this helper, which turns a CoreError into its
// message and otherwise writes the answer to the caller's `result`; after a failure `result` keeps
// its old value, so a test that reuses it resets it first.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<bool> task, std::optional<bool> &result) {
    try {
        const bool saved = co_await std::move(task);
        result = saved;
    } catch (const CoreError &error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

// The id goes both into the list and into conversationId, so the state names its one listed
// conversation as the current one.
TeamState conversation(const QString &memberID, const QString &id, const QString &title) {
    TeamState state;
    state.conversations = {TeamConversation{id, memberID, title, {}, {}}};
    state.conversationId = id;
    state.status = QStringLiteral("ready");
    return state;
}

class TeamBridgeTest : public ::testing::Test {
protected:
    // Both replies are scripted before the refreshes that ask for them. The snapshot supplies the
    // project and its entry, and the list supplies one member of that same project.
    void SetUp() override {
        SnapshotJson snapshot = alpha.snapshot();
        snapshot.entries = QJsonArray{entryJson(entryID, alpha.collections.first(), "Call the printer")};
        core->reply("system.snapshot", FakeReply::ok(snapshot.bytes()));
        const QJsonObject member{{"id", memberID},       {"projectId", alpha.id},
                                 {"credentialId", "k1"}, {"name", "Ada"},
                                 {"instructions", ""},   {"repositoryPath", "/src"},
                                 {"model", ""},          {"createdAt", "2025"},
                                 {"updatedAt", "2025"},  {"networkAccess", false},
                                 {"revoked", false},     {"capabilities", QJsonArray{}},
                                 {"status", "ready"},    {"revision", 1}};
        core->reply(
            "team.list",
            FakeReply::ok(
                QJsonDocument(QJsonObject{{"members", QJsonArray{member}}}).toJson(QJsonDocument::Compact)));
        // The store comes first: applying its snapshot gives the Team model its project, which the
        // first test checks.
        await(state.store.refresh());
        await(state.team.refreshMembers());
        ASSERT_EQ(state.team.members().size(), 1);
    }

    // Matches the entry served in SetUp by id, collection and title, so a note aimed at it finds a
    // real entry.
    TeamNoteTarget target() const {
        return TeamNoteTarget{entryID, alpha.id, alpha.collections.first(), "Call the printer", "", 1};
    }

    const ProjectJson alpha{"Alpha"};
    const QString memberID = newID();
    const QString entryID = newID();
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    // Built from `core`, so it has to be declared after it; members are initialised in the order
    // of their declaration.
    BareState state{core};
};

TEST_F(TeamBridgeTest, FollowsTheAppliedSnapshotsProject) {
    EXPECT_EQ(state.team.projectID(), alpha.id);
}

TEST_F(TeamBridgeTest, ConversationSignalsRecordTabs) {
    const QString first = newID(), second = newID();
    emit state.team.conversationOpened(memberID, conversation(memberID, first, "Plans"));
    ASSERT_TRUE(state.tabs.active());
    EXPECT_EQ(state.tabs.active()->id(), memberID + "/" + first);
    // The emitted state carries no project name, so the tab's name has to come from the
    // application's own state.
    EXPECT_EQ(state.tabs.active()->projectName, "Alpha");

    EXPECT_EQ(state.tabs.previewID(), memberID + "/" + first) << "opened as the preview";
    emit state.team.draftEdited(TeamConversationKey{memberID, first});
    EXPECT_EQ(state.tabs.previewID(), std::nullopt) << "an edited draft keeps its tab";

    emit state.team.conversationOpened(memberID, conversation(memberID, second, "Budget"));
    // The first conversation is updated while the second is active, so an update that wrongly
    // activated its tab would show in the next check.
    emit state.team.conversationUpdated(memberID, conversation(memberID, first, "Plans, revised"));
    EXPECT_EQ(state.tabs.active()->id(), memberID + "/" + second) << "an update does not activate";
    // Found by conversation id, so the test does not depend on the order of the tabs.
    const auto revised = std::find_if(state.tabs.tabs().cbegin(), state.tabs.tabs().cend(),
                                      [&](const TeamTab &tab) { return tab.conversationID == first; });
    ASSERT_NE(revised, state.tabs.tabs().cend());
    EXPECT_EQ(revised->title, "Plans, revised");

    const qsizetype open = state.tabs.tabs().size();
    emit state.team.conversationOpened(newID(), conversation(newID(), newID(), "Stranger"));
    EXPECT_EQ(state.tabs.tabs().size(), open) << "a member the Team model does not list";
}

TEST_F(TeamBridgeTest, DictatedNotesGoIntoTheDraftAndAreSavedOnRequest) {
    emit state.team.receiveNote("Ask about toner.", target(), false);
    // A note of spaces only adds nothing, not even an empty line: the three calls leave two lines
    // joined by one line break.
    emit state.team.receiveNote("  ", target(), false);
    emit state.team.receiveNote("And paper.", target(), true);
    ASSERT_TRUE(state.outline.entryDrafts().contains(entryID));
    EXPECT_EQ(state.outline.entryDrafts().value(entryID).notes, "Ask about toner.\nAnd paper.");
    EXPECT_EQ(state.outline.entryDrafts().value(entryID).title, "Call the printer");
    EXPECT_EQ(state.outline.detailEntryID(), entryID) << "reviewed in the entry's details";

    // Scripted before the save, which sends the draft as entry.update.
    core->reply("entry.update", FakeReply::ok(R"({"revision":2})"));
    std::optional<bool> saved;
    EXPECT_EQ(await(failureOf(state.team.requestNoteSave(target()), saved)), std::nullopt);
    EXPECT_EQ(saved, true);
    ASSERT_EQ(core->paramsOf("entry.update").size(), 1);
    EXPECT_EQ(core->paramsOf("entry.update").first().value("notes").toString(),
              "Ask about toner.\nAnd paper.");
    EXPECT_FALSE(state.outline.entryDrafts().contains(entryID));
    EXPECT_EQ(state.outline.detailEntryID(), std::nullopt) << "the details close once saved";

    // Nothing to save: answered at once without a call.
    saved.reset();
    // `saved` was reset, so true can only come from this second request, and the count of calls
    // staying at 1 shows that the core was not asked.
    EXPECT_EQ(await(failureOf(state.team.requestNoteSave(target()), saved)), std::nullopt);
    EXPECT_EQ(saved, true);
    EXPECT_EQ(core->paramsOf("entry.update").size(), 1);
}

TEST_F(TeamBridgeTest, NoteSaveIsRefusedWhileOutlineChangesStayQueued) {
    emit state.team.receiveNote("Ask about toner.", target(), false);
    // The refused trash leaves an error on the outline's queue. The wait for that error matters,
    // because the save has to meet the failed change and not one still being written.
    core->reply("entry.trash", FakeReply::failure("Refused."));
    state.outline.enqueueOutline(OutlineChange::Trash{newID()});
    ASSERT_TRUE(spinUntil([&] { return state.outline.outlineWriteError().has_value(); }));
    std::optional<bool> saved;
    EXPECT_EQ(await(failureOf(state.team.requestNoteSave(target()), saved)),
              "Save or discard pending outline changes first. The note draft is preserved.");
    EXPECT_TRUE(state.outline.entryDrafts().contains(entryID));
}

TEST_F(TeamBridgeTest, NotificationClickAsksForItsConversation) {
    QStringList links;
    QObject::connect(&state.bridge, &TeamBridge::conversationLinkActivated,
                     [&](const QString &link) { links.append(link); });
    emit state.team.overviewUpdated();
    const QString link = "kelm://team/" + memberID + "/" + newID();
    // Plays the click without a desktop notification; the link has to come out of the bridge
    // unchanged.
    state.team.notifications().activate(link);
    EXPECT_EQ(links, QStringList{link});
}

class AppModelNotificationTest : public ::testing::Test, public AppModelFixture {};

TEST_F(AppModelNotificationTest, ClickBringsTheWindowBackAtTheConversation) {
    serve(ProjectJson("Alpha").snapshot());
    core->reply("team.locate", FakeReply::ok("{}"));
    AppModel &app = make();
    await(app.refresh());
    QStringList heard;
    // Both handlers write to one list, so the final comparison checks the order as well: the
    // window is presented before the navigation. Navigation to anything but a member is left out
    // of the list.
    QObject::connect(&app, &AppModel::presentMainWindow, [&] { heard.append("present"); });
    QObject::connect(&app, &AppModel::navigationChanged, [&] {
        if (app.navigation() && app.navigation()->startsWith("team:"))
            heard.append("navigated");
    });
    emit app.team().overviewUpdated();
    const QString member = newID();
    app.team().notifications().activate("kelm://team/" + member + "/" + newID());
    EXPECT_EQ(heard, (QStringList{"present", "navigated"}));
    EXPECT_EQ(app.navigation(), "team:" + member);
    // Waits for the refresh to finish too, so the test does not end in the middle of the model's
    // work.
    EXPECT_TRUE(spinUntil([&] { return core->count("team.locate") == 1 && !app.refreshing(); }))
        << "the notification's conversation was never located";
}

} // namespace
