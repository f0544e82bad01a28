// A member's loops and a collection's intake over a scripted core: what each lists, the pause switch that
// follows the stored state, the run controls kept on run rows, and the requests that open the editor.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "layout_sweep.h"
#include "schedule_json.h"

#include "schedules/intake_sheet.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/member_maintenance_view.h"
#include "schedules/schedule_editor.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/widgets/switch_button.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QListView>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

// Builds on scheduleJson and adds assignedMemberId when a member is given, so an unassigned
// schedule lacks the key instead of holding an empty id. Note the argument order: targets come
// before the next due time here, while scheduleJson takes them the other way round.
QJsonObject loopScheduleJson(const QString &id, const QString &title, std::optional<QString> member,
                             QJsonArray targets = {}, std::optional<QString> next = std::nullopt) {
    QJsonObject schedule = scheduleJson(id, title, std::move(next), std::move(targets));
    if (member)
        schedule.insert("assignedMemberId", *member);
    return schedule;
}

// Every run names schedule s1 and has status "ready", whatever its member. Tests tell runs apart
// by id, member and dispatchState, so a run can belong to one member while its schedule is
// assigned to another.
QJsonObject loopRunJson(const QString &id, const QString &member, const QString &state,
                        const QString &detail = QString(), const QString &result = QString()) {
    QJsonObject run{{"id", id},
                    {"scheduleId", "s1"},
                    {"projectId", "p"},
                    {"title", "Run " + id},
                    {"notes", ""},
                    {"dueAt", "2026-03-02T09:00:00Z"},
                    {"coveredThrough", "2026-03-04T09:00:00Z"},
                    {"status", "ready"},
                    {"result", result},
                    {"targets", QJsonArray{}},
                    {"revision", 1},
                    {"assignedMemberId", member},
                    {"dispatchState", state}};
    // Null and empty differ here: the default QString() leaves the key out, while a caller passing
    // "" sends dispatchDetail as an empty string.
    if (!detail.isNull())
        run.insert("dispatchDetail", detail);
    return run;
}

class MemberLoopsTest : public ::testing::Test, public AppModelFixture {
protected:
    // These records stand for what the core has stored. Tests change them before started(), or
    // between refreshes, to play a change on the core's side.
    ProjectJson project{QStringLiteral("Website")};
    SnapshotJson snapshot = project.snapshot();
    QJsonObject member = teamMemberJson("m1", "p", "Ada");

    // Scripts the replies first, then builds the model and refreshes it, so a view made afterwards
    // finds both schedules and members. The snapshot and member handlers read the fixture's fields
    // at each call, which lets a later edit show up on the next refresh without scripting the
    // reply again.
    AppModel &started() {
        core->on("system.snapshot", [this](const QJsonObject &) { return FakeReply::ok(snapshot.bytes()); });
        core->on("team.list", [this](const QJsonObject &) {
            return FakeReply::ok(QJsonDocument(teamMembersJson({member})).toJson(QJsonDocument::Compact));
        });
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        AppModel &app = make();
        await(app.refresh());
        await(app.team().refresh());
        return app;
    }
    // Keeps the model's row order, so comparing the result checks the order of sections and rows
    // as well as which ones are present.
    static QStringList keys(const MaintenanceListModel &list) {
        QStringList result;
        for (int i = 0; i < list.rowCount(); ++i)
            result.append(list.row(i).key);
        return result;
    }
};

