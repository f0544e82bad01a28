// The project management sheet over a scripted core: arrow and drop requests, the drag rules, and the
// rename and delete dialog.
#include "app_model_fixture.h"

#include "platform/pasteboard_types.h"
#include "projects/manage_projects_sheet.h"
#include "projects/project_action_sheet.h"
#include "projects/project_group_editor.h"
#include "ui/lists/native_order_row.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/widgets/release_tracking_toggle.h"
#include "ui/widgets/switch_button.h"
#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Position is 0 for all groups, so that field cannot tell them apart. The revision is passed in
// because requests about a group echo it back as expectedRevision.
QJsonObject groupJson(const QString &id, const QString &name, int revision) {
    return {{"id", id}, {"name", name}, {"position", 0}, {"revision", revision}};
}

// Names a widget for a failure message: a button's own text first, then the accessible name, and
// the class name when both are empty, so the message is not blank. The widget is dereferenced at
// once, so callers rule out null first.
QString controlText(QWidget *widget) {
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
        return button->text();
    return widget->accessibleName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->accessibleName();
}

class ManageProjectsTest : public ::testing::Test, public AppModelFixture {
protected:
    // What the scripted core reports. Tests change it and then await app.refresh(), since the app
    // sees a change when it next asks for system.snapshot.
    SnapshotJson snapshot;

    // Scripts the core, makes the app and waits for its first refresh, so a test can read
    // app.snapshot() right after the call. Beta sits in g2; Alpha, Gamma and Delta end up
    // ungrouped in that order, and the tests index them as 0, 1 and 2.
    AppModel &started() {
        QJsonObject a = projectJson("a", "Alpha");
        // Alpha arrives without a revision, yet its reorder request is expected to carry
        // expectedRevision 1.
        a.remove("revision");
        QJsonObject b = projectJson("b", "Beta");
        b.insert("groupId", "g2");
        QJsonObject c = projectJson("c", "Gamma");
        QJsonObject d = projectJson("d", "Delta");
        // No group in the list below has this id, which makes Delta the case of a project whose
        // group no longer exists.
        d.insert("groupId", "gone");
        snapshot.projectId = "a";
        snapshot.projects = {a, b, c, d};
        // The revisions differ from group to group, so an expectedRevision of 3 or 4 in a request
        // shows which group it was taken from.
        const QJsonArray groups{groupJson("g1", "Clients", 3), groupJson("g2", "Labs", 4),
                                groupJson("g3", "Old", 5)};
        // The reply is built at each call from the snapshot member, which is why later edits to it
        // reach the app. The groups are captured by value because the local array is gone once
        // started() returns, while the handler is still called.
        core->on("system.snapshot", [this, groups](const QJsonObject &) {
            QJsonObject object = snapshot.object();
            object.insert("projectGroups", groups);
            return FakeReply::ok(QJsonDocument(object).toJson(QJsonDocument::Compact));
        });
        // The move requests succeed with an empty object and do not change the snapshot, so the
        // core goes on listing the original order after a move.
        core->reply("project.reorder", FakeReply::ok("{}"));
        core->reply("projectGroup.reorder", FakeReply::ok("{}"));
        core->reply("project.group", FakeReply::ok("{}"));
        AppModel &app = make();
        await(app.refresh());
        return app;
    }
    // Builds a drag that carries the bare id as UTF-8 under the given type. Callers pass get() of
    // the temporary, which lives until the end of that full expression, so the data may be used
    // during the call but not kept.
    static std::unique_ptr<QMimeData> drag(QLatin1String type, const QString &id) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(type, id.toUtf8());
        return mime;
    }
    // Finds an arrow by its tool tip within one block, looked up by object name. The same tool
    // tips repeat from row to row, so the button's direct parent must be the block itself;
    // otherwise another row's arrow could be clicked.
    QToolButton *arrow(QWidget &sheet, const QString &block, const QString &name) {
        QWidget *owner = sheet.findChild<QWidget *>(block);
        EXPECT_NE(owner, nullptr) << block.toStdString();
        for (QToolButton *button : owner->parentWidget()->findChildren<QToolButton *>()) {
            if (button->toolTip() == name && button->parentWidget() == owner)
                return button;
        }
        return nullptr;
    }
};

