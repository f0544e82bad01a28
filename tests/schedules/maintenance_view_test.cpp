// The Loops screen over a scripted core: what it lists in each mode, rows updated in place, the schedule
// editor's save that outlives Cancel, and the run controls' state kept per occurrence.
#include "app_model_fixture.h"
#include "schedule_json.h"

#include "knowledge/views/knowledge_library_view.h"
#include "projects/organization_team_view.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/maintenance_view.h"
#include "schedules/schedule_editor.h"
#include "team/model/team_model.h"
#include "ui/sheets/sheet_scroll_area.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// An empty state leaves out both the dispatch state and the assigned member, so such an occurrence
// is one that was never handed to anybody. With a state, it belongs to member "m1".
QJsonObject occurrenceJson(const QString &id, const QString &status, const QString &state = QString()) {
    QJsonObject occurrence{{"id", id},
                           {"scheduleId", "s1"},
                           {"projectId", "p"},
                           {"title", "Run " + id},
                           {"notes", "Look."},
                           {"dueAt", "2026-03-02T09:00:00Z"},
                           {"coveredThrough", "2026-03-02T09:00:00Z"},
                           {"status", status},
                           {"result", ""},
                           {"targets", QJsonArray{}},
                           {"revision", 1}};
    if (!state.isEmpty()) {
        occurrence.insert("dispatchState", state);
        occurrence.insert("assignedMemberId", "m1");
    }
    return occurrence;
}

class MaintenanceViewTest : public ::testing::Test, public AppModelFixture {
protected:
    ProjectJson project{QStringLiteral("Website")};
    // Built from the project above, which therefore has to be declared first.
    SnapshotJson snapshot = project.snapshot();

    AppModel &started() {
        // The handler reads the snapshot member each time it is called, so a test can edit the
        // member and have the next refresh deliver the edited data. A fixed reply would keep
        // serving the first bytes.
        core->on("system.snapshot", [this](const QJsonObject &) { return FakeReply::ok(snapshot.bytes()); });
        core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        AppModel &app = make();
        await(app.refresh());
        return app;
    }
    // Delivers edits made to the snapshot after started(); the views see nothing of them until
    // this refresh has run.
    void publish() { await(model->refresh()); }
    // The keys in row order, section headings included, so that one comparison checks content,
    // grouping and sorting.
    static QStringList keys(const MaintenanceListModel &list) {
        QStringList result;
        for (int i = 0; i < list.rowCount(); ++i)
            result.append(list.row(i).key);
        return result;
    }
};

TEST_F(MaintenanceViewTest, ModesListTheirRowsAndEmptyStates) {
    AppModel &app = started();
    MaintenanceView view(app);
    EXPECT_EQ(view.content(), MaintenanceContent::UpToDate);
    view.setMode(MaintenanceMode::Schedules);
    EXPECT_EQ(view.content(), MaintenanceContent::NoSchedules);

    // The later schedule is given first on purpose: Schedules mode keeps the order given, s4 then
    // s1, while the Upcoming section of Ready mode sorts by due time, s1 on 1 May before s4 on 4
    // May.
    snapshot.schedules = {scheduleJson("s4", "May 4", "2026-05-04T09:00:00Z"),
                          scheduleJson("s1", "May 1", "2026-05-01T09:00:00Z", {"c"})};
    snapshot.occurrences = {occurrenceJson("o1", "completed"),
                            occurrenceJson("o2", "ready", "needs_attention")};
    // An array element cannot be edited in place as an object, so a copy is changed and assigned
    // back. The team list is empty, so "ghost" matches no member and the row has to say that its
    // member is unavailable.
    snapshot.schedules[1] = [&] {
        QJsonObject s = snapshot.schedules[1].toObject();
        s.insert("assignedMemberId", "ghost");
        return s;
    }();
    publish();
    EXPECT_EQ(keys(*view.listModel()), QStringList({"schedule:s4", "schedule:s1"}));
    EXPECT_EQ(view.listModel()->row(1).runWith, "Run with: Unavailable member");
    EXPECT_TRUE(view.listModel()->row(1).intake);

    view.setMode(MaintenanceMode::Ready);
    // Only o2 is due work, as o1 is completed and shows up in History alone. The headings are rows
    // too, which puts o2 at row 1 and s1 at row 3.
    EXPECT_EQ(keys(*view.listModel()), QStringList({"section:Due work", "occurrence:o2", "section:Upcoming",
                                                    "upcoming:s1", "upcoming:s4"}));
    EXPECT_EQ(view.listModel()->row(1).trailing, "Needs attention");
    EXPECT_EQ(view.listModel()->row(3).trailing, "Intake");
    view.setMode(MaintenanceMode::History);
    EXPECT_EQ(keys(*view.listModel()), QStringList({"section:Previous runs", "occurrence:o1"}));
}

