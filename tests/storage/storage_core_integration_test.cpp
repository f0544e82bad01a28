// The storage window's operations against the stand-in core and a real Git repository, as an owner uses
// them: Git set-up turns worktrees on, a new conversation gets its worktree, and in Storage the owner
// measures it, frees its space (the folder is gone) and restores it (the edits are back, the ignored file
// is not); the "Workspace changes" sheet shows the files the core's Git check finds.
#include "model/timestamps.h"
#include "storage/git_setup_sheet.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/dock/workspace_problem_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include "owner_git.h"
#include "real_core_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Runs the storage and worktree parts of the application against a real core process and real Git
// repositories in temporary folders. Each test creates a project, a member and conversations
// through core calls, waits until the core reports the worktrees it needs as ready, and then acts
// through the models and sheets an owner would use. Results are checked twice where possible: in
// what the model or sheet says and in the files on disk. Models do not hear of everything done
// through the client or another sheet, so they are refreshed before their rows are used. This
// helper returns empty bytes for a file it cannot open, which a comparison with expected text then
// reports.
QByteArray storageRead(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StorageCoreIntegrationTest, MeasureFreeUpSpaceAndRestoreOnARealRepository) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
    RealCore real(node);
    QTemporaryDir repositories;
    // The leading dash and the space are deliberate test input: a path taken for an option, or
    // split at the space, would make the Git steps below fail.
    const QString folder = repositories.filePath("-my project");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::shared_ptr<CoreClient> &client = real.client;
    TeamModel team(client);
    // Takes away the model's delay before a refresh, so the test does not have to wait it out.
    team.setRefreshDelay(std::chrono::milliseconds(0));

    const QByteArray created = await(
        client->call("project.create", QJsonObject{{"name", "Website"}, {"timezone", "Europe/Berlin"}}));
    const QString projectID = QJsonDocument::fromJson(created).object().value("id").toString();
    team.selectProject(projectID);
    saveMember(
        *client,
        {.projectId = projectID, .name = "Engineer", .instructions = "Help.", .repositoryPath = folder});
    // The member was saved straight through the client, so the model has to read the list before
    // it can hand the member out.
    await(team.refreshMembers());
    ASSERT_EQ(team.members().size(), 1);

    // Turning worktrees on for a folder that is no repository asks for Git set-up.
    EXPECT_FALSE(await(team.configureWorktrees(team.members().first(), true)));
    // The refused switch leaves the member here, and the set-up sheet is opened for it.
    ASSERT_TRUE(team.gitSetupMember());
    GitSetupSheet setup(team, *team.gitSetupMember());
    // With false the sheet only looks, and a plain folder reads as "missing". With true it creates
    // the repository, which then reads as "noCommit" because nothing has been committed to it.
    await(setup.run(false));
    ASSERT_TRUE(setup.setup());
    EXPECT_EQ(setup.setup()->status, "missing");
    await(setup.run(true));
    EXPECT_EQ(setup.setup()->status, "noCommit") << setup.error().value_or("").toStdString();
    writeTestFile(folder + "/README.md", "# Website\n");
    // Makes .env an ignored file in every checkout of this repository; the last check of the test
    // depends on it.
    writeTestFile(folder + "/.gitignore", ".env\n");
    ASSERT_TRUE(ownerGit(folder, {"add", "-A"}));
    ASSERT_TRUE(ownerGit(folder, {"commit", "-q", "-m", "Start"}));
    // The commit was made outside the sheet, so its status changes only when it looks again.
    await(setup.run(false));
    EXPECT_EQ(setup.setup()->status, "ready");
    await(setup.useWorktrees());
    ASSERT_FALSE(setup.error()) << setup.error()->toStdString();
    ASSERT_TRUE(team.members().first().worktrees());

    // The answer brings the conversation's id, but its worktree may not be ready yet, hence the
    // wait below.
    const QByteArray made =
        await(client->call("team.new", QJsonObject{{"memberId", team.members().first().id}}));
    const QString conversationID = QJsonDocument::fromJson(made).object().value("id").toString();
    StorageModel storage(team, std::nullopt, false);
    std::optional<StoredWorktree> row;
    // Each pass reads the list again and clears `row` first, so a row from an earlier pass cannot
    // end the wait. The match is copied out, since a later refresh may replace the rows.
    ASSERT_TRUE(spinUntil([&] {
        await(storage.refresh(true));
        row.reset();
        for (const StoredWorktree &worktree : storage.rows()) {
            if (worktree.id == conversationID && worktree.state == "ready")
                row = worktree;
        }
        return row.has_value();
    }));
    // Kept as a string because it is needed after the folder has gone, and again when the restore
    // puts the files back at the same path.
    const QString checkout = row->path;
    // One file of each kind: an edit to a tracked file, a new untracked file and an ignored one.
    // The first two have to survive freeing and restoring, the third must not.
    writeTestFile(checkout + "/README.md", "# Website, edited\n");
    writeTestFile(checkout + "/new.txt", "new\n");
    writeTestFile(checkout + "/.env", "TOKEN=1\n");

    await(storage.measure());
    EXPECT_FALSE(storage.error());
    ASSERT_EQ(storage.rows().size(), 1);
    // The size is optional, and measure() is what fills it in.
    EXPECT_TRUE(storage.rows().first().checkoutBytes);

    TeamWorkspaceSheet sheet(team, TeamWorkspaceTarget{row->memberId, row->id});
    await(sheet.refresh());
    // The title is the action the sheet offers for the worktree's present state, so it turns from
    // freeing to restoring once the archive is done.
    ASSERT_EQ(sheet.actionTitle(), "Free up space");
    await(sheet.run("team.workspace.archive"));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    EXPECT_FALSE(QDir(checkout).exists()) << "the space is freed";
    EXPECT_EQ(sheet.actionTitle(), "Restore worktree");

    // The sheet did the archiving, not this model, so the model reads the list again before its
    // row is passed to restore().
    await(storage.refresh(false));
    await(storage.restore(storage.snapshot()->worktrees.first()));
    EXPECT_EQ(storage.result(), "Worktree restored.");
    EXPECT_EQ(storageRead(checkout + "/README.md"), "# Website, edited\n");
    EXPECT_EQ(storageRead(checkout + "/new.txt"), "new\n");
    EXPECT_FALSE(QFile::exists(checkout + "/.env")) << "ignored files are not restored";
    client->stop();
}

