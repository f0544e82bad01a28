// A conversation's worktree sheet over the stand-in core and real Git, as an owner meets it: the changes of
// a deleted project's worktree, a folder deleted outside the app and marked removed (offered once, by a
// sheet that no longer shows the old size nor offers the folder), the size a freed checkout had, and the
// storage window's result line and inactivity filter.
#include "platform/defaults.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include "owner_git.h"
#include "real_core_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Compares the whole text, so "Mark as removed" does not match a button reading "Mark as
// removed…", and a title with a count matches only at that count. The search takes in nested
// children, so pass the narrowest widget that holds the button. Null when none matches.
QPushButton *buttonTitled(QWidget &in, const QString &title) {
    for (QPushButton *button : in.findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// A "Website" member whose conversations work in worktrees of a real repository, and one such conversation
// ready on disk.
class WorktreeSheetCoreTest : public ::testing::Test {
protected:
    // Each test calls this first. The repository and project come before the member that names
    // them, and worktrees are switched on before the conversation is made, since the wait below
    // looks for a worktree carrying the conversation's id.
    void start() {
        const QString node = nodeProgram();
        ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
        ASSERT_TRUE(QFile::exists("/usr/bin/git")) << "Git is in scripts/packages.txt";
        real = std::make_unique<RealCore>(node);
        CoreClient &client = *real->client;
        const QString folder = repositories.filePath("site");
        // A fatal failure inside the helper would return from the helper alone; the wrapper makes
        // start() stop there too.
        ASSERT_NO_FATAL_FAILURE(makeWebsiteRepository(folder));
        project = callObject(client, "project.create", {{"name", "Website"}, {"timezone", "UTC"}});
        memberID =
            saveMember(client, {.projectId = project.value("id").toString(), .repositoryPath = folder});
        ASSERT_FALSE(memberID.isEmpty());
        await(client.call("team.worktrees.configure",
                          QJsonObject{{"memberId", memberID}, {"enabled", true}, {"expectedRevision", 1}}));
        conversationID = callObject(client, "team.new", {{"memberId", memberID}}).value("id").toString();
        // The path is taken only from the entry that is both this conversation's and "ready", so
        // an empty `checkout` means not yet and doubles as the loop's end condition.
        ASSERT_TRUE(spinUntil(
            [&] {
                const QJsonObject listed = callObject(client, "team.storage.list", {});
                for (const QJsonValue &worktree : listed.value("worktrees").toArray()) {
                    if (worktree["id"].toString() == conversationID &&
                        worktree["state"].toString() == "ready")
                        checkout = worktree["path"].toString();
                }
                return !checkout.isEmpty();
            },
            20s));
        team = std::make_unique<TeamModel>(real->client);
        // With no refresh delay the waits in the tests are spent on the core's answers and not on
        // the model's own pause.
        team->setRefreshDelay(std::chrono::milliseconds(0));
    }

    // Passes the revision read when the project was created, so a test must not change the project
    // before calling this. The confirmation repeats the name given in start(); the two have to be
    // changed together.
    void deleteProject() {
        CoreClient &client = *real->client;
        await(client.call("project.deletion", QJsonObject{{"projectId", project.value("id")}}));
        await(client.call("project.remove", QJsonObject{{"id", project.value("id")},
                                                        {"expectedRevision", project.value("revision")},
                                                        {"confirmation", "Website"},
                                                        {"draftEntryIds", QJsonArray{}}}));
    }

    // The sheet as the storage window opens it, once its first load and measurement are over.
    std::unique_ptr<TeamWorkspaceSheet> openSheet() {
        auto sheet =
            std::make_unique<TeamWorkspaceSheet>(*team, TeamWorkspaceTarget{memberID, conversationID});
        sheet->show();
        // Both conditions are needed: a sheet that has not begun to load could also report that it
        // is not loading, while a row shows that an answer arrived. It is EXPECT because ASSERT
        // cannot be used in a function that returns a value, which is why callers check row()
        // again.
        EXPECT_TRUE(spinUntil([&] { return sheet->row() && !sheet->loading(); }, 20s))
            << "the sheet's first load never ended";
        return sheet;
    }

    // Returns at once if nothing is loading, so it proves an operation finished only when that
    // operation is known to have begun.
    [[nodiscard]] static bool settled(TeamWorkspaceSheet &sheet) {
        return spinUntil([&] { return !sheet.loading(); }, 30s);
    }

    static std::string sizeShown(TeamWorkspaceSheet &sheet) {
        return sheet.findChild<QLabel *>("size")->text().toStdString();
    }

    // The model shares the core's client, so it goes before the client is stopped. `real` is still
    // null when start() gave up before creating the core.
    void TearDown() override {
        team.reset();
        if (real)
            real->client->stop();
    }

    // Declared first and therefore destroyed last: the repository's folder is still there while
    // the core and the model are taken down.
    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<TeamModel> team;
    // The project as answered at its creation; deleteProject() takes the id and revision from
    // here.
    QJsonObject project;
    QString memberID;
    QString conversationID;
    // Where the conversation's worktree lies on disk; empty until start() has seen it ready.
    QString checkout;
};

TEST_F(WorktreeSheetCoreTest, TheChangesOfADeletedProjectsWorktreeAreTheCoresStatus) {
    start();
    // The one file written and not committed, which the headline "1 uncommitted file" further down
    // counts. It has to be in place before the sheet asks for the status.
    writeTestFile(checkout + "/README.md", "# Website, edited\n");
    deleteProject();
    std::unique_ptr<TeamWorkspaceSheet> sheet = openSheet();
    ASSERT_TRUE(sheet->row());

    auto *changes = sheet->findChild<QPushButton *>("gitDetails");
    ASSERT_TRUE(changes && changes->isEnabled());
    changes->click();
    WorkspaceGitSheet *git = nullptr;
    // The changes sheet is looked up anew on each pass, as it may not exist straight after the
    // click, and it counts only once it is visible and holds a status.
    ASSERT_TRUE(spinUntil(
        [&] {
            git = sheet->findChild<WorkspaceGitSheet *>();
            return git && git->isVisible() && git->status();
        },
        20s))
        << "the sheet shows no status: " << (git && git->error() ? git->error()->toStdString() : "");
    // The streamed text is evaluated only when the check fails, so an absent error is not
    // dereferenced on success.
    EXPECT_FALSE(git->error()) << git->error()->toStdString();
    EXPECT_EQ(git->findChild<QLabel *>("headline")->text().toStdString(), "1 uncommitted file");
    EXPECT_TRUE(git->findChild<QPlainTextEdit *>("files")->toPlainText().contains("README.md"));

    // Setting a target answers with the check made against it.
    git->setTarget("main");
    QCoro::Task<void> setting = git->request(true, false);
    await(std::move(setting));
    ASSERT_FALSE(git->error()) << git->error()->toStdString();
    EXPECT_EQ(git->status()->target, "main");
}

// A folder deleted outside the app, for a live member and for a deleted project's worktree alike.
class MissingFolderSheetTest : public WorktreeSheetCoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingFolderSheetTest, MarkAsRemovedIsOfferedOnceAndTheSheetShowsNoOldSize) {
    start();
    if (GetParam())
        deleteProject();
    std::unique_ptr<TeamWorkspaceSheet> sheet = openSheet();
    ASSERT_TRUE(sheet->row());
    // Without a size at the start, "Not measured" after the deletion would prove nothing: it could
    // mean that no size was ever taken.
    ASSERT_TRUE(sheet->row()->checkoutBytes) << "measured as the sheet opened";
    EXPECT_NE(sizeShown(*sheet), "Not measured");

    // Deleted directly on disk, without telling the core, so the sheet can learn of it only
    // through the Refresh that follows.
    ASSERT_TRUE(QDir(checkout).removeRecursively());
    buttonTitled(*sheet, "Refresh")->click();
    ASSERT_TRUE(settled(*sheet));
    ASSERT_EQ(sheet->actionTitle().toStdString(), "Mark as removed…");
    EXPECT_EQ(sizeShown(*sheet), "Not measured") << "the size of a folder that is gone";
    EXPECT_FALSE(buttonTitled(*sheet, "Show folder")->isEnabled());
    EXPECT_FALSE(sheet->findChild<QPushButton *>("gitDetails")->isEnabled());

    sheet->findChild<QPushButton *>("action")->click();
    QMessageBox *confirm = nullptr;
    // The assignment inside the condition is intended: the wait ends as soon as the lookup gives a
    // box, and `confirm` then points to it.
    ASSERT_TRUE(spinUntil([&] { return (confirm = sheet->findChild<QMessageBox *>("confirmMissing")); }));
    buttonTitled(*confirm, "Mark as removed")->click();
    // Waits for the marking to begin, since settled() would otherwise return before it had. A
    // marking that starts and ends between two looks is never seen loading, so a row already
    // removed counts as well.
    ASSERT_TRUE(spinUntil([&] { return sheet->loading(); }) || sheet->row()->removed);
    ASSERT_TRUE(settled(*sheet));
    ASSERT_FALSE(sheet->error()) << sheet->error()->toStdString();
    EXPECT_TRUE(sheet->row()->removed);
    EXPECT_NE(sheet->actionTitle().toStdString(), "Mark as removed…") << "it is marked already";
    EXPECT_EQ(StorageListModel::usedText(*sheet->row()).toStdString(), "Worktree marked removed");
}

// Runs the test twice: false gives the suffix "live_member", true gives "deleted_project" and
// deletes the project before the sheet opens.
INSTANTIATE_TEST_SUITE_P(LiveAndDeletedProject, MissingFolderSheetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "deleted_project" : "live_member");
                         });