TEST_F(MaintenanceViewTest, OneChangedOccurrenceUpdatesOneRow) {
    MaintenanceListModel list;
    // The tester checks the model's signals and indexes at each change and aborts the test on the
    // first inconsistency.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<Occurrence> occurrences;
    for (int i = 0; i < 50; ++i) {
        Occurrence o;
        o.id = QString::number(i);
        o.title = "Run";
        o.status = "ready";
        o.dueAt = "2026-03-02T09:00:00Z";
        occurrences.append(o);
    }
    // One moment serves all the calls below, so that rows differ only by the edits made here and
    // not by the passing of time.
    const QDateTime now = currentTime();
    list.setRows(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now));
    // The spies are attached after the first fill, so they count only what the later updates emit.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    occurrences[20].title = "Renamed";
    list.setRows(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now));
    ASSERT_EQ(changed.size(), 1);
    // Occurrence 20 sits at row 21 because the section heading takes row 0. Both ends of the
    // changed range must be that row, so a signal covering the whole list would fail.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 21);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 21);
    occurrences.removeAt(10);
    // After the removal above, index 30 is the occurrence with id "31". Of 50 occurrences 49 are
    // left, and 48 of them are still ready; the heading makes 49 rows.
    occurrences[30].status = "completed"; // leaves the timeline
    list.setRows(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now));
    EXPECT_EQ(list.rowCount(), 48 + 1);
    EXPECT_EQ(reset.size(), 0);
    // The number of signals is left open, since neighbouring rows may be removed together; what
    // matters is that rows were removed or inserted without a reset.
    EXPECT_EQ(inserted.size() + removed.size() >= 1, true);
    list.setRows({});
    EXPECT_EQ(list.rowCount(), 0);

    // Kept date labels word the rows as fresh ones do, on the first refresh and the next.
    DateLabelCache labels;
    const QList<MaintenanceRow> fresh = maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now);
    // The first call meets an empty cache and fills it, the second meets the labels kept by the
    // first; both must equal the rows built without a cache.
    EXPECT_EQ(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now, &labels), fresh);
    EXPECT_EQ(maintenanceRows(MaintenanceMode::Ready, {}, occurrences, {}, now, &labels), fresh);
}

