// The workspace, Git changes and Git set-up sheets and the storage window over a scripted core: the
// workspace sheet's load pipeline and its one action, the Git requests, set-up's states and its worktree
// switch, and the window that stays open while it works.
#include "accessible_events.h"
#include "fake_core_fixture.h"
#include "storage_json.h"
#include "test_support.h"

#include "storage/git_setup_sheet.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace kelm {
namespace {

using namespace kelm::test;

// Runs the workspace, Git changes and Git set-up sheets and the storage window against a FakeCore,
// then checks the requests sent, the text shown and whether the window stays open. The builders
// and the fixture supply one member, m1, and one stored worktree, c1; tests replace a scripted
// reply between steps to change what the next request gets. Most steps await a task to its end,
// while those that look at a window in the middle of its work hold the reply and release it later.
// Tests of Git set-up load the members first, since the sheet is built from a TeamMember.
QJsonObject gitSheetMemberJson(qint64 revision = 1) {
    return {{"id", "m1"},
            {"projectId", "p1"},
            {"credentialId", "k1"},
            {"name", "Ada"},
            {"instructions", ""},
            {"repositoryPath", "/src/m1"},
            {"model", ""},
            {"createdAt", "2025-01-01T00:00:00Z"},
            {"updatedAt", "2025-01-01T00:00:00Z"},
            {"networkAccess", false},
            {"revoked", false},
            {"revision", revision},
            {"capabilities", QJsonArray{"project.read"}},
            {"status", "ready"}};
}

// A reply for team.workspace.inspect about a checkout that is neither removed nor removable. With
// canMarkRemoved true the workspace sheet offers "Mark as removed…" in place of "Free up space".
QJsonObject inspectionJson(bool canMarkRemoved) {
    return {{"path", "/data/worktrees/c1"},
            {"sourcePath", "/src"},
            {"removed", false},
            {"sizeComplete", false},
            {"removable", false},
            {"canMarkRemoved", canMarkRemoved},
            {"tracked", 0},
            {"untracked", 0},
            {"ignored", 0},
            {"blockers", QJsonArray{}}};
}

// Gives a test a core that already answers the sheets' requests, so it scripts just the replies it
// cares about. The Git set-up requests team.worktrees.inspect and team.worktrees.initialize have
// no reply here; tests that use them set their own.
class StorageSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core->reply("team.list",
                    FakeReply::ok(storageBytes({{"members", QJsonArray{gitSheetMemberJson()}}})));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        for (const char *method : {"team.storage.preview", "team.storage.keep", "team.workspace.archive",
                                   "team.workspace.restore", "team.workspace.markRemoved",
                                   "team.workspace.git", "team.worktrees.configure", "team.storage.cancel"})
            core->reply(method, FakeReply::ok("{}"));
        list({storedWorktreeJson("c1")});
    }

    // Replaces the scripted list reply and nothing more: a model that has already loaded shows the
    // new rows after its next refresh.
    void list(const QJsonArray &worktrees) {
        core->reply("team.storage.list", FakeReply::ok(storageBytes(storageListJson(worktrees))));
    }

    // Declared before the team model, which is built from it. Assigning a new core to this pointer
    // later does not move that model to the new one.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
};