TEST_F(ManageProjectsTest, ArrowsSendTheItemToPrecede) {
    AppModel &app = started();
    ManageProjectsSheet sheet(app);
    // Ungrouped holds Alpha, Gamma and Delta, whose group is gone.
    ASSERT_NE(sheet.findChild<QWidget *>("project:d"), nullptr) << "a project of a missing group is listed";
    // Moving down one place means passing the next project and standing before the one after it.
    // Alpha passes Gamma in the order Alpha, Gamma, Delta, so beforeId is Delta's id and not
    // Gamma's.
    arrow(sheet, "project:a", "Move project down")->click();
    // The request count is awaited first, because the recorded parameters can be indexed only once
    // the request has reached the core.
    ASSERT_TRUE(spinUntil([&] { return core->count("project.reorder") == 1; }));
    EXPECT_EQ(core->paramsOf("project.reorder")[0],
              QJsonObject({{"id", "a"}, {"expectedRevision", 1}, {"beforeId", "d"}}));
    // The core still lists the old order, so Gamma is second of three: it passes Delta, nothing
    // follows, and beforeId is null, which means last. The arrow is looked up again because a
    // rebuild replaces the rows' widgets.
    arrow(sheet, "project:c", "Move project down")->click();
    ASSERT_TRUE(spinUntil([&] { return core->count("project.reorder") == 2; }));
    EXPECT_TRUE(core->paramsOf("project.reorder")[1].value("beforeId").isNull())
        << "second-to-last goes last";
    // Alpha is first in its bucket, so there is no project above it to move before.
    EXPECT_FALSE(arrow(sheet, "project:a", "Move project up")->isEnabled());
    // Its help says what an arrow does; a screen reader also hears which of the alike rows it moves.
    EXPECT_EQ(arrow(sheet, "project:a", "Move project up")->accessibleName(),
              QStringLiteral("Move Alpha up"));
}

// Each project's row is read out as a group named by its project, holding that project's controls.
TEST_F(ManageProjectsTest, EachProjectRowIsAGroupNamedByItsProject) {
    AppModel &app = started();
    ManageProjectsSheet sheet(app);
    for (const auto &[id, name] :
         {std::pair{"a", "Alpha"}, std::pair{"c", "Gamma"}, std::pair{"d", "Delta"}}) {
        // Adds the project's id to a failure, as the same checks run once for each of three
        // projects.
        SCOPED_TRACE(id);
        auto *block = sheet.findChild<QWidget *>(QStringLiteral("project:") + id);
        ASSERT_TRUE(block);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(block);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::Grouping);
        EXPECT_EQ(row->text(QAccessible::Name), QString::fromUtf8(name));
        bool holdsItsArrow = false;
        // The row's children are its direct accessible children, so this fails if the arrow is
        // exposed beside the row or nested deeper instead of directly inside it.
        for (int i = 0; i < row->childCount(); ++i)
            holdsItsArrow |= row->child(i)->text(QAccessible::Name) == QStringLiteral("Move %1 up").arg(name);
        EXPECT_TRUE(holdsItsArrow);
    }
}

// A switch that applies at once rebuilds the rows: the keyboard stays on the switch acted on, and the rows
// stand between "New group…" and Close in the Tab order, as the eye reads them.
TEST_F(ManageProjectsTest, TheKeyboardStaysOnTheSwitchAsTheRowsAreBuiltAgain) {
    AppModel &app = started();
    ManageProjectsSheet sheet(app);
    sheet.show();
    sheet.activateWindow();
    // Keyboard focus exists only in an active window; without this wait
    // QApplication::focusWidget() could be null and the focus checks would say nothing about the
    // sheet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Looks the switch up afresh at each call, because a rebuild replaces it. It returns the inner
    // switch button, the widget that takes the focus, or null when the row has no toggle.
    const auto trackSwitch = [&](const char *project) {
        auto *toggle = sheet.findChild<QWidget *>(QStringLiteral("project:") + project)
                           ->findChild<ReleaseTrackingToggle *>();
        return toggle ? static_cast<QWidget *>(toggle->switchButton()) : nullptr;
    };
    QWidget *before = trackSwitch("c");
    ASSERT_TRUE(before);
    before->setFocus(Qt::TabFocusReason);
    // Index 2 is Gamma. toObject() gives a copy, so the changed object has to be written back into
    // the array before the refresh.
    QJsonObject gamma = snapshot.projects[2].toObject();
    gamma.insert("trackReleases", true);
    gamma.insert("revision", 2);
    snapshot.projects[2] = gamma;
    await(app.refresh());
    // A different address is the sign that the rows were built again. The old pointer is compared
    // but not dereferenced here, as its widget may be deleted by then.
    ASSERT_TRUE(spinUntil([&] { return trackSwitch("c") && trackSwitch("c") != before; })) << "no rebuild";
    // The focus is polled for, since it may come back some time after the new switch exists.
    EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() == trackSwitch("c"); }))
        << "the keyboard went to "
        << (QApplication::focusWidget() ? controlText(QApplication::focusWidget()).toStdString() : "nothing");

    auto *newGroup = sheet.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton *button : sheet.findChildren<QPushButton *>())
        if (button->text() == QString::fromUtf8("New group…"))
            newGroup = button;
    ASSERT_TRUE(newGroup);
    newGroup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newGroup, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_TRUE(next);
    // The parent of Alpha's block holds the rows. isAncestorOf() looks at any depth, so the test
    // does not depend on which control of a row takes the Tab.
    EXPECT_TRUE(sheet.findChild<QWidget *>("project:a")->parentWidget()->isAncestorOf(next))
        << "Tab from \"New group…\" went to " << controlText(next).toStdString();
}

