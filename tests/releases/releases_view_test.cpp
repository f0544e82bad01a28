// The releases screen, the editor and the tracking switch over a scripted core, and the shared details and
// task links over a core whose replies come newest first.
#include "app_model_fixture.h"
#include "collections/entry_inspector.h"
#include "quiet_core.h"
#include "release_fixture.h"

#include "releases/release_editor.h"
#include "releases/release_list_model.h"
#include "releases/releases_view.h"
#include "state/project_management.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "ui/widgets/release_details.h"
#include "ui/widgets/release_tracking_toggle.h"
#include "ui/widgets/switch_button.h"
#include "ui/widgets/task_release_links.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <cmath>

using namespace std::chrono_literals;

namespace kelm {
namespace {

using namespace test;

// Drives the release widgets and their list model with scripted replies, and checks what they
// show, send and keep. Tests that need a running app fill this fixture's `project` and `snapshot`
// first and then call start(), which serves them; replies are scripted per method and can be held
// back to look at the state in between. The details and task link tests use a ReverseCore instead,
// releasing waiting calls newest first so that an outdated reply arrives last. Most checks follow
// one pattern: trigger a call, spin until its effect shows, then compare.
struct ReleasesFixture : AppModelFixture {
    ProjectJson project{QStringLiteral("Website")};
    SnapshotJson snapshot = project.snapshot();

    ReleasesFixture() {}