TEST_F(StorageSheetsTest, WorkspaceSheetLoadsMeasuresAndFallsBackToAnInspection) {
    // The counts are exact numbers of requests for one refresh. They show how far the load went:
    // no preview without a live entry, and an inspection just when the preview failed.
    struct Case {
        const char *name;
        QJsonArray worktrees;
        std::optional<QString> previewFailure;
        std::optional<QByteArray> inspection; // none: the inspection fails
        int previews;
        int inspections;
        std::optional<QString> error;
        QString action;
    };
    const QJsonObject entry = storedWorktreeJson("c1");
    const std::vector<Case> cases{
        {"no entry", {}, std::nullopt, std::nullopt, 0, 0, std::nullopt, "Free up space"},
        {"removed",
         {withField(entry, "removed", true)},
         std::nullopt,
         std::nullopt,
         0,
         0,
         std::nullopt,
         "Free up space"},
        {"restorable wins",
         {withField(withField(entry, "removed", true), "restorable", true)},
         std::nullopt,
         std::nullopt,
         0,
         0,
         std::nullopt,
         "Restore worktree"},
        {"measured", {entry}, std::nullopt, std::nullopt, 1, 0, std::nullopt, "Free up space"},
        {"vanished folder",
         {entry},
         QString("The folder is gone."),
         storageBytes(inspectionJson(true)),
         1,
         1,
         QString("The folder is gone."),
         QString::fromUtf8("Mark as removed…")},
        {"inspection fails too",
         {entry},
         QString("The folder is gone."),
         std::nullopt,
         1,
         1,
         QString("path: required value is missing"),
         "Free up space"},
    };
    for (const Case &c : cases) {
        // A fresh core starts the counts at zero for the case. The fixture's own model still holds
        // the first core, so a local model is built on the new one.
        core = std::make_shared<FakeCore>();
        TeamModel model{core};
        core->reply("team.storage.list", FakeReply::ok(storageBytes(storageListJson(c.worktrees))));
        core->reply("team.storage.preview",
                    c.previewFailure ? FakeReply::failure(*c.previewFailure) : FakeReply::ok("{}"));
        // Without a given inspection the core answers "{}", a successful reply that lacks the
        // required path. Reading it fails, which is how the last case gets "path: required value
        // is missing" in place of the preview's error.
        core->reply("team.workspace.inspect", FakeReply::ok(c.inspection.value_or("{}")));
        TeamWorkspaceSheet sheet(model, TeamWorkspaceTarget{"m1", "c1"});
        await(sheet.refresh());
        EXPECT_EQ(core->count("team.storage.preview"), c.previews) << c.name;
        EXPECT_EQ(core->count("team.workspace.inspect"), c.inspections) << c.name;
        // Presence is compared first, so a case that expects no error fails if one appears; the
        // text is matched just where one is expected.
        EXPECT_EQ(sheet.error().has_value(), c.error.has_value()) << c.name;
        if (c.error) {
            EXPECT_TRUE(sheet.error().value_or("").contains(*c.error))
                << c.name << ": " << sheet.error().value_or("").toStdString();
        }
        EXPECT_EQ(sheet.actionTitle(), c.action) << c.name;
        EXPECT_FALSE(sheet.loading()) << c.name;
        if (c.previews == 1 && !c.previewFailure) {
            // One list finds the entry and a second picks up what the measuring changed, hence 2.
            EXPECT_EQ(core->count("team.storage.list"), 2) << "listed again after measuring";
        }
    }
}

TEST_F(StorageSheetsTest, MarkAsRemovedStaysOnceSeenAndActionsReloadOnlyAfterSuccess) {
    // The failed preview leads the first refresh to the inspection, whose canMarkRemoved brings up
    // the choice.
    core->reply("team.storage.preview", FakeReply::failure("The folder is gone."));
    core->reply("team.workspace.inspect", FakeReply::ok(storageBytes(inspectionJson(true))));
    TeamWorkspaceSheet sheet(team, TeamWorkspaceTarget{"m1", "c1"});
    await(sheet.refresh());
    // The preview now succeeds, so the second refresh clears the error and gives no new reason for
    // the choice; it has to be remembered from the first.
    core->reply("team.storage.preview", FakeReply::ok("{}"));
    await(sheet.refresh());
    EXPECT_FALSE(sheet.error());
    EXPECT_EQ(sheet.actionTitle(), QString::fromUtf8("Mark as removed…"))
        << "a later refresh keeps the choice";

    // The caller passes just the path; the sheet adds the member and conversation from its target,
    // as the next check shows. row() must be set, so this relies on the refreshes above.
    await(sheet.run("team.workspace.markRemoved", {{"confirmedPath", sheet.row()->path}}));
    EXPECT_EQ(
        core->paramsOf("team.workspace.markRemoved").last(),
        (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}, {"confirmedPath", "/data/worktrees/c1"}}));

    const int lists = core->count("team.storage.list");
    // The core reports success but the body cannot be read, so the failure comes from reading the
    // reply and not from the core.
    core->reply("team.workspace.archive", FakeReply::ok("not json"));
    await(sheet.run("team.workspace.archive"));
    EXPECT_TRUE(sheet.error());
    EXPECT_EQ(core->count("team.storage.list"), lists) << "nothing is reloaded after a failure";
}

