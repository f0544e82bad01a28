// Deleting a project from the application model: refusals thrown before any call, the request and its
// reply, what is forgotten locally, and the selection cleared only for the selected project.
#include "app_model_fixture.h"

#include "core/core_error.h"
#include "dictation/team_dictation.h"
#include "state/detail_route.h"
#include "state/project_management.h"

#include <QAction>
#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// The shown project is the one the served snapshot selects, and the other is listed beside it, so
// a test can delete either the selected project or one that is not.
class ProjectDeletionTest : public ::testing::Test, public AppModelFixture {
protected:
    ProjectJson shown{QStringLiteral("Shown")};
    ProjectJson other{QStringLiteral("Other")};

    AppModel &started() {
        // The reply has to be in place before the model is made and refreshed. Navigation and the
        // selected entry are set only after the refresh, so each test starts with something that a
        // deletion could clear.
        serve(shown.snapshot(QJsonArray{shown.project(), other.project()}));
        AppModel &app = make();
        await(app.refresh());
        app.setNavigation(QStringLiteral("maintenance"));
        app.setSelectedEntryID(QStringLiteral("e1"));
        return app;
    }
    // Taken from the model's snapshot, so the project carries the revision the model holds. It
    // needs a started model; an unknown id records a failure and returns an empty project, and the
    // test runs on.
    Project project(const ProjectJson &json) {
        for (const Project &p : model->snapshot().projects) {
            if (p.id == json.id)
                return p;
        }
        ADD_FAILURE() << "no project";
        return {};
    }
    // Method names of the calls from index from onward, which leaves out those made while starting
    // up.
    QStringList methodsAfter(qsizetype from) const {
        QStringList methods;
        for (qsizetype i = from; i < core->calls().size(); ++i)
            methods.append(core->calls().at(i).method);
        return methods;
    }
};

TEST_F(ProjectDeletionTest, SelectedProjectSendsTheDraftsForgetsAndClearsTheSelectionBeforeTheRefresh) {
    AppModel &app = started();
    QMap<QString, EntryDraft> drafts;
    // The reply below lists only "gone", so "kept" shows that a draft the core does not name
    // survives.
    drafts.insert(QStringLiteral("gone"), EntryDraft{});
    drafts.insert(QStringLiteral("kept"), EntryDraft{});
    app.setEntryDrafts(drafts);
    // A value the model never sets, so a refresh that never happened cannot pass for a navigation
    // that was cleared.
    std::optional<QString> navigationAtRefresh = QStringLiteral("unset");
    core->on("project.remove", [](const QJsonObject &) {
        return FakeReply::ok(R"({"draftEntryIds":["gone"],"memberIds":["m1"]})");
    });
    core->on("system.snapshot", [&](const QJsonObject &) {
        // Read while the snapshot request is being answered, which is the only point where
        // clearing before the refresh can be told from clearing after it.
        navigationAtRefresh = app.navigation();
        return FakeReply::ok(other.snapshot(QJsonArray{other.project()}).bytes());
    });
    const qsizetype from = core->calls().size();
    Project target = project(shown);
    // Without a revision the request falls back to 1, which is checked below.
    target.revision.reset();
    await(deleteProject(app, target, QStringLiteral("Shown")));

    EXPECT_EQ(methodsAfter(from).mid(0, 2), QStringList({"project.remove", "system.snapshot"}));
    const QJsonObject sent = core->paramsOf("project.remove").constFirst();
    EXPECT_EQ(sent.value("expectedRevision").toInteger(), 1) << "a project without a revision";
    EXPECT_EQ(sent.value("confirmation").toString(), "Shown");
    // Both drafts are sent, although the reply goes on to name only one of them.
    EXPECT_EQ(sent.value("draftEntryIds").toArray().size(), 2);
    EXPECT_EQ(navigationAtRefresh, std::nullopt) << "selection and navigation go before the refresh";
    EXPECT_EQ(app.selectedEntryID(), std::nullopt);
    EXPECT_EQ(app.entryDrafts().keys(), QStringList({"kept"}));
    EXPECT_EQ(app.snapshot().projectId, other.id) << "the core's choice is adopted";
}