    // Returns once the app has started, which takes one `system.snapshot` call. Tests that count
    // snapshots build on that: 1 means no refresh since the start, 2 means one refresh.
    AppModel &start() {
        serve(snapshot);
        // No periodic refresh: the tests count the refreshes a save or a switch asks for.
        AppModelSettings settings = fastSettings(*defaults);
        settings.periodicRefresh = std::chrono::hours(1);
        AppModel &app = make(settings);
        await(app.start());
        return app;
    }
    // Titles count from 1 and positions from 0, so a count of 25 gives "Task 1" to "Task 25". A
    // second call starts again at "Task 1". Passing false for `isTask` adds plain ideas instead.
    void addTasks(int count, bool isTask = true) {
        for (int i = 0; i < count; ++i) {
            QJsonObject entry =
                entryJson(newID(), project.collections.first(), QStringLiteral("Task %1").arg(i + 1), i);
            entry.insert("isTask", isTask);
            snapshot.entries.append(entry);
        }
    }
};

// Keeps the order of the builds, so comparing the result checks their order as well as which ones
// are there.
QStringList ids(const QList<ReleaseBuild> &builds) {
    QStringList result;
    for (const ReleaseBuild &build : builds)
        result.append(build.id);
    return result;
}

TEST(ReleasesView, OnlyTheNewestLoadAppliesAndEndsLoading) {
    ReleasesFixture f;
    AppModel &app = f.start();
    int calls = 0;
    // The first load answers late with the list as it was; the second, started after a save, at once.
    f.core->on("release.list", [&](const QJsonObject &) {
        ++calls;
        if (calls == 1)
            return FakeReply{listReply({buildJson("A", "1.0")}), std::nullopt, 300ms};
        return FakeReply::ok(listReply({buildJson("NEW", "1.1"), buildJson("A", "1.0")}));
    });
    // The constructor starts the first load by itself, so the load() below is already the second
    // call.
    ReleasesView view(app, f.project.id);
    // The tester checks every change the model announces and aborts the run on a breach of the
    // item model rules, such as a row count that does not fit the announced rows.
    QAbstractItemModelTester tester(view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(view.loading());
    view.load();
    // Loading ends with the second reply, while the first is still 300 ms away.
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_EQ(ids(view.builds()), (QStringList{"NEW", "A"}));
    // Both waits are needed: first for the late reply itself, then for the work it posted to the
    // event loop. Without them the checks below would run before a late reply could replace the
    // list.
    ASSERT_TRUE(spinUntil([&] { return allAnswered(*f.core); })) << "the first load's late reply never came";
    ASSERT_TRUE(spinPastPosted()) << "what the late reply handed on never ran";
    EXPECT_EQ(ids(view.builds()), (QStringList{"NEW", "A"})) << "the late reply of the first load is dropped";
    EXPECT_FALSE(view.loading());
    EXPECT_EQ(view.selected(), QString("NEW")) << "the first applied load selects its first build";
}

TEST(ReleasesView, AnUndecodableListShowsThePathAndKeepsTheBuilds) {
    ReleasesFixture f;
    AppModel &app = f.start();
    f.core->reply("release.list", FakeReply::ok(listReply({buildJson("A", "1.0"), buildJson("B", "0.9")})));
    ReleasesView view(app, f.project.id);
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    // Build A is complete here and only the second record lacks its tasks. One bad record makes
    // the whole reply unusable, so not even A is taken from it. The path in the error counts from
    // zero, hence `builds[1]`.
    f.core->reply("release.list",
                  FakeReply::ok(listReply({buildJson("A", "1.0"), without(buildJson("B", "1"), "tasks")})));
    view.load();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    ASSERT_TRUE(view.error());
    EXPECT_TRUE(view.error()->contains("builds[1].tasks: required value is missing"))
        << view.error()->toStdString();
    EXPECT_EQ(ids(view.builds()), (QStringList{"A", "B"}));
    // The view is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the label would show together with the view.
    EXPECT_TRUE(view.findChild<InlineError *>("releasesError")->isVisibleTo(&view));

    // A failed call takes the same way as an undecodable reply: its message replaces the earlier
    // error, and the builds from the last good load stay.
    f.core->reply("release.list",
                  FakeReply::failure("The local core did not respond. Refresh before retrying."));
    view.load();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_EQ(view.error(), QString("The local core did not respond. Refresh before retrying."));
    EXPECT_EQ(ids(view.builds()), (QStringList{"A", "B"}));
}

TEST(ReleasesView, FiltersGroupsAndKeepsTheSelection) {
    ReleasesFixture f;
    AppModel &app = f.start();
    // C shares version 2.0 with A but comes after B in the reply. Grouping by version pulls it up,
    // so the rows run A, C, B while the versions keep the order in which they first appear.
    f.core->reply("release.list",
                  FakeReply::ok(listReply({buildJson("A", "2.0", {linkJson("E1", "Fix login", "Features")}),
                                           buildJson("B", "1.9", {linkJson("E2", "Crash", "Bugs")}),
                                           buildJson("C", "2.0")})));
    ReleasesView view(app, f.project.id);
    QAbstractItemModelTester tester(view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_EQ(view.versions(), (QStringList{"2.0", "1.9"}));
    EXPECT_EQ(view.listModel()->buildIDs(), (QStringList{"A", "C", "B"}));
    // The choices are sorted by name, not by appearance: the reply names Features before Bugs. C
    // has no task links and so adds no choice.
    EXPECT_EQ(view.collectionChoices(), (QStringList{"Bugs", "Features"}));

    // A belongs to Features, so this filter hides the selected build while B still matches. The
    // note then asks for a selection; it speaks of no matches only when the filters leave nothing
    // at all.
    view.setCollection("Bugs");
    EXPECT_EQ(ids(view.visible()), QStringList{"B"});
    EXPECT_EQ(view.selected(), QString("A")) << "a filtered-out selection stays";
    EXPECT_EQ(view.findChild<QLabel *>("releasesDetailNote")->text(), "Select a build");
    view.setSearch("nothing matches");
    EXPECT_EQ(view.findChild<QLabel *>("releasesDetailNote")->text(), "No matching builds");
    // An empty string switches a filter off, for the search and the collection alike.
    view.setSearch("");
    view.setCollection("");
    EXPECT_EQ(view.listModel()->buildIDs(), (QStringList{"A", "C", "B"}));
    // The search also looks at the titles of linked tasks, whatever their case: "crash" finds
    // build B through its task "Crash".
    view.setSearch("crash");
    EXPECT_EQ(view.listModel()->buildIDs(), QStringList{"B"});
}

TEST(ReleasesView, EmptyProjectOffersTheFirstBuildAndTheNoticeFollowsTracking) {
    ReleasesFixture f;
    // The project record is changed before start(), so the app begins with tracking already off.
    QJsonObject record = f.project.project();
    record.insert("trackReleases", false);
    f.snapshot.projects = QJsonArray{record};
    AppModel &app = f.start();
    f.core->reply("release.list", FakeReply::ok(listReply({})));
    ReleasesView view(app, f.project.id);
    // The checks below use isVisible(), which needs the window itself to be shown.
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_TRUE(view.findChild<QPushButton *>("recordFirstBuild")->isVisible());
    EXPECT_TRUE(view.findChild<QLabel *>("trackingNotice")->isVisible());
    EXPECT_FALSE(view.findChild<SwitchButton *>("trackReleases")->isChecked());
}

TEST(ReleasesView, TheFirstLoadShowsNoBuildAndTheSwitchComesWithALateProjectRecord) {
    ReleasesFixture f;
    AppModel &app = f.start();
    // Taking the project out and putting it back later plays a record that arrives after the
    // screen has opened. The view follows setSnapshot() at once, so the checks need no waiting in
    // between.
    const Snapshot withProject = app.snapshot();
    Snapshot withoutProject = withProject;
    withoutProject.projects.clear();
    app.setSnapshot(withoutProject);
    // The delay keeps the first load running during all the checks up to the last wait.
    f.core->on("release.list", [&](const QJsonObject &) {
        return FakeReply{listReply({buildJson("A", "1.0")}), std::nullopt, 200ms};
    });
    ReleasesView view(app, f.project.id);
    view.show();
    ASSERT_TRUE(view.loading());
    const auto *note = view.findChild<QLabel *>("releasesDetailNote");
    EXPECT_TRUE(note->isVisible()) << "no empty record with its buttons while the first load runs";
    // While the first load runs, the empty list gives the same note as filters that match nothing.
    EXPECT_EQ(note->text(), "No matching builds");
    EXPECT_FALSE(view.findChild<QPushButton *>("editRecord")->isVisible());
    EXPECT_FALSE(view.findChild<SwitchButton *>("trackReleases")) << "no project record yet";

    app.setSnapshot(withProject);
    // The pointer is kept through the next two snapshot changes to show that the same switch is
    // hidden and shown again. A second one would appear in the findChildren() count below.
    auto *toggle = view.findChild<SwitchButton *>("trackReleases");
    ASSERT_TRUE(toggle) << "the record arrived after the screen opened";
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    app.setSnapshot(withoutProject);
    EXPECT_FALSE(toggle->isVisible()) << "shown only while the record exists";
    app.setSnapshot(withProject);
    EXPECT_EQ(view.findChildren<SwitchButton *>("trackReleases").size(), 1) << "one switch, shown again";
    EXPECT_TRUE(toggle->isVisible());

    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    // The first load has selected build A by now, so its details and the edit button take the
    // place of the note.
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(view.findChild<QPushButton *>("editRecord")->isVisible());
}

// A list model that must end as a fresh one would, reporting every step through inserts and removals.
struct ListSignals {
    // Signals and rows are counted apart: one insertion of rows 3 to 5 adds 1 to `inserts` and 3
    // to `insertedRows`. That way a test can tell one block from many single steps.
    int resets = 0;
    int inserts = 0;
    int removes = 0;
    int insertedRows = 0;
    int removedRows = 0;
    // The lambdas hold `this` without a context object, so the counter must neither move nor be
    // gone while the model still changes. Create it after the first show() to keep the initial
    // filling out of the counts.
    explicit ListSignals(ReleaseListModel &model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             ++inserts;
                             insertedRows += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             ++removes;
                             removedRows += last - first + 1;
                         });
    }
};

// Reads the text of every row, version headings included. buildIDs() lists builds alone and would
// miss a wrong or misplaced heading.
QStringList rowTexts(const QAbstractItemModel &model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, 0).data().toString());
    return texts;
}

