// The storage window's operations against the stand-in core and a real Git repository, as an owner uses
// them: Git set-up turns worktrees on, a new conversation gets its worktree, and in Storage the owner
// measures it, frees its space (the folder is gone) and restores it (the edits are back, the ignored file
// is not); the "Workspace changes" sheet shows the files the core's Git check finds.
#include "storage/git_setup_sheet.h"
#include "storage/storage_model.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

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

using namespace kelm;
using namespace kelm::test;

namespace {

// Git as the owner runs it in a terminal, without what the test's own environment says about Git.
bool storageGit(const QString &folder, const QStringList &arguments) {
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        if (key.startsWith(QLatin1String("GIT_")))
            env.remove(key);
    }
    env.insert("GIT_AUTHOR_NAME", "Owner");
    env.insert("GIT_AUTHOR_EMAIL", "owner@example.com");
    env.insert("GIT_COMMITTER_NAME", "Owner");
    env.insert("GIT_COMMITTER_EMAIL", "owner@example.com");
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("/usr/bin/git"), QStringList{"-c", "core.hooksPath=/dev/null"} + arguments);
    const bool done = git.waitForFinished(30'000);
    if (!done) {
        git.kill();
        git.waitForFinished();
    }
    return done && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

void storageWrite(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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
    const QString folder = repositories.filePath("-my project");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::shared_ptr<CoreClient> &client = real.client;
    TeamModel team(client);
    team.setRefreshDelay(std::chrono::milliseconds(0));

    const QByteArray created = await(
        client->call("project.create", QJsonObject{{"name", "Website"}, {"timezone", "Europe/Berlin"}}));
    const QString projectID = QJsonDocument::fromJson(created).object().value("id").toString();
    team.selectProject(projectID);
    saveMember(
        *client,
        {.projectId = projectID, .name = "Engineer", .instructions = "Help.", .repositoryPath = folder});
    await(team.refreshMembers());
    ASSERT_EQ(team.members().size(), 1);

    // Turning worktrees on for a folder that is no repository asks for Git set-up.
    EXPECT_FALSE(await(team.configureWorktrees(team.members().first(), true)));
    ASSERT_TRUE(team.gitSetupMember());
    GitSetupSheet setup(team, *team.gitSetupMember());
    await(setup.run(false));
    ASSERT_TRUE(setup.setup());
    EXPECT_EQ(setup.setup()->status, "missing");
    await(setup.run(true));
    EXPECT_EQ(setup.setup()->status, "noCommit") << setup.error().value_or("").toStdString();
    storageWrite(folder + "/README.md", "# Website\n");
    storageWrite(folder + "/.gitignore", ".env\n");
    ASSERT_TRUE(storageGit(folder, {"add", "-A"}));
    ASSERT_TRUE(storageGit(folder, {"commit", "-q", "-m", "Start"}));
    await(setup.run(false));
    EXPECT_EQ(setup.setup()->status, "ready");
    await(setup.useWorktrees());
    ASSERT_FALSE(setup.error()) << setup.error()->toStdString();
    ASSERT_TRUE(team.members().first().worktrees());

    const QByteArray made =
        await(client->call("team.new", QJsonObject{{"memberId", team.members().first().id}}));
    const QString conversationID = QJsonDocument::fromJson(made).object().value("id").toString();
    StorageModel storage(team, std::nullopt, false);
    std::optional<StoredWorktree> row;
    ASSERT_TRUE(spinUntil([&] {
        await(storage.refresh(true));
        row.reset();
        for (const StoredWorktree &worktree : storage.rows()) {
            if (worktree.id == conversationID && worktree.state == "ready")
                row = worktree;
        }
        return row.has_value();
    }));
    const QString checkout = row->path;
    storageWrite(checkout + "/README.md", "# Website, edited\n");
    storageWrite(checkout + "/new.txt", "new\n");
    storageWrite(checkout + "/.env", "TOKEN=1\n");

    await(storage.measure());
    EXPECT_FALSE(storage.error());
    ASSERT_EQ(storage.rows().size(), 1);
    EXPECT_TRUE(storage.rows().first().checkoutBytes);

    TeamWorkspaceSheet sheet(team, TeamWorkspaceTarget{row->memberId, row->id});
    await(sheet.refresh());
    ASSERT_EQ(sheet.actionTitle(), "Free up space");
    await(sheet.run("team.workspace.archive"));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    EXPECT_FALSE(QDir(checkout).exists()) << "the space is freed";
    EXPECT_EQ(sheet.actionTitle(), "Restore worktree");

    await(storage.refresh(false));
    await(storage.restore(storage.snapshot()->worktrees.first()));
    EXPECT_EQ(storage.result(), "Worktree restored.");
    EXPECT_EQ(storageRead(checkout + "/README.md"), "# Website, edited\n");
    EXPECT_EQ(storageRead(checkout + "/new.txt"), "new\n");
    EXPECT_FALSE(QFile::exists(checkout + "/.env")) << "ignored files are not restored";
    client->stop();
}

TEST(WorkspaceChangesCoreTest, AWorktreeWithTwoChangedFilesShowsBothInTheSheet) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
    ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    QTemporaryDir repositories;
    const QString folder = repositories.filePath("site");
    ASSERT_TRUE(QDir().mkpath(folder));
    storageWrite(folder + "/README.md", "# Website\n");
    storageWrite(folder + "/index.html", "<p>Hi</p>\n");
    ASSERT_TRUE(storageGit(folder, {"init", "-q", "-b", "main"}));
    ASSERT_TRUE(storageGit(folder, {"add", "-A"}));
    ASSERT_TRUE(storageGit(folder, {"commit", "-q", "-m", "Start"}));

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
    await(client->call("team.worktrees.configure",
                       QJsonObject{{"memberId", memberID}, {"enabled", true}, {"expectedRevision", 1}}));
    const QString conversationID =
        QJsonDocument::fromJson(await(client->call("team.new", QJsonObject{{"memberId", memberID}})))
            .object()
            .value("id")
            .toString();
    // Ready once Git has written every file of the checkout, not only its ".git".
    QString checkout;
    ASSERT_TRUE(spinUntil([&] {
        const QJsonObject listed =
            QJsonDocument::fromJson(await(client->call("team.storage.list", QJsonObject{}))).object();
        for (const QJsonValue &worktree : listed.value("worktrees").toArray()) {
            if (worktree["id"].toString() == conversationID && worktree["state"].toString() == "ready")
                checkout = worktree["path"].toString();
        }
        return !checkout.isEmpty();
    }));
    storageWrite(checkout + "/README.md", "# Website, edited\n");
    storageWrite(checkout + "/notes.txt", "new\n");

    TeamModel team(client);
    team.setRefreshDelay(std::chrono::milliseconds(0));
    await(team.load(memberID, conversationID));
    ASSERT_TRUE(team.state());
    WorkspaceGitSheet sheet(team, memberID, conversationID);
    await(sheet.request(false, false));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    ASSERT_TRUE(sheet.status()) << "the conversation's record carries its Git status";
    EXPECT_EQ(sheet.status()->status, "checked");
    EXPECT_EQ(sheet.status()->changedFiles, 2);
    const QString files = sheet.findChild<QPlainTextEdit *>("files")->toPlainText();
    EXPECT_TRUE(files.contains("README.md")) << files.toStdString();
    EXPECT_TRUE(files.contains("notes.txt")) << files.toStdString();
    EXPECT_NE(sheet.findChild<QLabel *>("headline")->text(), "No uncommitted files or branch commits found");
    client->stop();
}

} // namespace