TEST_F(ProjectDeletionTest, AnotherProjectLeavesTheSelectionAndAReplyWithoutListsForgetsNothing) {
    AppModel &app = started();
    // Valid JSON but an array, so it holds neither draft nor member ids. The deletion still
    // succeeds and nothing is forgotten.
    core->reply("project.remove", FakeReply::ok("[]"));
    await(deleteProject(app, project(other), QStringLiteral("Other")));
    EXPECT_EQ(app.navigation(), QStringLiteral("maintenance"));
    EXPECT_EQ(app.selectedEntryID(), QStringLiteral("e1"));
    EXPECT_EQ(app.selectedProjectID(), shown.id);
}

// Whatever the organization view showed stays shown, picker (the mode) and main area (the route) agreeing:
// only a dashboard scoped to the deleted project moves to all projects, and a removed member's page back
// to the organization.
TEST_F(ProjectDeletionTest, TheOrganizationViewStaysTheOrganizationView) {
    const struct {
        const char *name;
        QString navigation;
        QString after;
    } cases[] = {
        {"all projects", "orgTeam:all", "orgTeam:all"},
        {"the deleted project's dashboard", "orgTeam:" + shown.id, "orgTeam:all"},
        {"the deleted project's work", "orgWork:" + shown.id, "orgWork:all"},
        {"usage", "orgUsage:all", "orgUsage:all"},
        {"a removed member", "team:m1", "orgTeam:all"},
    };
    for (const auto &c : cases) {
        // Each case gets its own model; the old one is destroyed before the next is made, so no
        // mode or route carries over.
        model.reset();
        AppModel &app = started();
        app.showOrganization();
        // The mode is waited for before the case's navigation is set, so the deletion starts from
        // the organization view.
        ASSERT_TRUE(spinUntil([&] { return app.organizationMode(); })) << c.name;
        app.setNavigation(c.navigation);
        core->on("project.remove", [](const QJsonObject &) {
            // Member m1 is removed in every case, but only the case showing team:m1 may be moved
            // by it.
            return FakeReply::ok(R"({"draftEntryIds":[],"memberIds":["m1"]})");
        });
        // From here the core lists only the other project, so the refresh after the deletion has
        // to select it.
        serve(other.snapshot(QJsonArray{other.project()}));
        await(deleteProject(app, project(shown), QStringLiteral("Shown")));

        EXPECT_TRUE(app.organizationMode()) << c.name;
        EXPECT_EQ(app.navigation().value_or("none"), c.after) << c.name;
        EXPECT_EQ(app.selectedProjectID(), other.id) << c.name << ": the core's choice is adopted";
        const DetailScreen screen = routeDetail(DetailRouteInput::from(app, true)).screen;
        EXPECT_NE(screen, DetailScreen::Collection) << c.name << ": no project's collection in the main area";
        EXPECT_NE(screen, DetailScreen::ChooseCollection) << c.name;
    }
}

TEST_F(ProjectDeletionTest, RefusalsAreThrownNotSetAsTheModelsError) {
    AppModel &app = started();
    const struct {
        const char *name;
        std::function<void()> arrange;
        // Empty when only the type of the error matters and not its wording.
        QString message;
    } cases[] = {
        {"core refusal", [&] { core->reply("project.remove", FakeReply::failure("Type it exactly.")); },
         "Type it exactly."},
        {"unreadable reply", [&] { core->reply("project.remove", FakeReply::ok("{not json")); }, ""},
        {"queued outline change",
         [&] {
             // Holding the rename and then abandoning the call stops the writer with the change
             // still queued, the state in which a deletion is refused.
             core->hold("entry.rename");
             app.enqueueOutline(OutlineChange::Rename{"e1", "a", "b"});
             core->abandonHeldCalls();
             ASSERT_TRUE(spinUntil([&] { return !app.outlineWriterRunning(); }));
             ASSERT_FALSE(app.outlineChanges().isEmpty());
         },
         "Save or discard pending outline changes before deleting a project."},
    };
    // The cases share one model. The queued change is never removed, so that case has to stay
    // last: any row after it would be refused for the same reason.
    for (const auto &c : cases) {
        c.arrange();
        // Counted after arrange, so only calls made by the deletion itself can raise it.
        const int removals = core->count("project.remove");
        try {
            await(deleteProject(app, project(shown), QStringLiteral("Shown")));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CoreError &error) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message) << c.name;
            }
        }
        // The caller gets the exception and the model's own error stays unset, so one failure is
        // not reported twice.
        EXPECT_EQ(app.errorMessage(), std::nullopt) << c.name;
        EXPECT_EQ(app.selectedProjectID(), shown.id) << c.name;
        // Only this refusal is made locally. The other two depend on the core's reply, so their
        // request does go out.
        if (QString(c.name) == "queued outline change") {
            EXPECT_EQ(core->count("project.remove"), removals) << "nothing is sent";
        }
    }
}