TEST(ReleaseListModel, FilteringInsertsAndRemovesRowsAndNeverResets) {
    // Versions 2.0, 1.9, 2.0: filtering to the second and third build puts 1.9 first, the reverse order.
    QList<ReleaseBuild> small{decodeBuild(buildJson("A", "2.0", {linkJson("E1", "Fix login", "Features")})),
                              decodeBuild(buildJson("B", "1.9", {linkJson("E2", "Crash", "Bugs")})),
                              decodeBuild(buildJson("C", "2.0", {linkJson("E3", "Crash more", "Bugs")})),
                              decodeBuild(buildJson("A", "2.0"))}; // the core listed one id twice
    // Each case starts from a search without a collection filter and changes to a search, a
    // collection or both.
    const struct {
        const char *name;
        QString fromSearch;
        QString toSearch;
        QString toCollection;
    } cases[] = {
        {"everything to one collection, groups swap", "", "", "Bugs"},
        {"one collection back to everything", "crash", "", ""},
        {"one build out", "", "build", "Features"},
        {"nothing to everything", "nothing matches", "", ""},
        {"everything to nothing", "", "nothing matches", ""},
        {"search to another search", "fix", "crash", ""},
    };
    // One catalog serves all the cases; only the visible part and its grouping change between
    // them.
    const ReleaseCatalog catalog(small);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseListModel model;
        // Attached before the first show(), so the initial filling is checked too.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.show(catalog, catalog.grouped(catalog.visible(c.fromSearch, {})));
        ListSignals heard(model);
        // In the first case the rows go from 2.0 above 1.9 to 1.9 with B above 2.0 with C. The two
        // groups change places, and the model has to get there by taking rows out and putting rows
        // in.
        const auto target = catalog.grouped(catalog.visible(c.toSearch, c.toCollection));
        model.show(catalog, target);
        // A new model filled directly with the target gives the expected rows, so no case has to
        // spell them out.
        ReleaseListModel fresh;
        fresh.show(catalog, target);
        // On a reset an attached view drops its selection and current item, which would happen
        // with every letter typed into the search.
        EXPECT_EQ(heard.resets, 0);
        EXPECT_EQ(rowTexts(model), rowTexts(fresh));
        EXPECT_EQ(model.buildIDs(), fresh.buildIDs());
    }
}

TEST(ReleaseListModel, OneBuildLeavingFiveThousandIsOneRemoval) {
    // Just two records are decoded and then copied 5000 times with new ids and versions. They
    // differ only in the task title, which is what the search below looks for.
    const ReleaseBuild task = decodeBuild(buildJson("B", "1.0", {linkJson("E", "Task", "Features")}));
    const ReleaseBuild odd = decodeBuild(buildJson("B", "1.0", {linkJson("E", "Odd one", "Features")}));
    QList<ReleaseBuild> builds;
    for (int i = 0; i < 5000; ++i) {
        // Build 2500 alone has the task "Odd one", so a search for "task" leaves out exactly this
        // one. It belongs to version 1.1, since 2500 % 7 is 1.
        ReleaseBuild build = i == 2500 ? odd : task;
        build.id = QStringLiteral("B%1").arg(i);
        // Versions alternate so that every group spans the whole list.
        build.version = QStringLiteral("1.%1").arg(i % 7);
        builds.append(build);
    }
    const ReleaseCatalog catalog(builds);
    ReleaseListModel model;
    model.show(catalog, catalog.grouped(catalog.visible({}, {})));
    ListSignals heard(model);
    // Version 1.1 keeps its other builds, so its heading stays and a single row leaves. Taking out
    // and refilling the whole group would also give the right list, but with far more than one row
    // reported.
    model.show(catalog, catalog.grouped(catalog.visible(QStringLiteral("task"), {})));
    EXPECT_EQ(heard.resets, 0);
    EXPECT_EQ(heard.removes, 1);
    EXPECT_EQ(heard.removedRows, 1);
    EXPECT_EQ(heard.inserts, 0);
    // Clearing the search brings the one build back as one inserted row. The counters are not set
    // back in between; they started at zero after the first filling.
    model.show(catalog, catalog.grouped(catalog.visible({}, {})));
    EXPECT_EQ(heard.resets, 0);
    EXPECT_EQ(heard.inserts, 1);
    EXPECT_EQ(heard.insertedRows, 1);
    // 5000 builds and one heading for each of the seven versions, 1.0 to 1.6.
    EXPECT_EQ(model.rowCount(), 5007);
}