TEST_F(ManageProjectsTest, DragRules) {
    AppModel &app = started();
    ManageProjectsSheet sheet(app);
    // The buckets are made from the snapshot the sheet works on: Clients, Labs and Old at 0 to 2,
    // then the ungrouped one at 3. Clients and Old hold no project but still have a bucket, so
    // they can be drop targets.
    const QList<ProjectBucket> buckets =
        ProjectBucket::make(app.snapshot().projects, *app.snapshot().projectGroups);
    const ProjectBucket &clients = buckets[0];
    const ProjectBucket &old = buckets[2];
    const ProjectBucket &ungrouped = buckets[3];
    // A header takes a group to reorder it, or a project to move it into that bucket. The
    // ungrouped bucket is no group, so g1 finds no place beside it; an id that no group has is
    // refused as well. Beta, which is in Labs, may be dropped there to leave its group.
    EXPECT_FALSE(sheet.headerAccepts(clients, drag(projectGroupPasteboardType, "g1").get()))
        << "not on itself";
    EXPECT_FALSE(sheet.headerAccepts(ungrouped, drag(projectGroupPasteboardType, "g1").get()));
    EXPECT_FALSE(sheet.headerAccepts(clients, drag(projectGroupPasteboardType, "nope").get()));
    EXPECT_TRUE(sheet.headerAccepts(ungrouped, drag(projectPasteboardType, "b").get()));
    EXPECT_FALSE(sheet.headerAccepts(clients, drag(entryPasteboardType, "e").get()));
    // Rows order projects within one bucket. The target is Alpha: Beta belongs to Labs and is
    // refused, Alpha cannot be put beside itself, and Gamma from the same bucket is taken.
    EXPECT_FALSE(
        sheet.projectAccepts(ungrouped, ungrouped.projects[0], drag(projectPasteboardType, "b").get()))
        << "another bucket's project";
    EXPECT_FALSE(
        sheet.projectAccepts(ungrouped, ungrouped.projects[0], drag(projectPasteboardType, "a").get()));
    EXPECT_TRUE(
        sheet.projectAccepts(ungrouped, ungrouped.projects[0], drag(projectPasteboardType, "c").get()));

    // The last argument is the half dropped on, true for the lower one. Clients below Old has no
    // group after it, so beforeId is null; Old above Clients goes before g1. Beta on the ungrouped
    // header loses its group, and Alpha below Delta becomes last.
    EXPECT_TRUE(sheet.headerDrop(old, drag(projectGroupPasteboardType, "g1").get(), true));
    EXPECT_TRUE(sheet.headerDrop(clients, drag(projectGroupPasteboardType, "g3").get(), false));
    EXPECT_TRUE(sheet.headerDrop(ungrouped, drag(projectPasteboardType, "b").get(), false));
    EXPECT_TRUE(
        sheet.projectDrop(ungrouped, ungrouped.projects[2], drag(projectPasteboardType, "a").get(), true));
    ASSERT_TRUE(
        spinUntil([&] { return core->count("project.reorder") == 1 && core->count("project.group") == 1; }));
    // The two group requests are told apart by index, so they have to be sent in the order of the
    // drops above.
    EXPECT_EQ(core->paramsOf("projectGroup.reorder")[0],
              QJsonObject({{"id", "g1"}, {"expectedRevision", 3}, {"beforeId", QJsonValue::Null}}))
        << "lower half of the last group";
    EXPECT_EQ(core->paramsOf("projectGroup.reorder")[1].value("beforeId").toString(), "g1") << "upper half";
    EXPECT_TRUE(core->paramsOf("project.group")[0].value("groupId").isNull());
    EXPECT_TRUE(core->paramsOf("project.reorder")[0].value("beforeId").isNull())
        << "lower half of the last row";
    // A drag starts at 4 pixels in a straight line. A move of 3 by 3 is about 4.24 long and starts
    // one; 2 by 3 is about 3.6 and does not, although its horizontal and vertical parts add up to
    // 5.
    EXPECT_TRUE(NativeOrderRow::startsDrag({0, 0}, {3, 3})) << "straight-line distance: 4.2";
    EXPECT_FALSE(NativeOrderRow::startsDrag({0, 0}, {2, 3}));
}