// The repository has its first commit before the member is saved, so worktrees can be turned on by
// a direct call, without the set-up sheet.
TEST(WorkspaceChangesCoreTest, AWorktreeWithTwoChangedFilesShowsBothInTheSheet) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    QTemporaryDir repositories;
    const QString folder = repositories.filePath("site");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeTestFile(folder + "/README.md", "# Website\n");
    writeTestFile(folder + "/index.html", "<p>Hi</p>\n");
    // Naming the branch keeps the repository the same whatever default branch the machine's Git is
    // configured with.
    ASSERT_TRUE(ownerGit(folder, {"init", "-q", "-b", "main"}));
    ASSERT_TRUE(ownerGit(folder, {"add", "-A"}));
    ASSERT_TRUE(ownerGit(folder, {"commit", "-q", "-m", "Start"}));

    const QString projectID =
        QJsonDocument::fromJson(
            await(client->call("project.create",
                               QJsonObject{{"name", "Website"}, {"timezone", "Europe/Berlin"}})))
            .object()
            .value("id")
            .toString();
    const QString memberID =
        saveMember(*client, {.projectId = projectID, .name = "Engineer", .repositoryPath = folder});
    ASSERT_FALSE(memberID.isEmpty());
    // The expected revision is 1 because the member has just been saved and not changed since.
    await(client->call("team.worktrees.configure",
                       QJsonObject{{"memberId", memberID}, {"enabled", true}, {"expectedRevision", 1}}));
    const QString conversationID =
        QJsonDocument::fromJson(await(client->call("team.new", QJsonObject{{"memberId", memberID}})))
            .object()
            .value("id")
            .toString();
    // Ready once Git has written every file of the checkout, not only its ".git".
    QString checkout;
    // `checkout` stays empty until the conversation's own worktree is listed as ready, so its path
    // doubles as the sign that the wait is over.
    ASSERT_TRUE(spinUntil([&] {
        const QJsonObject listed =
            QJsonDocument::fromJson(await(client->call("team.storage.list", QJsonObject{}))).object();
        for (const QJsonValue &worktree : listed.value("worktrees").toArray()) {
            if (worktree["id"].toString() == conversationID && worktree["state"].toString() == "ready")
                checkout = worktree["path"].toString();
        }
        return !checkout.isEmpty();
    }));
    // One edit and one new file make the two changes expected below; index.html is left alone and
    // must not be counted.
    writeTestFile(checkout + "/README.md", "# Website, edited\n");
    writeTestFile(checkout + "/notes.txt", "new\n");

    TeamModel team(client);
    team.setRefreshDelay(std::chrono::milliseconds(0));
    // The sheet reads its status from the model's record of the conversation, so the conversation
    // is loaded first.
    await(team.load(memberID, conversationID));
    ASSERT_TRUE(team.state());
    WorkspaceGitSheet sheet(team, memberID, conversationID);
    await(sheet.request(false, false));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    ASSERT_TRUE(sheet.status()) << "the conversation's record carries its Git status";
    EXPECT_EQ(sheet.status()->status, "checked");
    EXPECT_EQ(sheet.status()->changedFiles, 2);
    // The sheet's widgets are looked up by object name. findChild gives null for a name that does
    // not exist, so renaming "files", "headline" or "checked" in the sheet means changing it here
    // too.
    const QString files = sheet.findChild<QPlainTextEdit *>("files")->toPlainText();
    EXPECT_TRUE(files.contains("README.md")) << files.toStdString();
    EXPECT_TRUE(files.contains("notes.txt")) << files.toStdString();
    // With two changed files the headline must not be the one for an empty result.
    EXPECT_NE(sheet.findChild<QLabel *>("headline")->text(), "No uncommitted files or branch commits found");
    // The time of the check reads as every other time of the application, not as the core's timestamp.
    ASSERT_TRUE(sheet.status()->checkedAt);
    const QString checked = sheet.findChild<QLabel *>("checked")->text();
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(checked.toStdString(), ("Checked " + dateLabel(*sheet.status()->checkedAt)).toStdString());
    EXPECT_FALSE(checked.contains(*sheet.status()->checkedAt)) << checked.toStdString();
    client->stop();
}