// Rows keyed by the letters of a word: each case turns one list into another. Every row that stays in
// both is kept through the change, moved where it moved, never removed and put back, so a view keeps its
// place and selection on it; and the model ends as the new list.
TEST(MaintenanceListModelTest, RowsThatStayAreKeptThroughMovesInsertionsAndRemovals) {
    // The title is a parameter so that the second list can carry new titles under the same keys,
    // which shows that a kept row also takes over its new content.
    const auto rowsOf = [](const QString &keys, const QString &title = QStringLiteral("Loop")) {
        QList<MaintenanceRow> rows;
        for (const QChar key : keys) {
            MaintenanceRow row;
            row.kind = MaintenanceRow::Kind::Upcoming;
            row.key = key;
            row.title = title + key;
            rows.append(row);
        }
        return rows;
    };
    QString many; // past the moves the model makes one by one
    // 200 distinct characters from 0x100 upwards, so each key is unique. Turned round, an even
    // number of rows leaves none in its old place.
    for (int i = 0; i < 200; ++i)
        many.append(QChar(0x100 + i));
    QString reversed = many;
    std::reverse(reversed.begin(), reversed.end());
    const struct {
        const char *change;
        QString from;
        QString to;
        // False where the model may give up moving rows singly. A row that stays may then lose its
        // index, but an index that is still valid must point at its own key.
        bool keepsMovers;
    } cases[] = {
        {"a loop falls due: a section and its occurrence come first, its schedule moves to the end",
         "UabcdefghijklmnopqrstVWXYZ", "DoUbcdefghijklmnopqrstVWXYZa", true},
        {"its run ends: the section and occurrence go", "DoUbcdefgha", "Ubcdefgha", true},
        {"one row moves up", "abcdefgh", "agbcdefh", true},
        {"two rows swap", "abcdefgh", "hbcdefga", true},
        {"rows come and go between kept ones", "abcdefgh", "xaczeyfgh", true},
        {"all change", "abc", "xyz", true},
        {"from nothing", "", "abc", true},
        {"to nothing", "abc", "", true},
        {"a long list turned round", many, reversed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        MaintenanceListModel list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.setRows(rowsOf(c.from));
        // A persistent index follows its row through a move and turns invalid when the row is
        // removed. It thus tells a true move from a removal and a new insertion, which the final
        // keys alone could not.
        QList<std::pair<QChar, QPersistentModelIndex>> held;
        for (int row = 0; row < list.rowCount(); ++row)
            held.append({c.from.at(row), QPersistentModelIndex(list.index(row))});
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        list.setRows(rowsOf(c.to, QStringLiteral("Renamed ")));
        QString keys;
        for (int row = 0; row < list.rowCount(); ++row) {
            keys.append(list.row(row).key);
            EXPECT_EQ(list.index(row).data(Qt::DisplayRole).toString(), "Renamed " + list.row(row).key);
        }
        EXPECT_EQ(keys, c.to);
        EXPECT_EQ(reset.size(), 0);
        // A key missing from the new list must have lost its index. Any other key is checked for
        // still being at its row, except a mover in the long list whose index was dropped.
        for (const auto &[key, index] : held) {
            if (!c.to.contains(key)) {
                EXPECT_FALSE(index.isValid()) << "the row " << QString(key).toStdString() << " left";
            } else if (c.keepsMovers || index.isValid()) {
                EXPECT_TRUE(index.isValid() && list.row(index.row()).key == key)
                    << "the row " << QString(key).toStdString()
                    << " stayed but was taken out and put back, or its index now holds another row";
            }
        }
    }
}

TEST_F(MaintenanceViewTest, SaveOutlivesCancelAndStillRefreshes) {
    AppModel &app = started();
    core->reply("schedule.save", FakeReply::ok("{}"));
    // Holding the reply keeps the save pending while the editor is cancelled and destroyed.
    core->hold("schedule.save");
    // The application's own refreshes may list the members too.
    const int listed = core->count("team.list");
    auto *editor = new ScheduleEditor(app, ScheduleRequest::make(std::nullopt, QString("c1")));
    // The test never deletes the editor itself; the guard turns null once the editor has gone,
    // which the test waits for after Cancel.
    QPointer<ScheduleEditor> guard(editor);
    editor->show();
    // Waits until the editor's opening request for the members has gone out, counted from before
    // the editor was made.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.list") > listed; }));
    editor->findChild<QLineEdit *>()->setText("Triage");
    editor->save();
    EXPECT_TRUE(editor->saving());
    editor->reject(); // Cancel while the save runs
    ASSERT_TRUE(spinUntil([&] { return guard.isNull(); }));
    // Counted once the editor is gone and before the reply is released, so the extra snapshot
    // request can only come after the save's answer was let through.
    const int refreshes = core->count("system.snapshot");
    ASSERT_TRUE(core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return core->count("system.snapshot") > refreshes; }));
    const QJsonObject sent = core->paramsOf("schedule.save").constFirst();
    EXPECT_EQ(sent.value("targets").toArray(), QJsonArray({"c1"}));
    // A missing key would read as undefined, for which isNull() is false, so this also checks that
    // the member is sent explicitly as null.
    EXPECT_TRUE(sent.value("assignedMemberId").isNull());
}

TEST_F(MaintenanceViewTest, AnUndecodableMemberListStillOffersManual) {
    AppModel &app = started();
    // Replaces the empty list from started(). The id is a number where text is expected, so
    // decoding fails at the first entry and the error must name it.
    core->reply("team.list", FakeReply::ok(R"({"members":[{"id":3}]})"));
    ScheduleEditor editor(app, ScheduleRequest::make(std::nullopt, std::nullopt, QString("m9")));
    ASSERT_TRUE(spinUntil([&] { return editor.error().has_value(); }));
    EXPECT_TRUE(editor.error()->contains("members[0]")) << editor.error()->toStdString();
    auto *runWith = editor.findChild<QComboBox *>();
    ASSERT_NE(runWith, nullptr);
    EXPECT_EQ(runWith->itemText(0), "Manual / external agent");
    // No member could be loaded, so "m9" cannot be named; the editor must still show that a member
    // is set instead of falling back to Manual.
    EXPECT_EQ(runWith->currentText(), "Unavailable member");
}