TEST(ReleaseEditor, ModesTitlesAndReasonField) {
    ReleasesFixture f;
    AppModel &app = f.start();
    // Revision 0 means a record that was never saved. The title depends on the revision alone,
    // while the reason field needs both a saved record and a status past draft: published at
    // revision 3 has it, a draft at revision 2 or a new published build does not.
    struct Case {
        qint64 revision;
        const char *status;
        const char *title;
        bool reason;
    } cases[] = {{0, "draft", "Record build", false},
                 {0, "published", "Record build", false},
                 {3, "published", "Edit build record", true},
                 {2, "draft", "Edit build record", false}};
    for (const Case &c : cases) {
        ReleaseBuild build = ReleaseBuild::draft(f.project.id);
        build.revision = c.revision;
        build.status = c.status;
        ReleaseEditor editor(app, build);
        EXPECT_EQ(editor.findChild<QLabel *>("releaseEditorTitle")->text(), c.title);
        EXPECT_EQ(editor.findChild<QPlainTextEdit *>("releaseCorrectionField") != nullptr, c.reason)
            << c.revision << c.status;
        EXPECT_EQ(editor.findChild<QLabel *>("releaseBaselineCaption"), nullptr);
    }
    // Several pull request links are edited as one text, with one link on each line.
    ReleaseBuild base = decodeBuild(with(buildJson("B", "1"), "pullRequestUrls", QJsonArray{"u1", "u2"}));
    ReleaseEditor existing(app, base);
    EXPECT_EQ(existing.pullRequests(), "u1\nu2");
    // A draft made from an earlier build shows the baseline caption and starts without that
    // build's pull requests.
    ReleaseEditor baseline(app, base.baselineDraft());
    EXPECT_NE(baseline.findChild<QLabel *>("releaseBaselineCaption"), nullptr);
    EXPECT_TRUE(baseline.pullRequests().isEmpty());
}

TEST(ReleaseEditor, OffersTwentyUnlinkedLiveTasksAndLinksThemAsPlanned) {
    ReleasesFixture f;
    // More than the 20 that are offered at once, so the limit and the moving up of later tasks can
    // both be seen.
    f.addTasks(25);
    f.addTasks(1, false); // an idea is never offered
    QJsonObject trashed = entryJson(newID(), f.project.collections.first(), "Trashed login task");
    trashed.insert("isTask", true);
    trashed.insert("deletedAt", "2024-05-02T09:00:00Z");
    f.snapshot.entries.append(trashed);
    // The second newID() is a collection that the snapshot does not contain. The accent and the
    // capitals in the title serve the search further down.
    QJsonObject orphan = entryJson(newID(), newID(), "Café LOGIN fix");
    orphan.insert("isTask", true);
    f.snapshot.entries.append(orphan);
    AppModel &app = f.start();

    ReleaseEditor editor(app, ReleaseBuild::draft(f.project.id));
    QList<Entry> offered = editor.candidates();
    ASSERT_EQ(offered.size(), 20);
    EXPECT_EQ(offered.first().title, "Task 1");
    EXPECT_EQ(offered.last().title, "Task 20");
    // A linked task leaves the offers, so the 20 places now run from "Task 2" to "Task 21".
    editor.addCandidate(offered.first());
    offered = editor.candidates();
    EXPECT_EQ(offered.first().title, "Task 2");
    EXPECT_EQ(offered.last().title, "Task 21") << "the next task moves up";
    ASSERT_EQ(editor.build().tasks.size(), 1);
    const ReleaseTaskLink &link = editor.build().tasks.first();
    // A new link takes the task's title as its first summary, to be edited from there.
    EXPECT_EQ(link.summary, "Task 1");
    EXPECT_EQ(link.inclusion, "planned");
    EXPECT_EQ(link.changeType, "changed");
    EXPECT_EQ(link.collectionName, "Website collection 0");

    editor.setTaskSearch("cafe login");
    offered = editor.candidates();
    ASSERT_EQ(offered.size(), 1) << "case and accents aside; trashed tasks never";
    // A task whose collection cannot be found is still offered and can be linked; its collection
    // name is then empty.
    editor.addCandidate(offered.first());
    EXPECT_EQ(editor.build().tasks.last().collectionName, "") << "a collection the snapshot lacks";
    // Tasks are removed by entry id. "Task 1" goes, and the one linked second stays.
    editor.removeTask(editor.build().tasks.first().entryId);
    ASSERT_EQ(editor.build().tasks.size(), 1);
    EXPECT_EQ(editor.build().tasks.first().title, "Café LOGIN fix");
}