// A worktree restored where no reconnection is asked for (the Storage window's row, the worktree's sheet,
// the workspace-problem sheet) leaves the open conversation connected again, as a restore from its own
// screen does, rather than asking the owner to connect it; with agent access off it stays disconnected.
TEST(StorageCoreIntegrationTest, AConversationRestoredFromStorageOrASheetIsConnectedAgain) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
    // Each place builds its own model or sheet, restores through it and lets it go on return. The
    // reconnection checked afterwards therefore cannot rely on that window or sheet still being
    // open.
    struct Place {
        const char *name;
        std::function<void(AppModel &, const StoredWorktree &)> restore;
    };
    const std::vector<Place> places{
        {"Storage window",
         [](AppModel &app, const StoredWorktree &row) {
             StorageModel storage(app.team(), std::nullopt, false);
             await(storage.refresh(false));
             await(storage.restore(row));
             EXPECT_EQ(storage.result(), "Worktree restored.") << storage.error().value_or("").toStdString();
         }},
        {"worktree sheet",
         [](AppModel &app, const StoredWorktree &row) {
             TeamWorkspaceSheet sheet(app.team(), TeamWorkspaceTarget{row.memberId, row.id});
             await(sheet.run("team.workspace.restore"));
             EXPECT_FALSE(sheet.error()) << sheet.error()->toStdString();
         }},
        {"workspace-problem sheet",
         [](AppModel &app, const StoredWorktree &row) {
             // Nothing is checked here about this sheet itself; the wait after the call shows
             // whether its restore worked.
             WorkspaceProblemSheet sheet(app.team(), TeamWorkspaceTarget{row.memberId, row.id});
             await(sheet.run("team.workspace.restore", {}));
         }},
    };
    // Two settings by three places give six rounds. Each has its own core, repository and
    // application, so no round starts from what another left behind.
    for (const bool agentAccess : {true, false}) {
        for (const Place &place : places) {
            SCOPED_TRACE(std::string(place.name) +
                         (agentAccess ? ", agent access on" : ", agent access off"));
            RealCore real(node);
            QTemporaryDir repositories;
            const QString folder = repositories.filePath("site");
            // An ASSERT that fails inside the helper only leaves the helper; this wrapper ends the
            // test as well.
            ASSERT_NO_FATAL_FAILURE(makeWebsiteRepository(folder));
            AppModel app(real.client, nullptr, real.appSettings());
            await(app.start());
            createWebsiteProject(app, *real.client);
            const QString memberID =
                saveMember(*real.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                          .repositoryPath = folder});
            ASSERT_FALSE(memberID.isEmpty());
            await(real.client->call(
                "team.worktrees.configure",
                QJsonObject{{"memberId", memberID}, {"enabled", true}, {"expectedRevision", 1}}));
            const QString conversationID =
                QJsonDocument::fromJson(
                    await(real.client->call("team.new", QJsonObject{{"memberId", memberID}})))
                    .object()
                    .value("id")
                    .toString();
            StorageModel storage(app.team(), std::nullopt, false);
            // Reads the list again on every call and returns a copy of the conversation's row. It
            // gives nothing when there is no snapshot or the conversation is not in it, so callers
            // test the result before using it.
            const auto row = [&]() -> std::optional<StoredWorktree> {
                await(storage.refresh(false));
                for (const StoredWorktree &worktree :
                     storage.snapshot() ? storage.snapshot()->worktrees : QList<StoredWorktree>())
                    if (worktree.id == conversationID)
                        return worktree;
                return std::nullopt;
            };
            ASSERT_TRUE(spinUntil([&] { return row() && row()->state == "ready"; }));
            await(app.team().refreshMembers());
            // The conversation has to be open and connected before the archive: only then does
            // "disconnected" below mean that the archive cut the connection.
            await(app.team().openConversation(memberID, conversationID, true));
            ASSERT_TRUE(
                spinUntil([&] { return app.team().state() && app.team().state()->status == "ready"; }));
            TeamWorkspaceSheet archiving(app.team(), TeamWorkspaceTarget{memberID, conversationID});
            await(archiving.run("team.workspace.archive"));
            ASSERT_FALSE(archiving.error()) << archiving.error()->toStdString();
            // The common starting point of all rounds: the open conversation knows that its folder
            // is gone and is disconnected.
            ASSERT_TRUE(app.team().state()->workspaceRemoved.value_or(false));
            ASSERT_EQ(app.team().state()->status, "disconnected");

            // Changed only after the archive, so both settings share every step up to here. The
            // call goes around the application, and the refresh brings the new setting into its
            // snapshot before the restore.
            await(real.client->call("access.set", QJsonObject{{"enabled", agentAccess}}));
            await(app.refresh());
            ASSERT_EQ(app.snapshot().agentAccess, agentAccess);
            // Read after the archive, because the restore needs the row as it is now and not as it
            // was while the checkout was ready.
            const std::optional<StoredWorktree> archived = row();
            ASSERT_TRUE(archived && archived->restorable);
            place.restore(app, *archived);
            // The restore reaches the open conversation's state separately, so this waits for it.
            // A missing flag counts as not removed.
            ASSERT_TRUE(spinUntil(
                [&] { return app.team().state() && !app.team().state()->workspaceRemoved.value_or(false); }));
            if (agentAccess) {
                // The test never asks for a connection itself, so reaching "ready" shows that the
                // restore brought it about.
                EXPECT_TRUE(spinUntil([&] { return app.team().state()->status == "ready"; }))
                    << "still " << app.team().state()->status.toStdString();
            } else {
                // A reconnection would have been asked for before this reload reads the conversation.
                await(app.team().refresh());
                EXPECT_EQ(app.team().state()->status, "disconnected");
            }
            // Stops the application before its core and repository go out of scope at the end of
            // the round.
            app.stop();
        }
    }
}