TEST_F(MemberLoopsTest, ListsOnlyTheMembersSchedulesAndRuns) {
    // One schedule of each sort: two of Ada's (m1), one of another member's and one unassigned. Of
    // these, s1 alone has a next due time.
    snapshot.schedules = {loopScheduleJson("s1", "Docs", "m1", {}, "2026-03-03T09:00:00Z"),
                          loopScheduleJson("s2", "Deps", "m2"), loopScheduleJson("s3", "Free", std::nullopt),
                          loopScheduleJson("s4", "Tests", "m1")};
    // o1 carries an empty detail and a result, o3 a detail and no result, so each optional line of
    // a run row is seen both filled and blank.
    snapshot.occurrences = {loopRunJson("o1", "m1", "completed", "", "Two links fixed."),
                            loopRunJson("o2", "m2", "running"), loopRunJson("o3", "m1", "queued", "Busy.")};
    AppModel &app = started();
    MemberMaintenanceView view(app, app.team().members().constFirst());
    // The tester stays attached for the whole test, so the refresh further down is checked as
    // well; in Fatal mode an inconsistent model signal aborts the run.
    QAbstractItemModelTester tester(view.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The row numbers used below come from this list: 1 is s1, 2 is s4, 3 is the assign row, 5 is
    // o1 and 6 is o3.
    EXPECT_EQ(keys(*view.listModel()),
              QStringList({"section:Assigned schedules", "schedule:s1", "schedule:s4", "assign",
                           "section:Recent runs", "run:o1", "run:o3"}));
    const MaintenanceListModel &rows = *view.listModel();
    EXPECT_TRUE(rows.row(1).next.startsWith("Next: "));
    EXPECT_TRUE(rows.row(2).next.isEmpty()) << "no next due time, no line";
    EXPECT_TRUE(rows.row(5).next.isEmpty()) << "an empty dispatch detail shows no line";
    EXPECT_EQ(rows.row(5).result, "Two links fixed.");
    EXPECT_EQ(rows.row(6).next, "Busy.");
    EXPECT_TRUE(rows.row(6).detail.startsWith("Due ")) << rows.row(6).detail.toStdString();
    EXPECT_TRUE(rows.row(6).detail.contains(" · through "));

    QStringList offered;
    for (const ScheduledTask &schedule : view.assignable())
        offered.append(schedule.id);
    EXPECT_EQ(offered, QStringList({"s2", "s3"})) << "others' and unassigned, never the member's own";

    // Each run row carries its controls; the assign row its menu.
    auto *controls = qobject_cast<MaintenanceRunControls *>(view.listView()->indexWidget(rows.index(6)));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->occurrence().id, "o3");
    EXPECT_NE(view.listView()->indexWidget(rows.index(3)), nullptr);

    // A refreshed run keeps its row and its controls, which follow the new record.
    QJsonObject stopped = snapshot.occurrences[2].toObject();
    stopped.insert("dispatchState", "needs_attention");
    stopped.insert("revision", 2);
    snapshot.occurrences[2] = stopped;
    await(app.refresh());
    // Compares pointers: the very same widget must survive the refresh, not be replaced by one
    // that looks alike. The new revision below then shows that the kept widget was given the new
    // record.
    EXPECT_EQ(view.listView()->indexWidget(rows.index(6)), controls);
    EXPECT_EQ(controls->occurrence().revision, 2);
    EXPECT_TRUE(controls->offeredButtons().contains("Retry / Resume"));
}