TEST_F(WorktreeSheetCoreTest, AFreedCheckoutShowsTheSizeItHad) {
    start();
    std::unique_ptr<TeamWorkspaceSheet> sheet = openSheet();
    ASSERT_TRUE(sheet->row());
    ASSERT_TRUE(sheet->row()->checkoutBytes);
    // Kept as text, because the label must read exactly the same after the folder is gone.
    const std::string measured = sizeShown(*sheet);
    ASSERT_EQ(sheet->actionTitle().toStdString(), "Free up space");
    sheet->findChild<QPushButton *>("action")->click();
    // A removed row alone is not enough: the title and size are read next, and the sheet may still
    // be loading when the row changes.
    ASSERT_TRUE(spinUntil([&] { return sheet->row()->removed && !sheet->loading(); }, 30s));
    ASSERT_FALSE(sheet->error()) << sheet->error()->toStdString();
    EXPECT_EQ(sheet->actionTitle().toStdString(), "Restore worktree");
    EXPECT_EQ(sizeShown(*sheet), measured);
    EXPECT_EQ(StorageListModel::usedText(*sheet->row()).toStdString(), "Worktree space freed");
}

TEST_F(WorktreeSheetCoreTest, StorageSaysWhatTheLastOperationDidAndKeepsThePersonsFilter) {
    start();
    Defaults &defaults = real->defaults;
    {
        // This view is destroyed at the end of the block, so the second one can know the filter
        // only from `defaults`.
        StorageView storage(*team, true);
        storage.rememberFilter(defaults);
        EXPECT_TRUE(storage.model().onlyInactive()) << "on until the person says otherwise";
        auto *inactive = storage.findChild<QCheckBox *>("inactive");
        ASSERT_TRUE(inactive);
        // The click turns the box from on to off, as a person would, so the choice goes through
        // the view and not straight to the model.
        inactive->click();
        EXPECT_FALSE(storage.model().onlyInactive());
    }
    StorageView storage(*team, true);
    storage.rememberFilter(defaults);
    EXPECT_FALSE(storage.model().onlyInactive()) << "Storage opens as the person left it";
    storage.model().setOnlyInactive(false); // the new worktree is listed whatever the filter above did
    storage.show();
    ASSERT_TRUE(
        spinUntil([&] { return storage.model().snapshot() && !storage.model().rows().isEmpty(); }, 20s));

    // Sent straight to the core, behind the storage model, which is why the model is refreshed by
    // hand before its rows are used.
    await(real->client->call("team.workspace.archive",
                             QJsonObject{{"memberId", memberID}, {"conversationId", conversationID}}));
    storage.model().setShowFreed(true);
    await(storage.model().refresh(false));
    // Guards first() below, which must not be called on an empty list.
    ASSERT_EQ(storage.model().rows().size(), 1);
    await(storage.model().restore(storage.model().rows().first()));
    auto *result = storage.findChild<QLabel *>("storage.result");
    ASSERT_TRUE(result);
    // A child of a window that was never shown is not visible, so this check depends on the show()
    // above.
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->text().toStdString(), "Worktree restored.");

    // Nothing is awaited between the click and the checks, so the old result has to be cleared
    // within the click itself, not when the reload ends.
    buttonTitled(storage, "Refresh")->click();
    EXPECT_FALSE(result->isVisible()) << result->text().toStdString();
    EXPECT_FALSE(storage.model().result());
    // Nor does a later operation inherit it.
    await(storage.model().restore(storage.model().rows().first()));
    // The worktree was restored a moment ago, so a second restore must fail, and the failure must
    // not bring back "Worktree restored."
    ASSERT_TRUE(storage.model().error()) << "the worktree is in place already";
    EXPECT_FALSE(storage.model().result());
}

} // namespace