// A deleted project's worktrees stay in Storage under "No project"; every action the window and the
// worktree's sheet offer works on them by their ids, and a clean says which it kept and why.
TEST(StorageCoreIntegrationTest, ADeletedProjectsWorktreesCanBeFreedMarkedAndCleaned) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    QTemporaryDir repositories;
    const QString folder = repositories.filePath("site");
    ASSERT_NO_FATAL_FAILURE(makeWebsiteRepository(folder));

    // The whole object is kept, since removing the project later needs its revision as well as its
    // id.
    const QJsonObject project =
        QJsonDocument::fromJson(
            await(client->call("project.create", QJsonObject{{"name", "Website"}, {"timezone", "UTC"}})))
            .object();
    const QString memberID = saveMember(
        *client, {.projectId = project.value("id").toString(), .name = "Engineer", .repositoryPath = folder});
    ASSERT_FALSE(memberID.isEmpty());
    await(client->call("team.worktrees.configure",
                       QJsonObject{{"memberId", memberID}, {"enabled", true}, {"expectedRevision", 1}}));
    QStringList conversations;
    // Three worktrees, one for each fate below: freed and restored, deleted outside the
    // application, and kept because of a nested repository.
    for (int i = 0; i < 3; ++i) {
        conversations.append(
            QJsonDocument::fromJson(await(client->call("team.new", QJsonObject{{"memberId", memberID}})))
                .object()
                .value("id")
                .toString());
    }
    TeamModel team(client);
    team.setRefreshDelay(std::chrono::milliseconds(0));
    StorageModel storage(team, std::nullopt, false);
    // Looks only at the rows already loaded and returns a copy, or nothing for an unknown id. A
    // caller that needs the present state refreshes `storage` first.
    const auto worktree = [&](const QString &id) {
        std::optional<StoredWorktree> found;
        for (const StoredWorktree &row : storage.rows()) {
            if (row.id == id)
                found = row;
        }
        return found;
    };
    // All three have to be ready in the same pass; a conversation without a row yet counts as not
    // ready.
    ASSERT_TRUE(spinUntil([&] {
        await(storage.refresh(true));
        return std::all_of(conversations.cbegin(), conversations.cend(), [&](const QString &id) {
            const std::optional<StoredWorktree> row = worktree(id);
            return row && row->state == "ready";
        });
    }));
    const QString freed = conversations.at(0);
    const QString vanished = conversations.at(1);
    const QString nested = conversations.at(2);
    // Written while the project still exists. It is never committed, so only the archive can bring
    // it back after the project has been removed.
    writeTestFile(worktree(freed)->path + "/notes.txt", "kept for Restore\n");

    // The revision is the one from the project's creation, and the confirmation repeats the
    // project's name, "Website".
    const QJsonObject remove{{"id", project.value("id")},
                             {"expectedRevision", project.value("revision")},
                             {"confirmation", "Website"},
                             {"draftEntryIds", QJsonArray{}}};
    await(client->call("project.deletion", QJsonObject{{"projectId", project.value("id")}}));
    await(client->call("project.remove", remove));
    await(storage.refresh(false));
    // The row outlives its project, but its project id is now empty, and that gives the "No
    // project" subtitle.
    ASSERT_TRUE(worktree(freed));
    EXPECT_FALSE(worktree(freed)->projectId);
    EXPECT_EQ(StorageListModel::subtitle(*worktree(freed), storage.snapshot().get()), "No project")
        << "no separator without a member's name";

    // Its own sheet: the changes, then Free up space.
    WorkspaceGitSheet changes(team, memberID, freed);
    await(changes.request(false, false));
    EXPECT_FALSE(changes.error()) << changes.error().value_or("").toStdString();
    TeamWorkspaceSheet sheet(team, TeamWorkspaceTarget{memberID, freed});
    await(sheet.refresh());
    ASSERT_EQ(sheet.actionTitle(), "Free up space");
    // Freeing and restoring run one after the other on the same sheet, whose action title has to
    // follow the state in between.
    await(sheet.run("team.workspace.archive"));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    EXPECT_EQ(sheet.actionTitle(), "Restore worktree");
    await(sheet.run("team.workspace.restore"));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    EXPECT_EQ(storageRead(worktree(freed)->path + "/notes.txt"), "kept for Restore\n");

    // A folder deleted outside the app: Mark as removed.
    const QString lost = worktree(vanished)->path;
    // Only the folder goes; the core's record of the worktree stays, and that mismatch is what the
    // sheet has to offer an action for.
    ASSERT_TRUE(QDir(lost).removeRecursively());
    TeamWorkspaceSheet missing(team, TeamWorkspaceTarget{memberID, vanished});
    await(missing.refresh());
    ASSERT_EQ(missing.actionTitle(), QString::fromUtf8("Mark as removed…"));
    // The path sent as confirmation is the one in the sheet's own row.
    await(missing.run("team.workspace.markRemoved", {{"confirmedPath", missing.row()->path}}));
    ASSERT_FALSE(missing.error()) << missing.error()->toStdString();
    EXPECT_TRUE(missing.row()->removed);

    // A nested repository keeps its worktree from a clean, and the result says so.
    const QString inner = worktree(nested)->path + "/vendor/tool";
    ASSERT_TRUE(QDir().mkpath(inner));
    writeTestFile(inner + "/main.c", "int main;\n");
    // A repository with a commit of its own inside the worktree. The clean has to notice it and
    // leave the whole worktree in place.
    ASSERT_TRUE(ownerGit(inner, {"init", "-q", "-b", "main"}));
    ASSERT_TRUE(ownerGit(inner, {"add", "-A"}));
    ASSERT_TRUE(ownerGit(inner, {"commit", "-q", "-m", "Tool"}));
    await(storage.refresh(false));
    QList<StoredWorktree> targets;
    // Other worktrees may be eligible too, so only the nested one is picked; that makes the totals
    // of the clean predictable. It is still listed as eligible here and is held back only when the
    // clean runs.
    for (const StoredWorktree &row : storage.eligibleTargets()) {
        if (row.id == nested)
            targets.append(row);
    }
    ASSERT_EQ(targets.size(), 1);
    await(storage.clean(targets));
    // One line of totals and one for the kept worktree. Without a result the split gives a single
    // empty line, so the size check stops the test before lines.at(1) is read.
    const QStringList lines = storage.result().value_or("").split('\n');
    ASSERT_EQ(lines.size(), 2) << storage.result().value_or("").toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QString::fromUtf8("0 cleaned · 1 kept"))) << lines.at(0).toStdString();
    EXPECT_TRUE(
        lines.at(1).startsWith(targets.first().title + ": The worktree holds a Git repository of its own"))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(inner)) << lines.at(1).toStdString();
    // The report alone is not enough: the nested repository's file must still be on disk.
    EXPECT_TRUE(QFile::exists(inner + "/main.c"));
    client->stop();
}