TEST_F(MemberLoopsTest, PauseSwitchFollowsTheStoredState) {
    AppModel &app = started();
    // Stores the requested value in the member record, so the next team.list returns it. The
    // switch can therefore be checked against what the core holds and not just against the click.
    core->on("team.maintenance.pause", [this](const QJsonObject &params) {
        member.insert("maintenancePaused", params.value("paused").toBool());
        return FakeReply::ok("{}");
    });
    MemberMaintenanceView view(app, app.team().members().constFirst());
    EXPECT_FALSE(view.pauseSwitch()->isChecked()) << "absent reads as off";
    // Holding the reply freezes the moment between the click and the core's answer, which would
    // otherwise pass too quickly to check.
    core->hold("team.maintenance.pause");
    view.pauseSwitch()->click();
    // The switch holds the state chosen while the core stores it: a press is heard as one change.
    EXPECT_TRUE(view.pauseSwitch()->isChecked()) << "the switch went back before the refresh";
    EXPECT_TRUE(ui::isBusy(view.pauseSwitch()));
    // Lifting the hold lets later calls through at once, but the request already waiting still has
    // to be released by hand.
    core->hold("team.maintenance.pause", false);
    ASSERT_TRUE(core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !ui::isBusy(view.pauseSwitch()); }))
        << "the switch never stopped waiting";
    EXPECT_TRUE(view.pauseSwitch()->isChecked());
    EXPECT_EQ(core->paramsOf("team.maintenance.pause").constFirst(),
              QJsonObject({{"memberId", "m1"}, {"paused", true}}));

    // This replaces the storing handler, so the member record stays paused from here on, and a
    // switch that follows the stored state has to end up on again.
    core->reply("team.maintenance.pause", FakeReply::failure("The member is busy."));
    // Earlier refreshes have already called team.list, so the count is taken just before the click
    // and compared with itself afterwards.
    const int lists = core->count("team.list");
    view.pauseSwitch()->click();
    ASSERT_TRUE(spinUntil([&] { return view.error().has_value(); }));
    EXPECT_EQ(*view.error(), "The member is busy.");
    EXPECT_TRUE(view.pauseSwitch()->isChecked());
    EXPECT_EQ(core->count("team.list"), lists) << "no refresh after a failure";

    // The reply is valid JSON, a bare string, so this reaches the check on the reply's shape and
    // not a parse failure.
    core->reply("team.maintenance.pause", FakeReply::ok("\"done\""));
    view.pauseSwitch()->click();
    // The previous error may still be set at this point, so waiting for any error could end at
    // once. Waiting for a different value shows that the new press was dealt with.
    ASSERT_TRUE(spinUntil([&] { return view.error() != QStringLiteral("The member is busy."); }));
    EXPECT_TRUE(view.pauseSwitch()->isChecked()) << "a reply that is not an object is a failure";
}

TEST_F(MemberLoopsTest, AssigningAnotherSchedulePreselectsTheMember) {
    snapshot.schedules = {loopScheduleJson("s2", "Deps", "m2")};
    AppModel &app = started();
    MemberMaintenanceView view(app, app.team().members().constFirst());
    // The schedule belongs to m2 while the request names m1. The form must show m1, so the
    // request's member wins over the one stored in the schedule.
    view.openEditor(ScheduleRequest::make(view.assignable().constFirst(), std::nullopt, QString("m1")));
    auto *editor = view.findChild<ScheduleEditor *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->form().assignedMemberId, "m1");
    EXPECT_EQ(editor->windowTitle(), "Edit scheduled task");
    // Rejecting must leave the core untouched: the preselected member is a proposal in the form
    // until the user saves it.
    editor->reject();
    EXPECT_EQ(core->count("schedule.save"), 0);
}

TEST_F(MemberLoopsTest, IntakeListsTheCollectionsSchedules) {
    AppModel &app = started();
    Collection backlog;
    backlog.id = "c1";
    backlog.name = "Ideas";
    IntakeSheet sheet(app, backlog);
    // No schedule exists yet. The same sheet is kept through the refresh below, so the test also
    // covers leaving the empty state while open.
    EXPECT_TRUE(sheet.showsEmptyState());

    // The target list decides what belongs here: s1 targets c1 among others, s2 has no targets,
    // and s3 targets c1 but is switched off. The expected rows are s1 and s3, so a disabled
    // schedule is still listed.
    snapshot.schedules = {loopScheduleJson("s1", "Tickets", std::nullopt, {"c1", "c2"}),
                          loopScheduleJson("s2", "Deps", "m1"), [] {
                              QJsonObject off = loopScheduleJson("s3", "Reviews", "m1", {"c1"});
                              off.insert("enabled", false);
                              return off;
                          }()};
    await(app.refresh());
    EXPECT_FALSE(sheet.showsEmptyState());
    EXPECT_EQ(keys(*sheet.listModel()), QStringList({"schedule:s1", "schedule:s3"}));

    // An existing row's request carries the schedule and the collection but no member, so opening
    // it does not reassign the schedule.
    const ScheduleRequest row = sheet.requestForRow(0);
    ASSERT_TRUE(row.schedule.has_value());
    EXPECT_EQ(row.schedule->id, "s1");
    EXPECT_EQ(row.target, QStringLiteral("c1"));
    EXPECT_FALSE(row.memberId.has_value());

    QDialog *opened = nullptr;
    // Both ways of opening, the add action and a row, report their dialog through this signal, so
    // one variable serves both halves of the test.
    QObject::connect(&sheet, &IntakeSheet::editorOpened, [&](QDialog *editor) { opened = editor; });
    sheet.addIntakeTask();
    auto *editor = qobject_cast<ScheduleEditor *>(opened);
    ASSERT_NE(editor, nullptr);
    // A new task starts with the sheet's collection as its single target.
    EXPECT_EQ(editor->form().targets, QStringList({"c1"}));
    EXPECT_TRUE(editor->form().assignedMemberId.isEmpty()) << "Manual / external agent";
    editor->reject();
    // s1 already targets c1 and c2, and the request adds c1 as target. The form must still show
    // two entries, not c1, c2, c1.
    sheet.activateRow(0);
    editor = qobject_cast<ScheduleEditor *>(opened);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->form().targets, QStringList({"c1", "c2"})) << "the collection is not added again";
    editor->reject();
}

} // namespace