// Delete project asks for the project's name: its field takes the keyboard when it shows with the preview,
// so what is typed goes into it rather than pressing Cancel.
TEST_F(ManageProjectsTest, DeleteProjectOpensWithTheKeyboardInItsNameFieldOnceItShows) {
    AppModel &app = started();
    // The reply is scripted before the sheet is made, because the sheet asks for the deletion
    // preview by itself.
    core->reply(
        "project.deletion",
        FakeReply::ok(
            R"({"project":{"id":"a","name":"Alpha","timezone":"UTC","createdAt":"x","revision":6},)"
            R"("counts":{"collections":1,"entries":0,"tasks":0,"conversations":0,"members":0,"schedules":0}})"));
    // The flag chooses the dialog: true asks to delete the project, false to rename it.
    ProjectActionSheet sheet(app, ProjectAction{app.snapshot().projects[0], true});
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // The name field shows along with the preview, so visibility and focus are checked after it
    // has arrived.
    ASSERT_TRUE(spinUntil([&] { return sheet.preview().has_value(); }));
    auto *field = sheet.findChild<QLineEdit *>();
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus()) << "the keyboard is on "
                                   << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing");
    // The keys go to whichever widget has the focus rather than to the field. Were the focus on
    // Cancel, the field would stay empty and the next check would fail.
    QTest::keyClicks(QApplication::focusWidget(), "Alpha");
    EXPECT_EQ(field->text(), "Alpha");
    EXPECT_TRUE(sheet.canSubmit());
}

TEST_F(ManageProjectsTest, RenameNeedsANameOfAtMost500Characters) {
    AppModel &app = started();
    ProjectActionSheet sheet(app, ProjectAction{app.snapshot().projects[0], false});
    auto *field = sheet.findChild<QLineEdit *>();
    EXPECT_EQ(field->text(), "Alpha");
    EXPECT_TRUE(sheet.canSubmit()) << "an unchanged name is accepted";
    // The text is 502 characters long with its outer spaces and 500 without them, so the limit
    // applies to the trimmed name.
    field->setText(" " + QString(500, 'x') + " ");
    EXPECT_TRUE(sheet.canSubmit());
    field->setText(QString(501, 'x'));
    EXPECT_FALSE(sheet.canSubmit());
    // Spaces and a line break trim down to nothing, which counts as no name.
    field->setText(" \n ");
    EXPECT_FALSE(sheet.canSubmit());
}