// On first display every row of the editor has the height it needs: none is squeezed, so none runs into
// the next (the Repeat row into the Instructions box above it).
// Each row of the editor's form has the height it needs and starts below the one above.
// The form scrolls inside the sheet where it is taller than the sheet: its rows are checked within it,
// and the rows below it (its message, the buttons) within the sheet.
void expectRowsApart(QWidget &editor, QLayout *layout, const char *when) {
    ASSERT_TRUE(layout);
    // Starts at -1 so that a first row at the very top, 0, still counts as below it.
    int previousBottom = -1;
    QString previous = QStringLiteral("the top");
    for (int at = 0; at < layout->count(); ++at) {
        QLayoutItem *item = layout->itemAt(at);
        const QRect area = item->geometry();
        // Hidden or empty items take no space and would otherwise count as squeezed or
        // overlapping.
        if (item->isEmpty() || area.isEmpty())
            continue;
        // The name serves only the failure messages: a label's first 30 characters, a widget's
        // accessible name, or the label that opens a nested row, with the position as fallback.
        QString name = QStringLiteral("row %1").arg(at);
        if (QWidget *widget = item->widget()) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                name = '"' + label->text().left(30) + '"';
            else if (!widget->accessibleName().isEmpty())
                name = widget->accessibleName();
        } else if (QLayout *row = item->layout(); row && row->count() > 0 && row->itemAt(0)->widget()) {
            if (auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget()))
                name = QStringLiteral("the \"%1\" row").arg(label->text());
        }
        auto *scroll = dynamic_cast<ui::SheetScrollArea *>(item->widget());
        if (scroll) {
            ASSERT_TRUE(scroll->widget());
            // The content is checked against its own widget, in whose coordinates its rows lie. A
            // failed assertion in there ends only that inner call, and the outer rows are still
            // checked.
            expectRowsApart(*scroll->widget(), scroll->widget()->layout(), when);
        }
        // The scroll area may be shorter than its content, so no height is asked of it. Wrapping
        // text needs a height that depends on the width it actually got; the rest must have their
        // minimum height.
        const int needed = scroll                      ? 0
                           : item->hasHeightForWidth() ? item->minimumHeightForWidth(area.width())
                                                       : item->minimumSize().height();
        EXPECT_GE(area.height(), needed)
            << "Schedule editor, " << when << ": " << name.toStdString() << " is squeezed";
        // A widget of fixed height keeps its height inside a squeezed area, and overlaps what follows.
        const QRect drawn = item->widget() ? item->widget()->geometry() : area;
        // The bottom of a rectangle is its last pixel row: a row at 0 with height 20 ends at 19,
        // and the next may start at 20 but not at 19.
        EXPECT_GT(drawn.top(), previousBottom) << "Schedule editor, " << when << ": " << name.toStdString()
                                               << " is drawn over " << previous.toStdString();
        previousBottom = drawn.bottom();
        previous = name;
    }
    EXPECT_LE(previousBottom, editor.height()) << "Schedule editor, " << when << ": the buttons are cut off";
}

void expectRowsApart(ScheduleEditor &editor, const char *when) {
    // Lets pending layout work finish, as the geometries read next would otherwise be those from
    // before the last message or resize.
    QApplication::processEvents();
    expectRowsApart(editor, editor.layout(), when);
}

TEST_F(MaintenanceViewTest, TheEditorsRowsNeverOverlapAsItsMessagesCome) {
    AppModel &app = started();
    {
        // The inner scope destroys this editor before the failing reply is set and the second
        // editor opens.
        ScheduleEditor editor(app, ScheduleRequest::make(std::nullopt, QString("c1")));
        editor.show();
        expectRowsApart(editor, "opened");
    }
    // The core refuses the time; its message takes a row, two lines at the sheet's width.
    core->reply("schedule.save",
                FakeReply::failure("Use a 24-hour time such as 09:00 or 17:30 for the time of day. The time "
                                   "given could not be read, so the scheduled task was not saved."));
    ScheduleEditor editor(app, ScheduleRequest::make(std::nullopt));
    editor.show();
    QApplication::processEvents();
    editor.findChild<QLineEdit *>()->setText("Docs");
    // The button is found by its text and clicked, as a user would save. If none matched, no error
    // would arrive and the wait below would fail.
    for (QPushButton *button : editor.findChildren<QPushButton *>()) {
        if (button->text() == "Save task")
            button->click();
    }
    ASSERT_TRUE(spinUntil([&] { return editor.error().has_value(); }));
    expectRowsApart(editor, "after the core refused the time");
}