namespace {

// A style under which a single click activates a row, as some desktops set it.
class SingleClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // Answers this one hint and passes the others to the proxied style, so that drawing and
        // sizes stay as they were and a row's position does not shift.
        if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TEST_F(MemberLoopsTest, OneGestureOnARowOpensOneEditor) {
    // One schedule serves both lists: it is assigned to m1 for the member's view and targets c1
    // for the intake sheet.
    snapshot.schedules = {loopScheduleJson("s1", "Tickets", "m1", {"c1"})};
    AppModel &app = started();
    Collection backlog;
    backlog.id = "c1";
    backlog.name = "Ideas";
    // QWidget::setStyle does not take ownership, so the style is declared outside the loops and
    // outlives each view that uses it.
    SingleClickStyle singleClick;
    struct Case {
        const char *list;
        std::function<std::unique_ptr<QDialog>()> make;
        int row;     // the schedule's row
        Qt::Key key; // what opens the current row from the keyboard
    };
    // The member's view has a section heading in row 0, which puts the schedule in row 1. The
    // intake list has no heading, so its schedule is in row 0.
    const Case lists[] = {
        {"member loops",
         [&] { return std::make_unique<MemberMaintenanceView>(app, app.team().members().constFirst()); }, 1,
         Qt::Key_Return},
        // Return is "Done"'s in the intake sheet.
        {"intake", [&] { return std::make_unique<IntakeSheet>(app, backlog); }, 0, Qt::Key_Space},
    };
    enum class Gesture { click, doubleClick, returnKey };
    // Two lists, two styles and three gestures give twelve cases. Each builds a new sheet, so the
    // editors counted at the end come from one gesture alone.
    for (const Case &list : lists) {
        for (const bool single : {false, true}) {
            for (const Gesture gesture : {Gesture::click, Gesture::doubleClick, Gesture::returnKey}) {
                std::unique_ptr<QDialog> sheet = list.make();
                auto *view = sheet->findChild<QListView *>();
                ASSERT_NE(view, nullptr) << list.list;
                if (single)
                    view->setStyle(&singleClick);
                // The sheet must be shown before the row's rectangle is read, since the click
                // needs the position from the finished layout.
                sheet->show();
                const QModelIndex index = view->model()->index(list.row, 0);
                const QPoint at = view->visualRect(index).center();
                switch (gesture) {
                case Gesture::click:
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                    break;
                case Gesture::doubleClick:
                    // A person's double click: a click, then the second press read as a double click.
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                    break;
                case Gesture::returnKey:
                    view->setFocus();
                    // The key acts on the current row, so the row is made current first; the focus
                    // alone does not choose one.
                    view->setCurrentIndex(index);
                    QTest::keyClick(view, list.key);
                    break;
                }
                // Exactly one is required: none means the gesture was ignored, and two mean that a
                // click and an activation from the same gesture were both acted on.
                EXPECT_EQ(sheet->findChildren<ScheduleEditor *>().size(), 1)
                    << list.list << (single ? ", single-click style, gesture " : ", gesture ")
                    << int(gesture);
                // The key press must not also reach a default button and close the sheet under the
                // editor it has just opened.
                EXPECT_TRUE(sheet->isVisible()) << list.list << " gesture " << int(gesture);
                // Passing null puts the view back on the application's style before the sheet is
                // destroyed.
                view->setStyle(nullptr);
            }
        }
    }
}

TEST_F(MemberLoopsTest, ReturnInTheIntakeSheetPressesDoneWhereverTheFocusIs) {
    snapshot.schedules = {loopScheduleJson("s1", "Tickets", std::nullopt, {"c1"})};
    AppModel &app = started();
    Collection backlog;
    backlog.id = "c1";
    backlog.name = "Ideas";
    // Finds a button by its visible text and gives null when there is none. The cast on the last
    // return keeps both return types alike, which the lambda's type deduction needs.
    const auto button = [](QDialog &sheet, const QString &text) {
        for (QPushButton *candidate : sheet.findChildren<QPushButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    // These are the places where Return could be taken by something else: a list row that can be
    // activated, another push button, which Qt lets answer Return while it has the focus, and
    // "Done" itself.
    const struct {
        const char *focus;
        std::function<QWidget *(QDialog &)> widget;
    } cases[] = {
        {"a task row", [](QDialog &sheet) { return sheet.findChild<QListView *>(); }},
        {"\"Add intake task\"", [&](QDialog &sheet) { return button(sheet, "Add intake task"); }},
        {"\"Done\"", [&](QDialog &sheet) { return button(sheet, "Done"); }},
    };
    for (const auto &item : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // A new sheet for each of the six runs, because a successful press closes it.
            IntakeSheet sheet(app, backlog);
            sheet.show();
            // Keyboard focus takes effect in an active window, so the test waits for that before
            // moving it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
            QWidget *focus = item.widget(sheet);
            ASSERT_NE(focus, nullptr) << item.focus;
            focus->setFocus();
            // Without a current row, Return on the list would have nothing to open, and the check
            // for a stray editor would prove nothing.
            if (auto *view = qobject_cast<QListView *>(focus))
                view->setCurrentIndex(view->model()->index(0, 0));
            QTest::keyClick(focus, key);
            EXPECT_TRUE(sheet.findChildren<ScheduleEditor *>().isEmpty())
                << "Intake sheet: Return with the focus on " << item.focus << " opened the schedule editor";
            EXPECT_FALSE(sheet.isVisible())
                << "Intake sheet: Return with the focus on " << item.focus << " left the sheet open, not "
                << "pressing \"Done\"";
        }
    }
}

// The sheet as laid out shows every control whole: the assign button keeps room for its menu arrow beside
// "Assign scheduled task" instead of drawing the arrow over the text.
TEST_F(MemberLoopsTest, TheSheetShowsEveryControlWholeItsAssignArrowBesideTheText) {
    // A schedule and a finished run with a result fill both sections, so the layout check meets
    // section titles, the assign row, run controls and a result line together.
    snapshot.schedules = {loopScheduleJson("s1", "Docs", "m1")};
    snapshot.occurrences = {loopRunJson("o1", "m1", "completed", "", "Two links fixed.")};
    AppModel &app = started();
    MemberMaintenanceView view(app, app.team().members().constFirst());
    view.show();
    // Sizes are final once the window has been laid out and exposed; measuring earlier could
    // report faults that the user never sees.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAbstractButton *assign = nullptr;
    for (QAbstractButton *button : view.findChildren<QAbstractButton *>())
        if (button->text() == "Assign scheduled task")
            assign = button;
    // Makes sure the assign button is really among the controls on show, so that an empty fault
    // list cannot come from its absence.
    ASSERT_NE(assign, nullptr);
    ASSERT_TRUE(assign->isVisible());
    const QStringList faults = layoutFaults(&view);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// A member whose loops never ran has no "Recent runs" heading over an empty list.
TEST_F(MemberLoopsTest, NoRecentRunsHeadingBeforeTheFirstRun) {
    snapshot.schedules = {loopScheduleJson("s1", "Docs", "m1")};
    // The run names schedule s1, which is assigned to m1, but is itself assigned to m2. It must
    // not count as Ada's, so runs are picked by their own member and not through their schedule.
    snapshot.occurrences = {loopRunJson("o2", "m2", "running")};
    AppModel &app = started();
    MemberMaintenanceView view(app, app.team().members().constFirst());
    EXPECT_EQ(keys(*view.listModel()), QStringList({"section:Assigned schedules", "schedule:s1", "assign"}));
}

// "Assigned schedules" and "Recent runs" title the rows under them: a screen reader hears headings, and
// the arrow and page keys, Home and End never stop on them.
TEST_F(MemberLoopsTest, SectionTitlesAreHeadingsTheKeyboardStepsOver) {
    // Two schedules and two runs make seven rows: headings at 0 and 4, schedules at 1 and 2, the
    // assign row at 3 and runs at 5 and 6. The keyboard has to cross the heading in the middle as
    // well as avoid the one at the top.
    snapshot.schedules = {loopScheduleJson("s1", "Docs", "m1"), loopScheduleJson("s2", "Tests", "m1")};
    snapshot.occurrences = {loopRunJson("o1", "m1", "completed"), loopRunJson("o2", "m1", "completed")};
    AppModel &app = started();
    MemberMaintenanceView view(app, app.team().members().constFirst());
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const MaintenanceListModel &rows = *view.listModel();
    QListView *list = view.listView();

    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listInterface, nullptr);
    QAccessibleTableInterface *table = listInterface->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList headings;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Asks the list's accessible table for each row, which is what a screen reader is given,
        // instead of reading the model's own fields.
        QAccessibleInterface *cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        const QString name = cell->text(QAccessible::Name);
        if (rows.row(row).kind != MaintenanceRow::Kind::Section) {
            EXPECT_EQ(cell->role(), QAccessible::ListItem) << name.toStdString();
            continue;
        }
        headings.append(name);
        EXPECT_EQ(cell->role(), QAccessible::Heading)
            << "\"" << name.toStdString() << "\" in Member loops reads as role " << cell->role()
            << ", a list item one can be on, not a heading";
        // A heading must be neither focusable nor disabled. Simply disabling the row would keep
        // the keyboard off it but make it read as an unavailable item.
        EXPECT_FALSE(cell->state().focusable) << name.toStdString();
        EXPECT_FALSE(cell->state().disabled) << name.toStdString() << " reads dimmed";
    }
    EXPECT_EQ(headings, QStringList({"Assigned schedules", "Recent runs"}));

    list->setFocus();
    list->setCurrentIndex(rows.index(1));
    QStringList visited;
    // Notes where the current row is after each key and not just at the end, so a brief stop on a
    // heading in the middle of a walk is caught too.
    const auto press = [&](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(list, key);
            const QModelIndex current = list->currentIndex();
            visited.append(current.isValid() ? rows.row(current.row()).key : QStringLiteral("none"));
        }
    };
    // Starting from row 1, seven presses are more than enough to reach the end, and seven back up
    // to pass the start, so both edges of the list are tried.
    press(Qt::Key_Down, rows.rowCount());
    press(Qt::Key_Up, rows.rowCount());
    press(Qt::Key_PageDown, 2);
    press(Qt::Key_PageUp, 2);
    press(Qt::Key_End, 1);
    press(Qt::Key_Home, 1);
    QStringList stops;
    for (const QString &key : visited)
        if (key.startsWith("section:") && !stops.contains(key))
            stops.append(key);
    EXPECT_TRUE(stops.isEmpty()) << "the keyboard stops on the headings " << stops.join(", ").toStdString()
                                 << " in Member loops: " << visited.join(", ").toStdString();
    // Guards against an empty success: a list that ignored the keys would stop on no heading
    // either, so the walk must have touched both sections.
    EXPECT_TRUE(visited.contains("schedule:s1") && visited.contains("run:o2"))
        << visited.join(", ").toStdString();
    EXPECT_EQ(visited.constLast().toStdString(), "schedule:s1") << "Home goes to the first row one can be on";
}