// A refused rename keeps the sheet open with what was typed and refreshes nothing; Return retries, and
// success refreshes before the sheet closes.
TEST_F(ManageProjectsTest, RenameSendsTheNameAsTypedAndKeepsItWhenRefused) {
    AppModel &app = started();
    // Revision 7 exists only in this refreshed snapshot. Finding it in the request shows that the
    // sheet sends the revision of the project it was given.
    QJsonObject gamma = projectJson("c", "Gamma");
    gamma.insert("revision", 7);
    snapshot.projects.replace(2, gamma);
    await(app.refresh());
    core->reply("project.rename", FakeReply::failure("A project with this name exists."));
    // The sheet is made on the heap because it is destroyed when it closes after a success; a
    // local one would then be destroyed twice. The QPointer turns null at that moment, which is
    // how the test sees the closing.
    auto *sheet = new ProjectActionSheet(app, ProjectAction{app.snapshot().projects[2], false});
    QPointer<ProjectActionSheet> guard(sheet);
    sheet->show();
    auto *field = sheet->findChild<QLineEdit *>();
    QPushButton *rename = nullptr;
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        if (button->text() == "Rename")
            rename = button;
    ASSERT_NE(rename, nullptr);
    field->setText("  Gamma 2 ");
    // The refreshes made so far are the baseline, so the later checks do not depend on how many
    // the setup needed.
    const int refreshes = core->count("system.snapshot");
    rename->click();
    // The wait ends when the sheet is gone or has stopped saving. The guard is tested first so
    // that a destroyed sheet is not asked for its state; the next line then tells the two outcomes
    // apart.
    ASSERT_TRUE(spinUntil([&] { return !guard || !sheet->saving(); }));
    ASSERT_FALSE(guard.isNull()) << "a refusal keeps the sheet open";
    // Both leading spaces and the trailing one are sent. Trimming decides whether a name can be
    // submitted, not what goes to the core.
    EXPECT_EQ(core->paramsOf("project.rename").constFirst(),
              QJsonObject({{"id", "c"}, {"expectedRevision", 7}, {"name", "  Gamma 2 "}}));
    EXPECT_EQ(sheet->error(), std::optional<QString>("A project with this name exists."));
    // A label that holds the message but is hidden does not count, so this checks more than
    // error() does.
    auto shown = [&] {
        for (QLabel *label : sheet->findChildren<QLabel *>())
            if (label->text() == "A project with this name exists." && label->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(shown()) << "the refusal is shown";
    // After a refusal the text is untouched and the controls are usable again, which the retry
    // with Return below relies on.
    EXPECT_EQ(field->text(), "  Gamma 2 ");
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(rename->isEnabled());
    EXPECT_EQ(core->count("system.snapshot"), refreshes) << "no refresh after a refusal";

    // The body of a successful rename is not needed: even one that is no JSON counts as success,
    // and the new name reaches the app through the refresh.
    core->reply("project.rename", FakeReply::ok("not json"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // From here the sheet, its field and its button are destroyed, so the remaining checks use the
    // core's records alone.
    ASSERT_TRUE(spinUntil([&] { return guard.isNull(); })) << "an unreadable reply is no failure";
    EXPECT_EQ(core->count("project.rename"), 2);
    EXPECT_EQ(core->paramsOf("project.rename").constLast().value("name").toString(), "  Gamma 2 ");
    EXPECT_GT(core->count("system.snapshot"), refreshes);
}

TEST_F(ManageProjectsTest, APreviewMissingACountShowsThePathAndTryAgain) {
    AppModel &app = started();
    // The counts lack schedules. The preview is refused as a whole instead of showing zero, since
    // a person would otherwise confirm a deletion from an incomplete list.
    core->reply(
        "project.deletion",
        FakeReply::ok(R"({"project":{"id":"a","name":"Alpha","timezone":"UTC","createdAt":"x"},)"
                      R"("counts":{"collections":1,"entries":0,"tasks":0,"conversations":0,"members":0}})"));
    ProjectActionSheet sheet(app, ProjectAction{app.snapshot().projects[0], true});
    ASSERT_TRUE(spinUntil([&] { return sheet.error().has_value(); }));
    EXPECT_TRUE(sheet.error()->contains("counts.schedules")) << sheet.error()->toStdString();
    QPushButton *tryAgain = nullptr;
    for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
        if (button->text() == "Try again")
            tryAgain = button;
    }
    ASSERT_NE(tryAgain, nullptr);
    // isHidden() is asked because this sheet is never shown, and isVisible() is false for any
    // child of a window that is not shown.
    EXPECT_FALSE(tryAgain->isHidden());
    EXPECT_FALSE(sheet.canSubmit());

    // The second preview is complete and has a new name, as if the project had been renamed
    // meanwhile. The app's own snapshot still says Alpha, so the two sources can be told apart.
    core->reply(
        "project.deletion",
        FakeReply::ok(
            R"({"project":{"id":"a","name":"Alpha 2","timezone":"UTC","createdAt":"x","revision":6},)"
            R"("counts":{"collections":1,"entries":0,"tasks":0,"conversations":0,"members":0,"schedules":0}})"));
    tryAgain->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.preview().has_value(); }));
    auto *field = sheet.findChild<QLineEdit *>();
    field->setText("Alpha");
    EXPECT_FALSE(sheet.canSubmit()) << "the name to type follows the preview";
    field->setText("Alpha 2");
    EXPECT_TRUE(sheet.canSubmit());
}