// The sheet is as tall as what it shows at every step: every wrapped line of the folder's path is drawn,
// and no blank band is left by a step that needed more room.
TEST_F(StorageSheetsTest, WorkspaceSheetFitsItsContentAtEveryStep) {
    const QString path = "/home/owner/.local/share/corvanta-kelm/worktrees/1b87cddc-5d3e-4c41-9d2f-"
                         "0a6f2b7c9e11/with a folder name long enough to need a second line";
    // The long path forces a wrapped label, and the size and the excluded folders give the sheet
    // more content to fit.
    QJsonObject entry = withField(storedWorktreeJson("c1"), "path", path);
    entry = withField(entry, "checkoutBytes", 137);
    entry = withField(entry, "excluded", QJsonArray{"node_modules/", ".env", "build/", "dist/", ".cache/"});
    list({entry});
    QWidget window;
    window.resize(1000, 720);
    window.show();
    TeamWorkspaceSheet sheet(team, TeamWorkspaceTarget{"m1", "c1"}, &window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    // No refresh is called here: the sheet loads by itself once shown, so the test waits for a row
    // and the end of loading.
    ASSERT_TRUE(spinUntil([&] { return sheet.row() && !sheet.loading(); }));
    auto *folder = sheet.findChild<QLabel *>("folder");
    ASSERT_TRUE(folder);
    QToolButton *toggle = nullptr;
    // The toggle is found by its text, so a change of wording stops the test at the assertion
    // below.
    for (QToolButton *button : sheet.findChildren<QToolButton *>()) {
        if (button->text() == "Folders and files to remove")
            toggle = button;
    }
    ASSERT_TRUE(toggle);

    // Compares the sheet's height with what its layout needs at the present width, allowing one
    // pixel of difference. A sheet that is too short would cut content, and one that is too tall
    // would leave a blank band.
    const auto fits = [&](const char *step) {
        // Pending layout and resize events must run first, or the old height would be measured.
        QApplication::processEvents();
        const int needed = sheet.layout()->totalHeightForWidth(sheet.width());
        EXPECT_EQ(sheet.width(), 630) << step;
        EXPECT_LE(std::abs(sheet.height() - needed), 1)
            << step << ": " << sheet.height() << " for " << needed;
        // A step may hide the path, and a hidden label's size says nothing.
        if (folder->isVisible()) {
            EXPECT_GE(folder->height(), folder->heightForWidth(folder->width()))
                << step << ": the path is cut";
            // Makes sure the path really needs more than one line; on a single line the check
            // above would prove nothing.
            EXPECT_GT(folder->heightForWidth(folder->width()), folder->fontMetrics().height()) << step;
        }
    };
    fits("measured");
    toggle->click();
    fits("files to remove shown");
    toggle->click();
    fits("files to remove hidden");
    // Opened again so that the sheet is at its tallest when the worktree is freed, and the last
    // step has to shrink it.
    toggle->click();
    // Scripted before the action runs, because the sheet reloads the list after a success and
    // takes its new title from this entry.
    list({withField(withField(withField(entry, "removed", true), "restorable", true), "recoveryBytes", 90)});
    await(sheet.run("team.workspace.archive"));
    ASSERT_EQ(sheet.actionTitle(), "Restore worktree");
    fits("freed");
}

TEST_F(StorageSheetsTest, GitSheetSendsTargetsAsTypedAndReadsItsHeadline) {
    WorkspaceGitSheet sheet(team, "m1", "c1");
    sheet.setTarget("  ");
    // Three requests that differ in their flags: the first sends the typed target, the second
    // clears it and the third leaves it alone.
    await(sheet.request(true, false));
    await(sheet.request(false, true));
    await(sheet.request(false, false));
    const QList<QJsonObject> sent = core->paramsOf("team.workspace.git");
    ASSERT_EQ(sent.size(), 3);
    // The two spaces arrive untrimmed.
    EXPECT_EQ(sent[0].value("target"), QJsonValue("  "));
    // isNull is false for a key that is absent, so this proves the target was sent as an explicit
    // null, in contrast to the third request, which has no such key.
    EXPECT_TRUE(sent[1].value("target").isNull());
    EXPECT_FALSE(sent[2].contains("target"));
    EXPECT_FALSE(sheet.status()) << "no state loaded: no status";

    core->reply("team.workspace.git", FakeReply::failure("Git does not know \"x\"."));
    await(sheet.request(false, false));
    EXPECT_EQ(sheet.error(), "Git does not know \"x\".");

    // Uncommitted files take the headline ahead of commits: with 2 files and 5 commits it reads "2
    // uncommitted files" and the commits move to the sentence. With 0 files and 3 commits the
    // commits become the headline. Without a target both texts speak of a comparison branch
    // instead of naming one.
    struct Case {
        QString status;
        qint64 changed;
        std::optional<qint64> commits;
        std::optional<QString> target;
        QString headline;
        QString sentence;
    } cases[] = {
        {"checking", 0, 0, std::nullopt, QString::fromUtf8("Checking…"), ""},
        {"checked", 0, 0, std::nullopt, "No uncommitted files or branch commits found", ""},
        {"checked", 2, 5, QString("main"), "2 uncommitted files",
         "5 commits are outside main. This compares local Git references; it does not indicate whether "
         "delivered work needs review."},
        {"checked", 0, 3, std::nullopt, "3 commits outside comparison branch",
         "3 commits are outside the comparison branch. This compares local Git references; it does not "
         "indicate whether delivered work needs review."},
    };
    // Both texts are static functions of the status alone, so no sheet or request is needed.
    for (const Case &c : cases) {
        WorkspaceGitStatus status;
        status.status = c.status;
        status.changedFiles = c.changed;
        status.branchCommits = c.commits;
        status.target = c.target;
        EXPECT_EQ(WorkspaceGitSheet::headline(status), c.headline);
        EXPECT_EQ(WorkspaceGitSheet::commitsSentence(status), c.sentence);
    }
}

TEST_F(StorageSheetsTest, GitSetupKeepsItsStateOnABadReplyAndStaysOpenWhenTheFolderIsNoLongerReady) {
    await(team.refreshMembers());
    // A copy at revision 1, taken before the model reloads the same member at revision 3. The gap
    // between the two shows below which revision a request carries.
    TeamMember built = team.members().first();
    core->reply("team.list", FakeReply::ok(storageBytes({{"members", QJsonArray{gitSheetMemberJson(3)}}})));
    await(team.refreshMembers());

    GitSetupSheet sheet(team, built);
    core->reply("team.worktrees.inspect",
                FakeReply::ok(R"({"status":"missing","path":"/src/m1","detail":"No repository here."})"));
    // run(false) inspects the folder and run(true) initialises it; the first gives the sheet a
    // state that the second must not lose.
    await(sheet.run(false));
    ASSERT_TRUE(sheet.setup());
    // This reply says "ready" but has no path, so the sheet must not take over any part of it.
    core->reply("team.worktrees.initialize", FakeReply::ok(R"({"status":"ready","detail":"Ready."})"));
    await(sheet.run(true));
    EXPECT_EQ(sheet.setup()->status, "missing") << "a reply missing a key keeps the last state";
    EXPECT_TRUE(sheet.error().value_or("").contains("path: required value is missing"));
    EXPECT_EQ(core->paramsOf("team.worktrees.initialize").last(),
              (QJsonObject{{"memberId", "m1"}, {"expectedRevision", 1}, {"confirmedPath", "/src/m1"}}))
        << "the revision the sheet was built with";

    // Turning worktrees on finds the folder no longer ready: the sheet checks again and stays open.
    sheet.show();
    core->reply("team.worktrees.inspect",
                FakeReply::ok(R"({"status":"noCommit","path":"/src/m1","detail":"Commit once."})"));
    // Showing the sheet starts a check of its own. It has to end before the count is taken, or it
    // would be mixed up with the two expected from useWorktrees.
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    const int inspections = core->count("team.worktrees.inspect");
    await(sheet.useWorktrees());
    // Nothing is configured while the folder has no commit, although the request itself would have
    // succeeded.
    EXPECT_EQ(core->count("team.worktrees.configure"), 0);
    EXPECT_TRUE(sheet.isVisible()) << "not closed as if worktrees were on";
    EXPECT_EQ(core->count("team.worktrees.inspect"), inspections + 2)
        << "the switch's check, then the sheet's";
    EXPECT_EQ(sheet.setup()->status, "noCommit");
    EXPECT_FALSE(sheet.error());

    // With the folder ready the same call goes through: it configures and then closes the sheet.
    core->reply("team.worktrees.inspect",
                FakeReply::ok(R"({"status":"ready","path":"/src/m1","detail":"Ready."})"));
    await(sheet.useWorktrees());
    // Unlike the initialise request above, which carried revision 1 from the copy, this one takes
    // the member's current revision from the model.
    EXPECT_EQ(core->paramsOf("team.worktrees.configure").last().value("expectedRevision"), 3)
        << "the Team model's newer member";
    EXPECT_FALSE(sheet.isVisible());
}

// Set up Git is heard as it checks again: the wait as it begins, and the check's result as it comes, the
// same as before or not.
TEST_F(StorageSheetsTest, GitSetupIsHeardCheckingAndWithTheResultOfACheckAgain) {
    await(team.refreshMembers());
    core->reply("team.worktrees.inspect",
                FakeReply::ok(R"({"status":"missing","path":"/src/m1","detail":"No repository here."})"));
    GitSetupSheet sheet(team, team.members().first());
    sheet.show();
    sheet.activateWindow();
    // Key presses and focus need an active window, so the test goes no further without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // The check that starts with the sheet must be over before listening begins, so that its
    // announcement is not taken for a later one.
    ASSERT_TRUE(spinUntil([&] { return sheet.setup() && !sheet.busy(); }));
    auto *again = sheet.findChild<QPushButton *>("checkAgain");
    ASSERT_TRUE(again);
    again->setFocus(Qt::TabFocusReason);
    AccessibleEventLog heard;
    // Returns what was announced since the last call and clears the log, so a call answers for one
    // step. A reading such as alert "Ready." is cut to Ready. by taking what lies between the
    // first and last quotation marks; marks inside the sentence survive.
    const auto alerts = [&] {
        QStringList read;
        for (const AccessibleEventLog::Seen &seen : heard.alerts())
            read.append(seen.reading.section(QLatin1Char('"'), 1, -2));
        heard.clear();
        return read;
    };
    // Holding the reply keeps the sheet waiting, so the wait can be heard by itself before any
    // result arrives.
    core->hold("team.worktrees.inspect");
    QTest::keyClick(again, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; })) << "Check again sent no check";
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("Checking the folder\u2026")});
    // Holding is switched off for later requests, while the one already held still needs its own
    // release.
    core->hold("team.worktrees.inspect", false);
    ASSERT_TRUE(core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    // Looks at the log directly, because the helper above would clear it on the first try.
    EXPECT_TRUE(spinUntil([&] { return !heard.alerts().isEmpty(); })) << "the check's result was not heard";
    // The sentence equals the first check's result, which shows that an unchanged result is
    // announced too.
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("No repository here.")});
}