// The storage list behind an open worktree sheet keeps its rows while the sheet frees up space and
// restores: each step the sheet takes shows in the list at once, never a blank list until it closes.
TEST_F(WorktreeSheetCoreTest, StorageListBehindTheSheetFollowsItsFreeUpSpaceAndRestore) {
    start();
    // Not shown: no periodic reload hides what the sheet's own steps leave behind.
    StorageView storage(*team, false);
    storage.model().setShowFreed(true);
    await(storage.model().refresh(true));
    // Exactly one row, so that index 0 is this conversation's worktree wherever it is read below.
    ASSERT_EQ(storage.listModel().rowCount(), 1);
    storage.review(storage.listModel().worktree(0));
    auto *sheet = qobject_cast<TeamWorkspaceSheet *>(storage.workspaceSheet());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(spinUntil([&] { return sheet->row() && !sheet->loading(); }, 20s));
    // The button itself is kept, and its text is read again at the end to see that the count is
    // back at 1.
    auto *cleanEligible = buttonTitled(storage, "Clean eligible worktrees (1)");
    ASSERT_TRUE(cleanEligible) << "the one worktree is eligible before the sheet acts";

    // The row count is tested first, so row 0 is not read from an empty list.
    const auto listShows = [&](bool removed) {
        return spinUntil(
            [&] {
                return storage.listModel().rowCount() == 1 &&
                       storage.listModel().worktree(0).removed == removed;
            },
            20s);
    };
    ASSERT_EQ(sheet->actionTitle().toStdString(), "Free up space");
    sheet->findChild<QPushButton *>("action")->click();
    ASSERT_TRUE(spinUntil([&] { return sheet->row()->removed && !sheet->loading(); }, 30s));
    EXPECT_TRUE(listShows(true)) << "Storage behind the sheet, after Free up space, lists "
                                 << storage.listModel().rowCount() << " rows, the first not shown freed";

    ASSERT_EQ(sheet->actionTitle().toStdString(), "Restore worktree");
    sheet->findChild<QPushButton *>("action")->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->row()->removed && !sheet->loading(); }, 30s));
    ASSERT_FALSE(sheet->error()) << sheet->error()->toStdString();
    EXPECT_TRUE(listShows(false)) << "Storage behind the sheet, after Restore worktree, lists "
                                  << storage.listModel().rowCount() << " rows, not the restored worktree";
    EXPECT_EQ(cleanEligible->text().toStdString(), "Clean eligible worktrees (1)")
        << "Storage behind the sheet, after Restore worktree";
    // Shows that the list followed the sheet while it was open, and was not merely reloaded by its
    // closing.
    ASSERT_TRUE(storage.workspaceSheet()) << "the sheet is still open";
    sheet->reject();
}