// A recording held while it finds its destination, so it stays connecting until the test lets it go.
TEST_F(ProjectDeletionTest, ARecordingRefusesOnlyTheDeletionOfItsOwnProject) {
    AppModel &app = started();
    QAction gate;
    bool released = false;
    TeamConversationTarget target;
    target.key = TeamConversationKey{QStringLiteral("m1"), QStringLiteral("c1")};
    // The recording is tied to the project by this id, which is what makes the first deletion
    // below refused and the second not.
    target.projectID = shown.id;
    TeamDictation &dictation = app.team().dictation();
    dictation.begin(nullptr, target, nullptr,
                    [&gate, &released]() -> QCoro::Task<std::optional<TeamConversationTarget>> {
                        // Suspends until the gate is triggered, so the recording stays busy
                        // through both deletions. The gate and the flag are captured by reference
                        // and have to outlive this coroutine.
                        co_await qCoro(&gate, &QAction::triggered);
                        released = true;
                        co_return std::nullopt;
                    });
    // Without a recording under way the refusal below would have no cause.
    ASSERT_NE(dictation.phase(), TeamDictation::Phase::Idle);

    const int removals = core->count("project.remove");
    try {
        await(deleteProject(app, project(shown), QStringLiteral("Shown")));
        ADD_FAILURE() << "no error";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.message(), "Finish or cancel the current recording before deleting this project.");
    }
    EXPECT_EQ(core->count("project.remove"), removals) << "nothing is sent";
    EXPECT_EQ(app.selectedProjectID(), shown.id);

    // Only the second deletion needs a reply, since the first never reaches the core. The
    // recording is still held at this point.
    core->reply("project.remove", FakeReply::ok("[]"));
    await(deleteProject(app, project(other), QStringLiteral("Other")));
    EXPECT_EQ(core->count("project.remove"), removals + 1) << "another project's deletion goes ahead";

    // Cancelled first and released after, so the destination lookup finishes for a recording that
    // is already over and must not bring it back from Idle.
    dictation.cancel();
    gate.trigger();
    // Waiting for the flag lets the coroutine get past its use of the gate before the locals go
    // out of scope.
    EXPECT_TRUE(spinUntil([&] { return released; }));
    EXPECT_EQ(dictation.phase(), TeamDictation::Phase::Idle);
}

TEST(ProjectRequests, RevisionsAndBeforeIds) {
    Project bare;
    bare.id = "p";
    Project revised = bare;
    revised.revision = 4;
    // The last value is the group's revision and comes back as expectedRevision 3 below.
    ProjectGroup group{"g", "Clients", 0, 3};
    // A missing revision is sent as 1, and a missing beforeId as an explicit null rather than by
    // leaving the key out; an object without the key would not compare equal.
    EXPECT_EQ(projectReorderParams(bare, std::nullopt),
              QJsonObject({{"id", "p"}, {"expectedRevision", 1}, {"beforeId", QJsonValue::Null}}));
    EXPECT_EQ(projectReorderParams(revised, QString("q")),
              QJsonObject({{"id", "p"}, {"expectedRevision", 4}, {"beforeId", "q"}}));
    // Moving to no group follows the same rule: groupId is present and null.
    EXPECT_EQ(projectGroupMoveParams(bare, std::nullopt),
              QJsonObject({{"id", "p"}, {"expectedRevision", 1}, {"groupId", QJsonValue::Null}}));
    EXPECT_EQ(projectGroupReorderParams(group, std::nullopt),
              QJsonObject({{"id", "g"}, {"expectedRevision", 3}, {"beforeId", QJsonValue::Null}}));
}

} // namespace