TEST(ReleaseEditor, IsReadOnlyAndCannotCloseWhileSavingAndKeepsEditsOnRefusal) {
    ReleasesFixture f;
    AppModel &app = f.start();
    f.core->reply("release.save",
                  FakeReply::failure("This build record was changed elsewhere. Refresh and edit it again."));
    // Holding the call keeps the save open for as long as the test needs to look at the waiting
    // editor.
    f.core->hold("release.save");
    ReleaseBuild stored = decodeBuild(with(buildJson("B", "1.0"), "pullRequestUrls", QJsonArray{"p"}));
    // A revision above 0 makes this a stored record. The same number must come back as
    // `expectedRevision`, so that a change made elsewhere is noticed.
    stored.revision = 4;
    ReleaseEditor editor(app, stored);
    editor.show();
    auto *version = editor.findChild<QLineEdit *>("releaseVersionField");
    // The sheet opens on its first field with the text selected, as a dialog does: End, then type.
    QTest::keyClick(version, Qt::Key_End);
    QTest::keyClicks(version, "b");
    editor.findChild<QPlainTextEdit *>("releaseCorrectionField")->setPlainText("Wrong number");
    // save() returns before the reply is there. The next line waits until the core holds the call,
    // because only then are its parameters recorded.
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return f.core->heldCount() == 1; }));
    EXPECT_TRUE(editor.saving());
    // The sheet waits, keeping the keyboard: nothing typed during the save is lost to it.
    QTest::keyClicks(version, "c");
    EXPECT_EQ(version->text(), "1.0b") << "typing went into the form while it saved";
    EXPECT_TRUE(ui::isBusy(editor.findChild<QPushButton *>("releaseEditorCancel")));
    // A dialog's Escape key ends in reject() as well, so refusing it here covers more than the
    // cancel button. Closing now would lose the edits if the core refuses the save.
    editor.reject();
    EXPECT_TRUE(editor.isVisible()) << "the sheet stays while the save runs";
    const QJsonObject sent = f.core->paramsOf("release.save").first();
    EXPECT_EQ(sent.value("version").toString(), "1.0b");
    EXPECT_EQ(sent.value("expectedRevision").toInteger(), 4);
    EXPECT_EQ(sent.value("correction").toString(), "Wrong number");

    // Holding is switched off for later calls, so the second save() is answered without being
    // released by hand.
    f.core->hold("release.save", false);
    f.core->reply("release.save",
                  FakeReply::failure("This build record was changed elsewhere. Refresh and edit it again."));
    // The held call answers with the refusal scripted now.
    f.core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    EXPECT_EQ(editor.error(), QString("This build record was changed elsewhere. Refresh and edit it again."));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(version->isEnabled());
    // The refusal leaves the typed version in its field, so it can be sent again without retyping.
    EXPECT_EQ(version->text(), "1.0b");
    EXPECT_EQ(f.core->count("system.snapshot"), 1) << "no refresh after a refusal";

    // An empty object is enough as the reply: the editor closes on the success alone and needs no
    // field from it. The edits are the ones kept from the refused attempt.
    f.core->reply("release.save", FakeReply::ok("{}"));
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return !editor.isVisible(); }));
    EXPECT_EQ(f.core->count("system.snapshot"), 2) << "the save awaited a refresh before closing";
}