// The reminder of a missing folder comes and goes with what the core reports on its own: nothing in the
// app asks again when the folder is deleted or put back outside it.
TEST(StorageCoreIntegrationTest, AMissingFolderReminderGoesWithTheNextStatusOnceTheFolderIsBack) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    RealCore real(node);
    QTemporaryDir repositories;
    const QString folder = repositories.filePath("site");
    // A sibling in the same temporary folder, so moving the folder away and back is a plain rename
    // that keeps its contents.
    const QString aside = repositories.filePath("site, moved");
    ASSERT_TRUE(QDir().mkpath(folder));
    AppModel app(real.client, nullptr, real.appSettings());
    await(app.start());
    createWebsiteProject(app, *real.client);
    const QString memberID = saveMember(
        *real.client, {.projectId = app.snapshot().projectId.value_or(QString()), .repositoryPath = folder});
    ASSERT_FALSE(memberID.isEmpty());
    const QString conversationID =
        QJsonDocument::fromJson(await(real.client->call("team.new", QJsonObject{{"memberId", memberID}})))
            .object()
            .value("id")
            .toString();
    // True while this conversation has a "workspace" item that nobody has acknowledged. A missing
    // list of items counts as empty, and a conversation that is not listed counts as not reminded.
    const auto reminded = [&] {
        for (const TeamOverviewMember &member : app.team().overviewMembers()) {
            for (const TeamOverviewConversation &conversation : member.conversations) {
                if (conversation.id != conversationID)
                    continue;
                for (const TeamAttentionItem &item :
                     conversation.attentionItems.value_or(QList<TeamAttentionItem>()))
                    if (item.kind == "workspace" && !item.acknowledged)
                        return true;
            }
        }
        return false;
    };
    // The only refresh the test asks for, to start from a known state without a reminder. Asking
    // again after the renames would hide whether the core reports the change on its own.
    await(app.team().refresh());
    ASSERT_FALSE(reminded());

    ASSERT_TRUE(QDir().rename(folder, aside));
    // The condition is tried repeatedly while events are handled, which gives the core's own
    // report time to arrive.
    EXPECT_TRUE(spinUntil(reminded)) << "the folder went";
    ASSERT_TRUE(QDir().rename(aside, folder));
    EXPECT_TRUE(spinUntil([&] { return !reminded(); })) << "the folder is back";
    app.stop();
}

} // namespace
