// Members and Codex accounts against the stand-in core, as a new owner uses them: the member sheet adds a
// member and the Chief of Staff (whose folder the core makes), the accounts sheet adds "Work", which finishes
// signing in by itself, and moves the open conversation to it, whose allowance then falls as the member
// works; after a restart the members, the account and the conversation's choice are all still there.
#include "core/core_client.h"
#include "state/app_model.h"
#include "team/conversation/team_usage_view.h"
#include "team/members/codex_accounts_rules.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Saves the sheet once it allows saving and waits until it has closed.
void saveMemberSheet(TeamMemberSheet *sheet) {
    ASSERT_TRUE(spinUntil([&] { return sheet->canSave(); }, 15s))
        << sheet->error().value_or("").toStdString();
    // Callers set WA_DeleteOnClose, so the sheet can be destroyed while this waits. The guarded
    // pointer turns null then, and either null or an accepted result counts as closed. The caller
    // must not touch its own raw pointer afterwards.
    const QPointer<TeamMemberSheet> open(sheet);
    sheet->save();
    ASSERT_TRUE(spinUntil([&] { return !open || open->result() == QDialog::Accepted; }, 15s))
        << (open ? open->error().value_or("").toStdString() : std::string());
}

// Gives a copy of the first account with that name in the open conversation's state, or nothing
// when no conversation is open, its accounts are absent or the name is unknown. A copy does not
// follow later changes, so callers look the account up again after the state moves on.
std::optional<CodexAccountProfile> accountNamed(const TeamModel &team, const QString &name) {
    if (!team.state() || !team.state()->codexAccounts)
        return std::nullopt;
    for (const CodexAccountProfile &profile : *team.state()->codexAccounts) {
        if (profile.name == name)
            return profile;
    }
    return std::nullopt;
}