// A task's summary field is as tall as its text's lines, those the field's width wraps included: a summary
// written without a space is one paragraph of several lines, none of them cut in half.
TEST(ReleaseEditor, ASummaryFieldGrowsWithTheLinesItWraps) {
    ReleasesFixture f;
    AppModel &app = f.start();
    // 8 and 292 characters make 300 without any space, so the line can only be broken inside the
    // word.
    const QString unbroken = QStringLiteral("Summary&") + QStringLiteral("x").repeated(292);
    struct Case {
        const char *name;
        QString summary;
    };
    const Case cases[] = {
        {"a short summary", QStringLiteral("Fixed the login")},
        {"a summary without a space", unbroken},
        {"two typed lines", QStringLiteral("One\nTwo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseEditor editor(app,
                             decodeBuild(buildJson("B", "1.0", {linkJson("E1", "Fix", "Bugs", c.summary)})));
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        auto *summary = editor.findChild<QPlainTextEdit *>("releaseTaskSummary");
        ASSERT_TRUE(summary);
        // The number of wrapped lines depends on the width, so measuring has to wait until the
        // layout has given the field a real one. The processEvents() below lets the height follow.
        ASSERT_TRUE(spinUntil([&] { return summary->viewport()->width() > 100; }));
        QCoreApplication::processEvents();
        // The document of a QPlainTextEdit reports its height in lines, not in pixels, so it is
        // multiplied by the line spacing below to compare it with the viewport.
        const int lines = int(std::ceil(summary->document()->documentLayout()->documentSize().height()));
        // At most five lines of height are asked for: two typed lines need two line spacings, and
        // seven wrapped ones would need only five here.
        const int needed = std::min(lines, 5) * summary->fontMetrics().lineSpacing();
        EXPECT_GE(summary->viewport()->height(), needed)
            << lines << " lines shown in " << summary->viewport()->height() << " px";
        // This scroll bar counts lines, so a maximum of 0 means that all of them fit without
        // scrolling.
        EXPECT_EQ(summary->verticalScrollBar()->maximum(), 0) << "a line of the summary is scrolled away";
    }
}

TEST(ReleaseTrackingToggle, SendsTheRecordsRevisionAndShowsARefusal) {
    ReleasesFixture f;
    QJsonObject record = f.project.project();
    // Without a revision in the record the request must still carry one; the check below expects 1
    // for it.
    record.remove("revision");
    f.snapshot.projects = QJsonArray{record};
    AppModel &app = f.start();
    // The callback holds the app through a QPointer, which turns null when the app is destroyed,
    // so a toggle that lives longer does not keep a dangling pointer.
    ReleaseTrackingToggle toggle(std::bind_front(&changeReleaseTracking, QPointer<AppModel>(&app)),
                                 *app.project());
    EXPECT_TRUE(toggle.switchButton()->isChecked()) << "absent counts as on";
    f.core->reply("project.releaseTracking",
                  FakeReply::failure("“Website” was changed elsewhere. Refresh and try again."));
    f.core->hold("project.releaseTracking");
    // The switch shows the new state at once, before the core has agreed. The held call leaves
    // time to see that state and the busy mark.
    toggle.switchButton()->click();
    EXPECT_FALSE(toggle.switchButton()->isChecked())
        << "the switch went back while the change ran: a press is heard as one change";
    EXPECT_TRUE(toggle.switchButton()->isEnabled() && ui::isBusy(toggle.switchButton()))
        << "the switch waits, keeping the keyboard";
    f.core->hold("project.releaseTracking", false);
    f.core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !toggle.saving(); }));
    // The refusal goes to the app's error message, and the switch returns to the state that is
    // still stored.
    EXPECT_EQ(app.errorMessage(), QString("“Website” was changed elsewhere. Refresh and try again."));
    EXPECT_TRUE(toggle.switchButton()->isChecked());
    EXPECT_FALSE(ui::isBusy(toggle.switchButton()));
    const QJsonObject sent = f.core->paramsOf("project.releaseTracking").first();
    EXPECT_EQ(sent.value("expectedRevision").toInteger(), 1);
    // The default of true makes a missing key fail this check instead of passing as false.
    EXPECT_EQ(sent.value("trackReleases").toBool(true), false);
    EXPECT_EQ(f.core->count("system.snapshot"), 1);

    // A revision that is present goes out unchanged; 1 is used only when the record has none.
    Project seven = *app.project();
    seven.revision = 7;
    EXPECT_EQ(projectReleaseTrackingParams(seven, true).value("expectedRevision").toInteger(), 7);
}

TEST(ReleaseDetails, HistoryDropsRepliesForAStaleKey) {
    ReverseCore core;
    const QByteArray oldHistory = bytes({{"history", QJsonArray{QJsonObject{{"revision", 1},
                                                                            {"body", "not json"},
                                                                            {"actor", "owner"},
                                                                            {"reason", "Recorded"},
                                                                            {"createdAt", "x"}}}}});
    // Answers depend on the id asked for, not on the order of the calls. A's history has one entry
    // and B's none, so a single entry in the view would show that A's reply was applied to B.
    core.answer = [&](const QString &, const QJsonObject &params) {
        if (params.value("id").toString() == "B")
            return bytes({{"history", QJsonArray{}}});
        return oldHistory;
    };
    // The constructor asks for A's history and setBuild() for B's without waiting for the first
    // reply, so two calls are open at once.
    ReleaseDetails details(ReleaseServices{&core, nullptr}, decodeBuild(buildJson("A", "1.0")));
    details.setBuild(decodeBuild(buildJson("B", "2.0")));
    ASSERT_EQ(core.waiting(), 2);
    EXPECT_EQ(core.paramsOf("release.history").first(), (QJsonObject{{"id", "A"}}));
    core.releaseNewest(); // B's reply first
    ASSERT_TRUE(spinUntil([&] { return core.waiting() == 1 && core.releasedEnded(); }))
        << "B's history never arrived";
    ASSERT_TRUE(spinPastPosted()) << "what B's history handed on never ran";
    core.releaseNewest(); // then A's, late
    ASSERT_TRUE(spinUntil([&] { return core.releasedEnded(); })) << "A's late history never arrived";
    ASSERT_TRUE(spinPastPosted()) << "what A's late history handed on never ran";
    // The empty list is B's own answer. It must still stand after A's entry has arrived late.
    EXPECT_TRUE(details.history().isEmpty()) << "A's history never shows beside B";
    EXPECT_FALSE(details.historyError());

    details.setShowHistory(true);
    core.refuse = [](const QString &, const QJsonObject &) { return std::optional<QString>("Gone."); };
    // Same id but revision 2: the history is asked for again, which makes the third call. A key
    // made of the id alone would keep the old entries after a correction.
    details.setBuild(decodeBuild(buildJson("B", "2.0", {}, 2)));
    EXPECT_FALSE(details.showHistory()) << "a new revision closes the disclosure";
    EXPECT_EQ(core.count("release.history"), 3);
    // The refusal belongs to the current build, so unlike an outdated reply it is shown.
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return details.historyError().has_value(); }));
    EXPECT_EQ(details.historyError(), QString("Gone."));
}