// A folder that is not a repository yet: the core's sentence about it reads whole, however long, and so
// does the note under it.
TEST_F(StorageSheetsTest, GitSetupShowsTheWholeExplanationOfAFolderWithoutARepository) {
    await(team.refreshMembers());
    // Repeated four times so that the label must wrap over several lines.
    const QString detail =
        QString("The folder /home/owner/Projects/customer-portal-with-a-long-name is not a Git repository, "
                "so conversations cannot get worktrees of their own until it has one. ")
            .repeated(4);
    core->reply(
        "team.worktrees.inspect",
        FakeReply::ok(storageBytes({{"status", "missing"}, {"path", "/src/m1"}, {"detail", detail}})));
    GitSetupSheet sheet(team, team.members().first());
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return sheet.setup() && !sheet.busy(); }));
    // Lets the layout settle after the reply changed the text, before any label is measured.
    QApplication::processEvents();
    int checked = 0;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        // Labels that are hidden, empty or set not to wrap have no lines to lose, so they are left
        // out.
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().left(40).toStdString());
        ++checked;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "its lines are cut";
        // A label can have its full height and still reach past the sheet's edge, so its rectangle
        // is moved into the sheet's coordinates and checked there as well.
        const QRect inSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        EXPECT_TRUE(sheet.rect().contains(inSheet));
    }
    // Without a minimum the loop would pass when it found no label at all.
    EXPECT_GE(checked, 2) << "the detail and the note under it";
}