// While the preview loads, "Checking project…" is written where a person reads it, not inside a busy bar,
// which draws no text.
TEST_F(ManageProjectsTest, TheCheckWhileThePreviewLoadsIsReadable) {
    AppModel &app = started();
    // Holding the call keeps the sheet in its loading state for as long as the label is looked for
    // and measured.
    core->hold("project.deletion");
    ProjectActionSheet sheet(app, ProjectAction{app.snapshot().projects[0], true});
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    QLabel *said = nullptr;
    for (QLabel *label : sheet.findChildren<QLabel *>())
        if (label->text() == QString::fromUtf8("Checking project…") && label->isVisible())
            said = label;
    ASSERT_NE(said, nullptr);
    EXPECT_GE(said->width(), said->sizeHint().width()) << "its words are cut";
    // Holding ends first, so a further request would not be caught as well. Abandoning the held
    // call then makes the preview fail, which ends the loading state.
    core->hold("project.deletion", false);
    core->abandonHeldCalls();
    ASSERT_TRUE(spinUntil([&] { return sheet.error().has_value(); }));
    EXPECT_FALSE(said->isVisible());
}

TEST_F(ManageProjectsTest, GroupEditorSendsTheNameAsTypedAndKeepsItOnFailure) {
    AppModel &app = started();
    core->reply("projectGroup.save", FakeReply::failure("A group with this name exists."));
    // Index 1 is Labs, with id g2 and revision 4, the values expected in the request. The editor
    // is on the heap under a QPointer because it is destroyed once a save succeeds.
    auto *editor = new ProjectGroupEditor(app, app.snapshot().projectGroups->at(1));
    QPointer<ProjectGroupEditor> guard(editor);
    editor->show();
    auto *field = editor->findChild<QLineEdit *>();
    QPushButton *save = nullptr;
    for (QPushButton *button : editor->findChildren<QPushButton *>()) {
        if (button->text() == "Save")
            save = button;
    }
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(field->text(), "Labs");
    field->setText(" \n ");
    EXPECT_FALSE(save->isEnabled());
    field->setText("  Research ");
    // click() does nothing on a disabled button, so the request below also proves that Save was
    // enabled again by the new name.
    save->click();
    ASSERT_TRUE(spinUntil([&] { return !editor->saving(); }));
    EXPECT_EQ(core->paramsOf("projectGroup.save").constFirst(),
              QJsonObject({{"name", "  Research "}, {"id", "g2"}, {"expectedRevision", 4}}));
    EXPECT_FALSE(guard.isNull()) << "a refusal keeps the sheet open";
    EXPECT_EQ(field->text(), "  Research ");

    // The same click now succeeds. The editor must close and the app must ask for a new snapshot,
    // which would carry the saved name.
    core->reply("projectGroup.save", FakeReply::ok("{}"));
    const int refreshes = core->count("system.snapshot");
    save->click();
    ASSERT_TRUE(spinUntil([&] { return guard.isNull(); }));
    EXPECT_GT(core->count("system.snapshot"), refreshes);
}

} // namespace

// A screen reader moving through the rows hears which project each control acts on: no two controls of the
// sheet share a name, so "Rename…" or "Track releases" never repeats without its project.
TEST_F(ManageProjectsTest, NoTwoControlsReadTheSame) {
    AppModel &app = started();
    ManageProjectsSheet sheet(app);
    sheet.show();
    // Counts how often each accessible name occurs among the controls that take the focus.
    QHash<QString, int> names;
    for (QWidget *control : sheet.findChildren<QWidget *>()) {
        // Labels and other widgets without focus are skipped, as are controls hidden inside the
        // sheet. isVisibleTo() asks whether a control would show along with the sheet, whatever
        // the state of the sheet's own window.
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&sheet))
            continue;
        QAccessibleInterface *object = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(object);
        ++names[object->text(QAccessible::Name)];
    }
    // The repeated names are gathered before the check, so one failure lists them all with their
    // counts.
    QStringList repeated;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() > 1)
            repeated.append(QStringLiteral("\"%1\" %2 times").arg(it.key()).arg(it.value()));
    }
    EXPECT_TRUE(repeated.isEmpty()) << "Manage projects reads alike controls:\n"
                                    << repeated.join('\n').toStdString();
    // Names spelled out in full keep the check above from passing on an empty table. value() gives
    // 0 for a name that does not occur, so a renamed control fails here too.
    for (const QString &name :
         {QStringLiteral("Rename Alpha\u2026"), QStringLiteral("Remove Gamma\u2026"),
          QStringLiteral("Move Beta to a group"), QStringLiteral("Track releases for Delta")})
        EXPECT_EQ(names.value(name), 1) << name.toStdString();
}