TEST_F(MaintenanceViewTest, ControlsKeepTheirErrorAcrossARebuild) {
    snapshot.occurrences = {occurrenceJson("o2", "ready", "stopped")};
    snapshot.schedules = {scheduleJson("s1", "Docs")};
    AppModel &app = started();
    core->reply("maintenance.attention", FakeReply::failure("Refused."));
    // Declared before the controls and handed to both sets of them: the error is kept here under
    // the occurrence's id, not in the widgets, and so can outlast them.
    MaintenanceRunState state;
    auto controls =
        std::make_unique<MaintenanceRunControls>(app, state, app.snapshot().occurrences.constFirst());
    EXPECT_EQ(controls->offeredButtons(), QStringList({"Dismiss attention", "Change assignment"}))
        << "no loaded member: no Retry";
    // The first button found is taken to be the one that dismisses; the refusal scripted for
    // "maintenance.attention" then has to arrive as the entry's error.
    auto *dismiss = controls->findChild<QPushButton *>();
    dismiss->click();
    ASSERT_TRUE(spinUntil([&] { return state.entry("o2").error.has_value(); }));
    // New controls over the same state stand for a rebuild. The error must still be there, and the
    // entry must no longer be marked as acting once the refusal has come.
    controls = std::make_unique<MaintenanceRunControls>(app, state, app.snapshot().occurrences.constFirst());
    EXPECT_EQ(state.entry("o2").error, QStringLiteral("Refused."));
    EXPECT_FALSE(state.entry("o2").acting);
}

// A screen's subtitle beside the stretch of its header stays on one line in a wide window and wraps,
// whole, only in a narrow one.
TEST_F(MaintenanceViewTest, ScreenSubtitlesWrapOnlyWhenTheyMust) {
    AppModel &app = started();
    const struct {
        const char *screen;
        const char *subtitle;
        // Each screen is made only when its turn comes in the loop, so one screen is alive at a
        // time.
        std::function<std::unique_ptr<QWidget>()> make;
    } screens[] = {
        {"Loops", "Scheduled tasks and automations.", [&] { return std::make_unique<MaintenanceView>(app); }},
        {"Team overview", "See who is working and who needs your input.",
         [&] { return std::make_unique<OrganizationTeamView>(app, app.team(), std::nullopt); }},
        {"Company Docs", "Reference documents shared across conversations.",
         [&] { return std::make_unique<KnowledgeLibraryView>(app.team(), std::nullopt, false); }},
    };
    for (const auto &item : screens) {
        std::unique_ptr<QWidget> screen = item.make();
        QLabel *subtitle = nullptr;
        // The label is recognised by its exact text, so rewording a subtitle in a screen fails the
        // assertion below until the table is changed too.
        for (QLabel *label : screen->findChildren<QLabel *>())
            subtitle = label->text() == item.subtitle ? label : subtitle;
        ASSERT_NE(subtitle, nullptr) << item.screen;
        const int line = subtitle->fontMetrics().height();
        screen->resize(1600, 900);
        screen->show();
        QApplication::processEvents();
        // One and a half lines is the limit: with a line of 16 pixels a single line stays under
        // 24, while two lines would need 32.
        EXPECT_LT(subtitle->height(), line * 3 / 2)
            << item.screen << ": the subtitle \"" << item.subtitle << "\" wraps in " << subtitle->width()
            << " px with the screen 1600 px wide";
        // Narrower than its line: it wraps, and every line shows.
        screen->resize(320, 900);
        QApplication::processEvents();
        // One pixel of slack is allowed between the height given and the height the wrapped text
        // needs at this width.
        EXPECT_GE(subtitle->height() + 1, subtitle->heightForWidth(subtitle->width()))
            << item.screen << ": the subtitle is cut in a narrow window";
        EXPECT_LE(subtitle->geometry().right(), screen->width()) << item.screen;
    }
}

} // namespace