TEST(ReleaseDetails, CardsAndLabels) {
    ReverseCore core;
    // Replies come by themselves in this test, since their order plays no part in it.
    core.holdCalls = false;
    // The third link says "Included" with a capital and is counted in neither card, so the
    // comparison is exact. Notes of a single space still get a card of their own.
    const ReleaseBuild build = decodeBuild(
        with(with(buildJson("A", "1.0",
                            {linkJson("E1", "One", "C", "s", "included", "carried"),
                             linkJson("E2", "Two", "C", "s", "planned"),
                             linkJson("E3", "Three", "C", "s", "Included")}),
                  "internalNotes", " "),
             "pullRequestUrls", QJsonArray{"ftp://x/y", "https://forge.example/acme/app/pull/42"}));
    ReleaseDetails details(ReleaseServices{&core, nullptr}, build);
    EXPECT_EQ(details.cardTitles(), (QStringList{"Included tasks (1)", "Planned tasks (1)",
                                                 "Build details & links", "Internal notes"}));
    EXPECT_EQ(details.findChild<QLabel *>("releaseChannelBadge")->text(), "Testing");
    const auto pulls = details.findChildren<QWidget *>("releasePullRequest");
    // Of the two links only the https one gets a row; the ftp one is left out.
    ASSERT_EQ(pulls.size(), 1);
    EXPECT_EQ(pulls.first()->toolTip(), "https://forge.example/acme/app/pull/42");
    ReleaseTaskLink link;
    link.inclusion = "included";
    // The change type is compared exactly too: "Carried" is not "carried", so the link counts as
    // changed in this build.
    link.changeType = "Carried";
    EXPECT_EQ(ReleaseDetails::inclusionLabel(link), "Changed in this build");
    link.changeType = "carried";
    EXPECT_EQ(ReleaseDetails::inclusionLabel(link), "From baseline");
    // The change type is still "carried" here, which shows that a planned link gets its label
    // whatever its change type is.
    link.inclusion = "planned";
    EXPECT_EQ(ReleaseDetails::inclusionLabel(link), "Planned change");
    ReleaseDetails empty(ReleaseServices{&core, nullptr}, decodeBuild(buildJson("Z", "1")));
    // The card of included tasks stays even at 0, while the cards for planned tasks and for notes
    // appear only when there is something to put in them.
    EXPECT_EQ(empty.cardTitles(), (QStringList{"Included tasks (0)", "Build details & links"}));
}

TEST(ReleaseDetails, NotesRenderThroughTheSharedMarkdownView) {
    ReverseCore core;
    core.holdCalls = false;
    QStringList opened;
    // One heading, two list items and one paragraph with a link make the four blocks checked
    // below. The ampersand, the lone "<" and the tags test that plain characters and HTML come out
    // as typed.
    const ReleaseBuild build =
        decodeBuild(with(buildJson("A", "1.0"), "internalNotes",
                         "# Fixes\n\n- Tom & Jerry\n- a < b <b>as typed</b>\n\n[Task](kelm://entry/E1)"));
    ReleaseDetails details(ReleaseServices{&core, [&](const QString &link) { opened.append(link); }}, build);
    // A fixed size gives the notes a definite width, on which the height check at the end depends.
    details.resize(600, 800);
    details.show();
    auto *notes = details.findChild<TeamMarkdownView *>("releaseInternalNotes");
    ASSERT_TRUE(notes);
    // All four blocks share one row and one text widget, so a selection can run across them.
    ASSERT_EQ(notes->shownRows().size(), 1);
    auto *prose = qobject_cast<TeamSelectableProse *>(notes->rowWidget(0));
    ASSERT_TRUE(prose);
    const QList<TeamMarkdownBlock> &blocks = prose->blocks();
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0].heading(), 1);
    EXPECT_EQ(blocks[1].listMarker(), QString::fromUtf8("\u2022"));
    EXPECT_EQ(blocks[2].listMarker(), QString::fromUtf8("\u2022"));
    const QString shown = prose->textView()->document()->toPlainText();
    EXPECT_TRUE(shown.contains("Tom & Jerry")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("a < b <b>as typed</b>")) << shown.toStdString();
    ASSERT_EQ(blocks[3].spans.size(), 1);
    EXPECT_EQ(blocks[3].spans[0].link, QUrl("kelm://entry/E1"));

    // A click on the link reaches the host's opener, not the desktop.
    emit prose->textView()->anchorClicked(blocks[3].spans[0].link);
    // The opener gets the link as it was written, with the app's own scheme.
    EXPECT_EQ(opened, QStringList{"kelm://entry/E1"});
    EXPECT_GE(notes->height(), notes->heightForWidth(notes->width())) << "the notes are never cut off";
}