TEST_F(StorageSheetsTest, StorageWindowStaysOpenWhileBusyAndUpdatesRowsInPlace) {
    StorageView view(team, false);
    // Watches the model's signals and indexes through the whole test and aborts on an inconsistent
    // one, so the refresh below has to announce its row changes properly.
    QAbstractItemModelTester tester(&view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    await(view.model().refresh(true));
    EXPECT_EQ(view.listModel().rowCount(), 1);
    // Freed by Kelm (its recovery data restores it), and a folder deleted elsewhere then marked removed.
    list({storedWorktreeJson("c0"), storedWorktreeJson("c1"),
          withField(withField(storedWorktreeJson("c2"), "removed", true), "restorable", true),
          withField(storedWorktreeJson("c3"), "removed", true)});
    // c2 and c3 are removed, so they count among the 4 rows because freed rows are shown. c0 comes
    // ahead of c1, which makes the refresh insert before a row that is already there.
    view.model().setShowFreed(true);
    await(view.model().refresh(false));
    EXPECT_EQ(view.listModel().rowCount(), 4);
    EXPECT_EQ(StorageListModel::sizeText(view.listModel().worktree(2)), "Checkout removed");
    // Both rows are removed; whether one can be restored decides between "freed" and "marked
    // removed".
    EXPECT_EQ(StorageListModel::usedText(view.listModel().worktree(2)), "Worktree space freed");
    EXPECT_EQ(StorageListModel::usedText(view.listModel().worktree(3)), "Worktree marked removed");

    view.show();
    // The held reply keeps the model busy for as long as the test needs.
    core->hold("team.storage.keep");
    // The task is kept and not awaited yet, since it cannot finish before the reply is released
    // below.
    QCoro::Task<void> keeping = view.model().keep(view.listModel().worktree(0), true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // Escape reaches a dialog as reject, so calling it directly stands for the key.
    view.reject();
    EXPECT_TRUE(view.isVisible()) << "Escape does nothing while busy";
    auto *cancel = view.findChild<QPushButton *>("cancel");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isVisible() && cancel->isEnabled());
    cancel->click();
    EXPECT_TRUE(spinUntil([&] { return core->count("team.storage.cancel") == 1; }));
    // Asking to cancel does not answer the held request, so its reply is released before the task
    // is awaited.
    core->releaseNext();
    await(std::move(keeping));
    // The same call closes the window now that the work is over.
    view.reject();
    EXPECT_FALSE(view.isVisible());
}

} // namespace
} // namespace kelm