// The inner block holds the first run and everything that depends on its AppModel; only the three
// ids outlive it. RealCore stays outside the block, so its data folder is still there for the
// second run, which reads the core's raw JSON instead of going through the models.
TEST(TeamAccountsIntegrationTest, MembersChiefOfStaffAndASwitchedAccountOutliveARestart) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    QTemporaryDir repositories;
    ASSERT_TRUE(QDir(repositories.path()).mkpath("website"));
    QString memberID;
    QString conversationID;
    QString chiefID;
    {
        AppModel app(real.client, nullptr, real.appSettings());
        await(app.start());
        createWebsiteProject(app, *real.client);
        // The team model takes up the project separately from the snapshot, and the sheets work on
        // the team model, so both must name the same project first.
        ASSERT_TRUE(spinUntil([&] { return app.team().projectID() == app.snapshot().projectId; }));

        auto *member = new TeamMemberSheet(app, app.team(), std::nullopt, false);
        member->setAttribute(Qt::WA_DeleteOnClose);
        member->setFolder(repositories.filePath("website"));
        // The pickers are searched by value below, and findData gives -1 for a model that is not
        // in the list yet.
        ASSERT_TRUE(spinUntil([&] { return !member->section().loadingModels; }));
        ASSERT_FALSE(member->section().catalogueError) << member->section().catalogueError->toStdString();
        // A model and an effort of the core's catalogue; a model without that effort resets it.
        auto *models = member->findChild<QComboBox *>("modelPicker");
        auto *efforts = member->findChild<QComboBox *>("effortPicker");
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it to act as the owner. The effort goes from "max" to "" when "gpt-5" is picked,
        // with a notice; picking the first model and "max" again clears the notice.
        emit models->activated(models->findData("gpt-5-codex-max"));
        emit efforts->activated(efforts->findData("max"));
        emit models->activated(models->findData("gpt-5"));
        EXPECT_EQ(member->section().selectedEffort, "");
        EXPECT_TRUE(member->section().effortNotice);
        emit models->activated(models->findData("gpt-5-codex-max"));
        emit efforts->activated(efforts->findData("max"));
        EXPECT_FALSE(member->section().effortNotice);
        saveMemberSheet(member);
        ASSERT_TRUE(spinUntil([&] { return app.team().members().size() == 1; }));
        memberID = app.team().members().first().id;
        EXPECT_EQ(app.team().members().first().model, "gpt-5-codex-max");
        EXPECT_EQ(app.team().members().first().reasoningEffort, "max");
        // The member's conversation opens after the save, so its id can be read only once the
        // state is there and belongs to this member.
        ASSERT_TRUE(spinUntil([&] { return app.team().state() && app.team().memberId() == memberID; }));
        conversationID = app.team().state()->conversationId;

        auto *chief = new TeamMemberSheet(app, app.team(), std::nullopt, true);
        chief->setAttribute(Qt::WA_DeleteOnClose);
        // No folder is set on this sheet; it fills in by itself, and a non-empty path is the sign
        // that it has arrived.
        ASSERT_TRUE(spinUntil([&] { return !chief->form().folder.isEmpty(); }));
        EXPECT_TRUE(chief->form().folder.startsWith(real.data.path())) << "a folder the core made";
        saveMemberSheet(chief);
        ASSERT_TRUE(spinUntil([&] { return app.team().members().size() == 2; }));
        // The Chief of Staff is found by role, so the order of the list does not matter.
        for (const TeamMember &each : app.team().members()) {
            if (each.role == "chief_of_staff")
                chiefID = each.id;
        }
        ASSERT_FALSE(chiefID.isEmpty());
        // Saving opened the Chief of Staff's conversation; the accounts are those of the member's.
        EXPECT_EQ(app.navigation(), "team:" + chiefID);
        await(app.team().openConversation(memberID, conversationID, app.snapshot().agentAccess));
        // The accounts are read from the open conversation's state, and the choice made below is
        // checked there too, so the member's conversation must be the open one before the accounts
        // sheet is built.
        ASSERT_EQ(app.team().memberId(), memberID);

        CodexAccountsSheet sheet(app.team());
        ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
        sheet.setName("Work");
        await(sheet.add());
        ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
        std::optional<CodexAccountProfile> work = accountNamed(app.team(), "Work");
        ASSERT_TRUE(work);
        EXPECT_EQ(codexaccounts::statusLine(*work), "Finish signing in in your browser");
        EXPECT_FALSE(codexaccounts::enabled(codexaccounts::policy(app.team().state(), "global"), work->id))
            << "a new account is for manual use only";
        // The sign-in ends by itself; its "team.changed" brings the signed-in account.
        ASSERT_TRUE(spinUntil(
            [&] {
                // The earlier copy would never gain an account, so each pass takes a new one. The
                // profile exists from the moment it is added; only its account field tells that
                // signing in has ended.
                work = accountNamed(app.team(), "Work");
                return work && work->account.has_value();
            },
            15s));
        EXPECT_TRUE(codexaccounts::statusLine(*work).endsWith("@example.com"));
        await(sheet.use(*work));
        ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
        EXPECT_EQ(app.team().state()->codexAccountId, work->id);

        // The chip's allowance falls as the member works on the account.
        const std::optional<QString> fresh = usage::chipText(*app.team().state());
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->startsWith("5h 100% left")) << fresh->toStdString();
        QJsonObject message{{"memberId", memberID}, {"conversationId", conversationID}, {"text", "Go on"}};
        await(real.client->call("team.send", message));
        // The wait ends on any change from the first text, and the exact figure is checked after
        // it: 100% before the turn, 93% once it is counted. A wrong figure therefore fails at once
        // with the text shown, not as a timeout.
        ASSERT_TRUE(spinUntil([&] { return usage::chipText(*app.team().state()) != fresh; }, 30s));
        EXPECT_TRUE(usage::chipText(*app.team().state())->startsWith("5h 93% left"))
            << usage::chipText(*app.team().state())->toStdString();
        app.stop();
    }
    // The second core opens the same data folder, so the first must have released it before the
    // next client starts.
    ASSERT_TRUE(spinUntil([&] { return coreLetGo(real.data.path()); }, 30s))
        << "the first core never let go of its folder";

    // This client shares nothing with the first run but the data folder, so whatever it reports
    // about the members and accounts was kept there.
    auto again = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), real.data.path());
    QJsonObject which{{"memberId", memberID}, {"conversationId", conversationID}};
    const QJsonObject state = QJsonDocument::fromJson(await(again->call("team.state", which))).object();
    EXPECT_EQ(state.value("codexAccountId").toString().isEmpty(), false);
    // The comparison inside the loop runs only if "Work" is listed. This flag stays false when the
    // account is missing or has no sign-in, so the check after the loop catches both.
    bool workSignedIn = false;
    for (const QJsonValue &profile : state.value("codexAccounts").toArray()) {
        if (profile.toObject().value("name") == "Work") {
            workSignedIn = profile.toObject().contains("account");
            EXPECT_EQ(state.value("codexAccountId"), profile.toObject().value("id"));
        }
    }
    EXPECT_TRUE(workSignedIn);
    // The project id was not carried over from the first run; the new core has to name the current
    // project itself before its members can be listed.
    const QJsonObject projects = QJsonDocument::fromJson(await(again->call("system.snapshot", {}))).object();
    QJsonObject list{{"projectId", projects.value("projectId")}};
    const QJsonArray members =
        QJsonDocument::fromJson(await(again->call("team.list", list))).object().value("members").toArray();
    QStringList ids;
    for (const QJsonValue &each : members)
        ids.append(each.toObject().value("id").toString());
    EXPECT_TRUE(ids.contains(memberID));
    EXPECT_TRUE(ids.contains(chiefID)) << "the Chief of Staff is listed in every project";
    again->stop();
}

} // namespace