TEST(TaskReleaseLinks, ClearsOnAKeyChangeAndDropsStaleReplies) {
    ReverseCore core;
    // Task A has two builds and any other task one, so the number of builds alone tells whose
    // reply was applied.
    core.answer = [](const QString &, const QJsonObject &params) {
        if (params.value("entryId").toString() == "TASK-A")
            return listReply({buildJson("A1", "1.0"), buildJson("A2", "1.1")});
        return listReply({buildJson("B1", "2.0")});
    };
    // The constructor asks for task A's builds right away; the request carries both the project
    // and the task.
    TaskReleaseLinks links(ReleaseServices{&core, nullptr}, "P", "TASK-A");
    EXPECT_EQ(core.paramsOf("release.list").first(),
              (QJsonObject{{"projectId", "P"}, {"entryId", "TASK-A"}}));
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return links.builds().size() == 2; }));
    EXPECT_EQ(links.findChildren<QPushButton *>("taskReleaseLink").size(), 2);
    EXPECT_EQ(links.findChildren<QPushButton *>("taskReleaseLink").first()->text(), "1.0 (112)");

    // The list is emptied as soon as the task changes, not when the next reply arrives.
    links.setTask("P", "TASK-B");
    EXPECT_TRUE(links.builds().isEmpty()) << "task A's builds never stand beside task B";
    // Going from B to A and back to B leaves three calls open. Released newest first, the current
    // answer comes before A's and before the first one for B, so both of those are out of date
    // when they arrive.
    links.setTask("P", "TASK-A");
    links.setTask("P", "TASK-B");
    ASSERT_EQ(core.waiting(), 3);
    core.releaseNewest(); // B's newest reply
    ASSERT_TRUE(spinUntil([&] { return links.builds().size() == 1; }));
    core.releaseNewest(); // A's, late
    core.releaseNewest(); // B's first, late
    ASSERT_TRUE(spinUntil([&] { return core.releasedEnded(); })) << "the late replies never arrived";
    ASSERT_TRUE(spinPastPosted()) << "what the late replies handed on never ran";
    // Two builds here would mean that A's late reply had replaced B's list.
    ASSERT_EQ(links.builds().size(), 1);
    EXPECT_EQ(links.builds().first().id, "B1");

    // A refused load is quiet: no builds, no error text and no caption, so the row takes up
    // nothing beside the task.
    core.refuse = [](const QString &, const QJsonObject &) { return std::optional<QString>("No."); };
    links.setTask("P", "TASK-C");
    core.releaseNewest();
    ASSERT_TRUE(spinUntil([&] { return core.releasedEnded(); })) << "the refusal never arrived";
    ASSERT_TRUE(spinPastPosted()) << "what the refusal handed on never ran";
    EXPECT_TRUE(links.builds().isEmpty());
    EXPECT_FALSE(links.findChild<QLabel *>()->isVisibleTo(&links)) << "nothing shows, not even the caption";
}

TEST(TaskReleaseLinks, OpensTheDetailsSheet) {
    ReverseCore core;
    core.holdCalls = false;
    // One function answers both methods, because opening the details sheet also asks for the
    // build's history.
    core.answer = [](const QString &method, const QJsonObject &) {
        return method == "release.list" ? listReply({buildJson("A1", "1.0")})
                                        : bytes({{"history", QJsonArray{}}});
    };
    QWidget host;
    // The host owns the links as its child and deletes them when it goes out of scope, so the test
    // does not.
    auto *links = new TaskReleaseLinks(ReleaseServices{&core, nullptr}, "P", "E", &host);
    host.show();
    ASSERT_TRUE(spinUntil([&] { return !links->builds().isEmpty(); }));
    links->findChildren<QPushButton *>("taskReleaseLink").first()->click();
    ASSERT_NE(links->detailsSheet(), nullptr);
    EXPECT_EQ(links->detailsSheet()->size(), QSize(700, 600));
    EXPECT_EQ(links->selected()->id, "A1");
    links->detailsSheet()->findChild<QPushButton *>("releaseDetailsClose")->click();
    // The selection may be cleared only after the event loop has run, so this waits instead of
    // checking right after the click. Closing the sheet leaves the loaded builds in place.
    ASSERT_TRUE(spinUntil([&] { return !links->selected(); }));
    EXPECT_EQ(links->builds().size(), 1);
}

} // namespace
} // namespace kelm

namespace kelm {
namespace {

using namespace test;

TEST(TaskReleaseLinksHosts, TheEntryInspectorShowsTheTasksBuilds) {
    ReleasesFixture f;
    f.addTasks(1);
    // The id is read back from the snapshot because addTasks() makes it up and does not return it.
    const QString entryID = f.snapshot.entries.first().toObject().value("id").toString();
    f.core->reply("release.list", FakeReply::ok(listReply({buildJson("A1", "1.4.0")})));
    AppModel &app = f.start();
    EntryInspector inspector(app);
    inspector.setEntryID(entryID);
    inspector.show();
    ASSERT_TRUE(spinUntil([&] {
        // The widget is looked up again on each pass, since it may not exist yet when the waiting
        // begins.
        auto *links = inspector.findChild<TaskReleaseLinks *>();
        return links && !links->builds().isEmpty();
    }));
    const QList<QJsonObject> asked = f.core->paramsOf("release.list");
    ASSERT_FALSE(asked.isEmpty());
    // Only the last request is compared, so an earlier one made while the inspector settles does
    // no harm. It must name both the project and the entry.
    EXPECT_EQ(asked.last(), (QJsonObject{{"projectId", f.project.id}, {"entryId", entryID}}));
    QStringList texts;
    // The caption is searched for by its text among all the labels, wherever it sits in the
    // inspector.
    for (const QLabel *label : inspector.findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Builds:"));
    EXPECT_EQ(inspector.findChild<QPushButton *>("taskReleaseLink")->text(), "1.4.0 (112)");
}

} // namespace
} // namespace kelm
