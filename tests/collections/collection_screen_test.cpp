// The collection screens over a scripted core: their panes and header, the roadmap mode picker, the
// unsaved-changes banner, the daily allowance field, the inspector pane, the planning and milestones
// sheets and drops onto the dates roadmap.
#include "accessible_events.h"
#include "collections/collection_view.h"
#include "collections/dates_roadmap.h"
#include "collections/dates_roadmap_delegate.h"
#include "collections/dates_roadmap_model.h"
#include "collections/entry_detail_sheet.h"
#include "collections/entry_inspector.h"
#include "collections/entry_planning_view.h"
#include "collections/milestones_view.h"
#include "collections/new_entry_sheet.h"
#include "collections/pace_controls.h"
#include "main_window_fixture.h"
#include "outline/views/native_outline.h"
#include "platform/background_pool.h"
#include "shell/detail_view.h"
#include "ui/sheets/busy_area.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::await;
using test::FakeReply;
using test::WindowHarness;

// Alpha with entries in Features (C1): a backlog idea, a roadmap branch and a trashed roadmap entry.
test::SnapshotJson withEntries(const QString &roadmapMode = QStringLiteral("list"), qint64 revision = 1,
                               qint64 dailyLimit = 3) {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    // QJsonArray::at() hands out a copy, so the changed collection has to be put back with
    // replace() below. Without that the mode, revision and limit asked for would be lost.
    QJsonObject features = snapshot.collections.at(0).toObject();
    features.insert("roadmapMode", roadmapMode);
    features.insert("revision", revision);
    features.insert("dailyLimit", dailyLimit);
    snapshot.collections.replace(0, features);
    // entryJson() puts an entry in the backlog; this takes it by value and returns it moved to the
    // roadmap, leaving the other keys as they were.
    const auto roadmap = [](QJsonObject entry) {
        entry.insert("placement", "roadmap");
        return entry;
    };
    QJsonObject task = roadmap(test::entryJson("E2", "C1", "Sign-in", 1));
    task.insert("isTask", true);
    QJsonObject trashed = roadmap(test::entryJson("E9", "C1", "Old", 9));
    trashed.insert("deletedAt", "2024-05-01T09:00:00Z");
    // The order in the list matters as well as the positions: the test of the empty states picks
    // entries 1 to 3 by index and expects E2, its child E3 and the trashed E9. Add new entries at
    // the end.
    snapshot.entries = {test::entryJson("E1", "C1", "Idea", 0), task,
                        roadmap(test::entryJson("E3", "C1", "Form", 0, QStringLiteral("E2"))), trashed,
                        roadmap(test::entryJson("E4", "C1", "Plan", 2))};
    // E2 and its child E3 are forecast for the same day, while E4 has no forecast, so the dates
    // roadmap gets both dated and undated entries.
    snapshot.forecasts = {QJsonObject{{"entryId", "E2"}, {"date", "2024-05-02"}},
                          QJsonObject{{"entryId", "E3"}, {"date", "2024-05-02"}}};
    return snapshot;
}

// Holds the model and its scripted core for one test. Replies and snapshots needed from the
// beginning are set on the harness before start(); what is set later reaches the model through a
// refresh or the next call. A view is built after start(), because features() reads the collection
// from the model's snapshot.
class CollectionScreenTest : public ::testing::Test {
protected:
    WindowHarness harness{withEntries()};
    AppModel &model() { return *harness.model; }
    // Returns a copy of the first collection, so a view built from it begins with the revision of
    // that moment. The snapshot must hold at least one collection.
    Collection features() { return model().snapshot().collections.first(); }
    // The id must be in the current snapshot, as the result of the search is dereferenced at once.
    // What comes back is a copy: the tests change its fields freely without touching the model.
    Entry entry(const QString &id) { return *findEntry(model().snapshot().entries, id); }
    // Gives the parameters of each call of a method, oldest first, as compact JSON. QJsonObject
    // keeps its keys sorted, so the expected strings list them alphabetically ("expectedRevision",
    // "id", "roadmapMode") whatever order the sender inserted them in.
    QStringList sent(const QString &method) {
        QStringList out;
        for (const QJsonObject &params : harness.core->paramsOf(method))
            out.append(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
        return out;
    }
};

TEST_F(CollectionScreenTest, BacklogAndRoadmapScreensHoldTheirOwnPanesAndControls) {
    harness.start();
    // The third argument picks the screen: false for the Backlog alone, true for the roadmap. Both
    // are built from the same model here, so the differences checked below come from that flag
    // alone.
    CollectionView backlog(model(), features(), false, collectionOutlines(model()));
    EXPECT_TRUE(backlog.findChild<QPushButton *>(QStringLiteral("steps")));
    EXPECT_TRUE(backlog.findChild<QPushButton *>(QStringLiteral("milestones")));
    EXPECT_FALSE(backlog.paceControls());
    EXPECT_TRUE(backlog.outline(QStringLiteral("backlog")));
    EXPECT_FALSE(backlog.outline(QStringLiteral("roadmap")));
    EXPECT_EQ(backlog.panes()->count(), 2) << "the Backlog and the inspector";
    EXPECT_GE(backlog.panes()->widget(0)->minimumWidth(), 330);
    EXPECT_EQ(backlog.findChild<QLabel *>(QStringLiteral("collectionSubtitle"))->text(),
              QStringLiteral("Ideas and context, at any depth."));
    // Only E1 is in the backlog; the other four entries were placed on the roadmap, one of them in
    // the trash.
    EXPECT_EQ(backlog.findChild<QLabel *>(QStringLiteral("entryCount"))->text(), QStringLiteral("1"));

    CollectionView roadmap(model(), features(), true, collectionOutlines(model()));
    EXPECT_FALSE(roadmap.findChild<QPushButton *>(QStringLiteral("steps")));
    ASSERT_TRUE(roadmap.paceControls());
    EXPECT_TRUE(roadmap.outline(QStringLiteral("roadmap")));
    // One more than the Backlog screen has, as the roadmap gets a pane of its own.
    EXPECT_EQ(roadmap.panes()->count(), 3);
    EXPECT_EQ(roadmap.panes()->widget(0)->minimumWidth(), 230);
    EXPECT_EQ(roadmap.panes()->widget(1)->minimumWidth(), 260);
    // The view is never shown, so isVisible() would be false for each of its children.
    // isVisibleTo() asks whether the label would show if the view did.
    EXPECT_FALSE(roadmap.emptyState(QStringLiteral("roadmap"))->isVisibleTo(&roadmap));

    // "New entry" goes into the Backlog on the roadmap screen too.
    roadmap.findChild<QPushButton *>(QStringLiteral("newEntry"))->click();
    ASSERT_FALSE(model().outlineChanges().isEmpty());
    // The queued change holds one of several kinds of action. get_if gives null for another kind,
    // which the assertion catches before the fields are read.
    const auto *insert = std::get_if<OutlineChange::Insert>(&model().outlineChanges().first().action);
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->entry.placement, QStringLiteral("backlog"));
    EXPECT_EQ(insert->entry.collectionId, QStringLiteral("C1"));
}

// The outline the shell builds for a pane hands "add a child with notes" back to the screen, which opens
// the new-entry sheet under that entry.
TEST_F(CollectionScreenTest, AChildWithNotesFromTheOutlineOpensTheNewEntrySheet) {
    harness.start();
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    auto *outline = qobject_cast<NativeOutline *>(view.outline(QStringLiteral("backlog")));
    ASSERT_TRUE(outline);
    outline->perform(QStringLiteral("childWithNotes"), QStringLiteral("E1"));
    // The sheet belongs to the view and may be deleted once it closes, hence the guarded pointer.
    QPointer<NewEntrySheet> sheet = view.findChild<NewEntrySheet *>();
    ASSERT_TRUE(sheet) << "no new-entry sheet opened";
    ASSERT_TRUE(sheet->request().parent);
    EXPECT_EQ(sheet->request().parent->id, QStringLiteral("E1"));
    EXPECT_EQ(sheet->request().placement, QStringLiteral("backlog"));
    sheet->reject();
}

TEST_F(CollectionScreenTest, TheFooterNamesKeysAsTheMenusOfThisDesktopDo) {
    harness.start();
    struct Case {
        bool roadmap;
        QString hint;
    };
    const Case cases[] = {
        {true, "Drag between panes \u00b7 Return Next entry \u00b7 Tab Indent \u00b7 Shift+Tab Outdent "
               "\u00b7 Alt+Return Child \u00b7 Ctrl+Tab Next control"},
        {false, "Edit titles inline \u00b7 Return Next entry \u00b7 Tab Indent \u00b7 Shift+Tab Outdent "
                "\u00b7 Alt+Return Child \u00b7 Esc Cancel edit \u00b7 Ctrl+Tab Next control"},
    };
    for (const Case &c : cases) {
        // A new view for each case, destroyed at the end of the turn, so findChild cannot meet the
        // footer of the other screen.
        CollectionView view(model(), features(), c.roadmap, collectionOutlines(model()));
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("footerHint"))->text(), c.hint);
    }
}

TEST_F(CollectionScreenTest, EmptyStatesFollowTheProjectedOutlineWithClosedTasksLeftOut) {
    test::SnapshotJson snapshot = withEntries();
    // Keeps E2, its child E3 and the trashed E9 and drops E1 and E4. The backlog is then truly
    // empty, while the roadmap still has entries in the snapshot but none that should be shown.
    snapshot.entries = {snapshot.entries.at(1), snapshot.entries.at(2), snapshot.entries.at(3)};
    harness.setSnapshot(snapshot);
    // The same snapshot with a completed run for E2, which is what makes the task count as closed.
    // It is in place before start(), so the view is built with the run already known.
    harness.core->reply(QStringLiteral("system.snapshot"),
                        FakeReply::ok(WindowHarness::withRuns(snapshot, QJsonArray{[] {
                                                                  QJsonObject run =
                                                                      WindowHarness::runJson("completed");
                                                                  run.insert("entryId", "E2");
                                                                  return run;
                                                              }()})));
    harness.start();
    CollectionView view(model(), features(), true, collectionOutlines(model()));
    EXPECT_FALSE(view.emptyState(QStringLiteral("backlog"))->isHidden()) << "no backlog entries";
    EXPECT_FALSE(view.emptyState(QStringLiteral("roadmap"))->isHidden())
        << "a completed task and what lies under it do not count; neither does a trashed entry";
    // The label must let the mouse through to what lies beneath it, or it would swallow clicks and
    // drops meant for the empty pane.
    EXPECT_TRUE(view.emptyState(QStringLiteral("backlog"))->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Held, the create gets no answer, so the new entry exists only as a queued change. That parts
    // the two sources checked next: the empty state follows the outline with its queued changes,
    // the count follows the snapshot.
    harness.core->hold(QStringLiteral("entry.create"));
    view.findChild<QPushButton *>(QStringLiteral("newEntry"))->click();
    EXPECT_TRUE(view.emptyState(QStringLiteral("backlog"))->isHidden()) << "a queued entry hides it at once";
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("entryCount"))->text(), QStringLiteral("0"))
        << "the count follows the snapshot";
    harness.core->abandonHeldCalls();
}

// The choice makes a full round: the click sends collection.update, the checked segment stays as
// it was, and only a refreshed snapshot moves it. The scripted core does not change its snapshot
// by itself, so the test does that between the two halves.
TEST_F(CollectionScreenTest, TheModePickerAsksTheCoreAndFollowsTheSnapshot) {
    harness.start();
    harness.core->reply(QStringLiteral("collection.update"), FakeReply::ok("{}"));
    CollectionView view(model(), features(), true, collectionOutlines(model()));
    ASSERT_TRUE(view.modeButton("list")->isChecked());
    view.modeButton("dates")->click();
    EXPECT_FALSE(view.modeButton("dates")->isChecked()) << "nothing changes before the snapshot does";
    // The call goes out after click() has returned, so the test runs the event loop until it is
    // counted.
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.update")) == 1; }));
    EXPECT_EQ(sent(QStringLiteral("collection.update")),
              QStringList{R"({"expectedRevision":1,"id":"C1","roadmapMode":"dates"})"});

    // Revision 2 stands for the collection as the core would hold it after the update.
    harness.setSnapshot(withEntries(QStringLiteral("dates"), 2));
    await(model().refresh());
    EXPECT_TRUE(view.modeButton("dates")->isChecked());
    ASSERT_TRUE(view.datesRoadmap());
    EXPECT_TRUE(view.datesRoadmap()->isVisibleTo(&view));
    // Watches the row model for breaches of the item model's rules while the rows arrive. In this
    // mode a breach is logged as a warning and does not end the run.
    QAbstractItemModelTester tester(view.datesRoadmap()->rowsModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // The rows are worked out in the background; until then rowOfEntry() would look in the rows of
    // before.
    ASSERT_TRUE(test::spinUntil([&] { return !view.datesRoadmap()->rowsPending(); }));
    EXPECT_EQ(view.datesRoadmap()->rowsModel()->rowOfEntry(QStringLiteral("E2")), 2);

    // A mode the picker does not know selects no segment and shows the outline.
    harness.setSnapshot(withEntries(QStringLiteral("kanban"), 3));
    await(model().refresh());
    EXPECT_FALSE(view.modeButton("dates")->isChecked());
    EXPECT_FALSE(view.modeButton("list")->isChecked());
    EXPECT_FALSE(view.datesRoadmap()->isVisibleTo(&view));
    EXPECT_TRUE(view.outline(QStringLiteral("roadmap"))->isVisibleTo(&view));
}

// The roadmap's segments go as Work's and Loops' do: the chosen one is a Tab stop and the arrows move to
// the other, choosing it.
TEST_F(CollectionScreenTest, TheModePickerMovesWithTheArrows) {
    harness.start();
    harness.core->reply(QStringLiteral("collection.update"), FakeReply::ok("{}"));
    CollectionView view(model(), features(), true, collectionOutlines(model()));
    view.resize(1200, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QAbstractButton *list = view.modeButton("list");
    QAbstractButton *dates = view.modeButton("dates");
    ASSERT_TRUE(list->isChecked());
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus) << "the chosen segment is a Tab stop";
    list->setFocus(Qt::TabFocusReason);
    // The focus moves at once although the snapshot still says "list". The keyboard therefore does
    // not wait for the core, unlike the checked state.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), dates) << "Right went nowhere";
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("collection.update")) == 1; }));
    EXPECT_EQ(sent(QStringLiteral("collection.update")),
              QStringList{R"({"expectedRevision":1,"id":"C1","roadmapMode":"dates"})"});
    QTest::keyClick(dates, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), list) << "Left went nowhere";
}

// Follows one queued change through failure, retry, a second failure and discard. The scripted
// failure stays in force throughout, so holding and releasing the call decides when the writer is
// running and when it has stopped.
TEST_F(CollectionScreenTest, TheBannerRetriesAndDiscardsButNeverWhileTheWriterRuns) {
    harness.start();
    harness.core->reply(QStringLiteral("entry.create"), FakeReply::failure(QStringLiteral("Disk full.")));
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    view.show();
    EXPECT_TRUE(view.banner()->isHidden());
    model().insertOutlineEntry(QStringLiteral("C1"), QStringLiteral("backlog"), std::nullopt, false);
    ASSERT_TRUE(test::spinUntil([&] { return !view.banner()->isHidden(); }));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("bannerMessage"))->text(),
              QStringLiteral("Disk full."));

    // Retry resends; held, the writer runs and Discard must leave the queue alone.
    harness.core->hold(QStringLiteral("entry.create"));
    view.findChild<QPushButton *>(QStringLiteral("retryChanges"))->click();
    // Hidden as soon as Retry is pressed, before the core has answered.
    EXPECT_TRUE(view.banner()->isHidden());
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
    ASSERT_TRUE(model().outlineWriterRunning());
    view.findChild<QPushButton *>(QStringLiteral("discardChanges"))->click();
    EXPECT_EQ(model().outlineChanges().size(), 1) << "ignored while the writer runs";

    // The released call gets the scripted "Disk full." again, so the writer stops and the banner
    // returns. Only now may Discard empty the queue.
    harness.core->releaseNext();
    ASSERT_TRUE(test::spinUntil([&] { return !view.banner()->isHidden(); }));
    view.findChild<QPushButton *>(QStringLiteral("discardChanges"))->click();
    EXPECT_TRUE(model().outlineChanges().isEmpty());
    EXPECT_TRUE(view.banner()->isHidden());
    // Discarding also drops the titles being typed for the entries, which would otherwise outlive
    // the rows they belong to.
    EXPECT_TRUE(model().inlineTitleDrafts().isEmpty());
}

// Retry or Discard pressed with the keyboard ends the banner, and the button with it: the keyboard goes back
// to the outline the changes were made in, not on to the next control along ("Show scheduled / completed").
TEST_F(CollectionScreenTest, TheBannersButtonsGiveTheKeyboardBackToTheOutlineAsTheBannerGoes) {
    harness.start();
    harness.core->reply(QStringLiteral("entry.create"), FakeReply::failure(QStringLiteral("Disk full.")));
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    model().insertOutlineEntry(QStringLiteral("C1"), QStringLiteral("backlog"), std::nullopt, false);
    ASSERT_TRUE(test::spinUntil([&] { return !view.banner()->isHidden(); }));
    // Retry, held, fails again once released: the banner comes back for Discard.
    harness.core->hold(QStringLiteral("entry.create"));
    // The order matters: Retry leaves the change in the queue, and its second failure brings the
    // banner back for the next turn. Discard empties the queue, so after it no banner would come
    // for another button.
    for (const char *button : {"retryChanges", "discardChanges"}) {
        SCOPED_TRACE(button);
        auto *pressed = view.findChild<QPushButton *>(QString::fromLatin1(button));
        pressed->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key_Space);
        EXPECT_TRUE(view.banner()->isHidden());
        QWidget *outline = view.outline(QStringLiteral("backlog"));
        QWidget *focus = QApplication::focusWidget();
        // The outline may hand the focus on to a widget inside it, such as its viewport or a title
        // editor, so a descendant counts too.
        EXPECT_TRUE(focus && (focus == outline || outline->isAncestorOf(focus)))
            << "the keyboard went to " << (focus ? focus->metaObject()->className() : "nothing") << " "
            << (focus ? focus->accessibleName().toStdString() : std::string());
        if (QLatin1String(button) == QLatin1String("retryChanges")) {
            ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
            harness.core->releaseNext();
            ASSERT_TRUE(test::spinUntil([&] { return !view.banner()->isHidden(); }));
        }
    }
}

TEST_F(CollectionScreenTest, TheAllowanceFieldSavesOnceOnlyWhenChangedAndRefusesBadInput) {
    harness.start();
    harness.core->reply(QStringLiteral("collection.update"), FakeReply::ok("{}"));
    // The controls are tested on their own, without the screen around them. They still take the
    // allowance from the model's snapshot and write through the same core.
    PaceControls pace(model(), features());
    QLineEdit *field = pace.limitField();
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    // Sends the focus-out event straight to the field. The controls are never shown here, so the
    // field could not gain and lose the real focus.
    const auto leave = [&] {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(field, &out);
    };

    leave();
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a save that was only posted the chance to run; without this the count of 0 would prove
    // little.
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.update")), 0) << "unchanged: nothing sent";

    // One value for each way to be wrong: above 10,000, below 0, not whole, a leading space and
    // nothing at all.
    for (const char *bad : {"10001", "-1", "1.5", " 5", ""}) {
        // Cleared for each value, or the message left by the one before would satisfy the check.
        model().setErrorMessage(std::nullopt);
        field->setText(QString::fromUtf8(bad));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(model().errorMessage(),
                  QStringLiteral("Enter a whole number from 0 to 10,000. Zero turns on No daily limit."))
            << bad;
        EXPECT_EQ(field->text(), QStringLiteral("3")) << "the saved allowance comes back";
    }
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.update")), 0);

    // A leading plus sign is allowed: "+7" is read as 7 and sent as the number 7.
    field->setText(QStringLiteral("+7"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(pace.saving());
    EXPECT_TRUE(field->isEnabled() && ui::isBusy(field)) << "the field waits, keeping the keyboard";
    // Leaving the field and a second Return each save a changed text on their own. While the first
    // save is under way neither may send again, so the list below holds a single call.
    leave();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !pace.saving(); }));
    EXPECT_EQ(sent(QStringLiteral("collection.update")),
              QStringList{R"({"dailyLimit":7,"expectedRevision":1,"id":"C1"})"})
        << "once, whatever followed the Return";
    EXPECT_EQ(field->text(), QStringLiteral("3")) << "the snapshot still says 3";

    // Leaving the field with a changed text saves; the check box sends only its own key.
    field->setText(QStringLiteral("-0"));
    // "-0" is read as 0, which is in range and differs from the saved 3, so it is sent, and as a
    // plain 0. The minus sign alone is no reason to refuse: "-1" failed above because of its
    // value.
    leave();
    ASSERT_TRUE(test::spinUntil([&] { return !pace.saving(); }));
    pace.noLimitBox()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !pace.saving(); }));
    // The first call was checked above, so mid(1) leaves the two made since. Each carries only the
    // key its own control changes, so saving one setting does not write the other.
    EXPECT_EQ(sent(QStringLiteral("collection.update")).mid(1),
              (QStringList{R"({"dailyLimit":0,"expectedRevision":1,"id":"C1"})",
                           R"({"expectedRevision":1,"id":"C1","noDailyLimit":true})"}));

    // A refusal is shown and the field shows the snapshot's allowance.
    harness.setSnapshot(withEntries(QStringLiteral("list"), 2, 5));
    await(model().refresh());
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    harness.core->reply(
        QStringLiteral("collection.update"),
        FakeReply::failure(QStringLiteral("This collection changed. Refresh and try again.")));
    field->setText(QStringLiteral("9"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !pace.saving(); }));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("This collection changed. Refresh and try again."));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    // The controls were built from the collection at revision 1, yet this call expects revision 2:
    // the revision comes from the snapshot current at the time of saving. With the old one the
    // core could take each later save for an outdated change.
    EXPECT_EQ(harness.core->paramsOf(QStringLiteral("collection.update")).last().value("expectedRevision"),
              2);
}

TEST_F(CollectionScreenTest, CtrlIShowsTheInspectorOnTheSelectedEntryOfThisCollection) {
    harness.start();
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The key press needs the keyboard within the view, so that its shortcut applies.
    view.setFocus();
    EXPECT_FALSE(view.inspectorShown());
    // Null until the first showing, so callers have to check inspectorShown() or the pointer
    // before they use it.
    EXPECT_EQ(view.inspector(), nullptr) << "the hidden inspector is built when first shown";
    EXPECT_TRUE(view.detailsButton()->isHidden());
    model().setSelectedEntryID(QStringLiteral("E1"));
    EXPECT_FALSE(view.detailsButton()->isHidden());
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(view.inspectorShown());
    EXPECT_EQ(view.inspector()->entryID(), QStringLiteral("E1"));
    model().setSelectedEntryID(QStringLiteral("elsewhere"));
    EXPECT_EQ(view.inspector()->entryID(), std::nullopt);
    EXPECT_TRUE(view.detailsButton()->isHidden());
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(view.inspectorShown());
}

TEST_F(CollectionScreenTest, ThePlanningSheetOpensForThisCollectionsRequestAndSendsWhatWasPicked) {
    harness.start();
    harness.core->reply(QStringLiteral("entry.planning"), FakeReply::ok("{}"));
    CollectionView view(model(), features(), false, collectionOutlines(model()));

    // A copy of E1 with only the collection changed, so the collection id is all that can make
    // this view ignore the request.
    Entry foreign = entry(QStringLiteral("E1"));
    foreign.collectionId = QStringLiteral("C2");
    model().setPlanningRequest(EntryPlanningRequest{foreign, true});
    EXPECT_FALSE(view.planningSheet()) << "another collection's request opens nothing here";
    model().setPlanningRequest(std::nullopt);

    // The request carries its own copy of the entry, and the sheet works from that copy. Revision
    // 4 differs from the snapshot's 1 on purpose: finding 4 in the calls below shows that the
    // sheet sends the revision of the entry it was given.
    Entry planned = entry(QStringLiteral("E1"));
    planned.targetDate = QStringLiteral("2025-06-30");
    planned.revision = 4;
    model().setPlanningRequest(EntryPlanningRequest{planned, true});
    EntryPlanningView *sheet = view.planningSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->milestone()) << "asked to mark as milestone";
    EXPECT_TRUE(sheet->hasTarget());
    EXPECT_EQ(sheet->picker()->selectedDate(), QDate(2025, 6, 30));
    EXPECT_EQ(sheet->targetDay(), QStringLiteral("2025-06-30"));

    // A failure stays on the sheet; cleared target goes as null.
    harness.core->reply(QStringLiteral("entry.planning"),
                        FakeReply::failure(QStringLiteral("Entry changed.")));
    // Turns the target date off. The picker keeps its place but cannot be used, and the save sends
    // "targetDate" as null, not without the key, so that a cleared date can be told from an
    // untouched one.
    sheet->targetSwitch()->click();
    EXPECT_FALSE(sheet->picker()->isEnabled());
    sheet->saveButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !sheet->saving(); }));
    EXPECT_EQ(sheet->error(), QStringLiteral("Entry changed."));
    EXPECT_TRUE(view.planningSheet());

    harness.core->reply(QStringLiteral("entry.planning"), FakeReply::ok("{}"));
    const QPointer<EntryPlanningView> guard(sheet);
    sheet->saveButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !view.planningSheet(); }));
    // Both attempts are the same: the failed save changed neither the revision nor what was
    // picked, so pressing Save again repeats it in full.
    EXPECT_EQ(sent(QStringLiteral("entry.planning")),
              (QStringList{R"({"expectedRevision":4,"id":"E1","milestone":true,"targetDate":null})",
                           R"({"expectedRevision":4,"id":"E1","milestone":true,"targetDate":null})"}));
    EXPECT_FALSE(model().planningRequest()) << "closing clears this collection's request";
}

// Plan entry asked for from an entry's details opens over them: the window under both never takes the
// keyboard on the way (a screen reader would read its outline and row), and closing it gives the keyboard
// back to "Planning…" in the details.
TEST_F(CollectionScreenTest, PlanningAskedForFromTheDetailsOpensOverThemAndGivesTheKeyboardBack) {
    harness.start();
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    view.resize(900, 600);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    model().setDetailEntryID(QStringLiteral("E1"));
    // Guarded, so the check after the planning sheet has closed can tell whether the details were
    // deleted along with it.
    const QPointer<EntryDetailSheet> details = view.detailSheet();
    ASSERT_TRUE(details);
    ASSERT_TRUE(QTest::qWaitForWindowActive(details.data()));
    QPushButton *planning = nullptr;
    for (QPushButton *button : details->findChildren<QPushButton *>()) {
        if (button->text() == QString::fromUtf8("Planning…") && button->isVisible())
            planning = button;
    }
    ASSERT_TRUE(planning && planning->isEnabled());
    planning->setFocus(Qt::TabFocusReason);

    // The log begins after "Planning…" has the focus, so it holds only what the key press sets
    // off.
    test::AccessibleEventLog heard;
    QTest::keyClick(planning, Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return view.planningSheet() != nullptr; })) << "no planning sheet";
    const QPointer<EntryPlanningView> sheet = view.planningSheet();
    EXPECT_EQ(sheet->parentWidget(), details.data()) << "the planning sheet is not over the details";
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    // The window handles exist only once the native windows have been created, so they are checked
    // before they are compared.
    ASSERT_TRUE(sheet->windowHandle() && details->windowHandle());
    EXPECT_EQ(sheet->windowHandle()->transientParent(), details->windowHandle());
    QStringList under;
    // Focus events within the two sheets are expected; one from any other window means the view
    // underneath had the keyboard for a moment. An object that is no widget, or is gone by now, is
    // passed over.
    for (const test::AccessibleEventLog::Seen &seen : heard.focused()) {
        auto *widget = qobject_cast<QWidget *>(seen.object.data());
        if (widget && widget->window() != sheet && widget->window() != details)
            under.append(seen.reading);
    }
    EXPECT_TRUE(under.isEmpty()) << "the window under the sheets was read on the way: "
                                 << under.join(", ").toStdString();

    sheet->reject();
    ASSERT_TRUE(test::spinUntil([&] { return !view.planningSheet(); }));
    ASSERT_TRUE(details) << "the details went with the planning sheet";
    EXPECT_EQ(model().detailEntryID(), QStringLiteral("E1"));
    EXPECT_FALSE(model().planningRequest());
    // The details give the keyboard back to "Planning…" as they are activated again.
    EXPECT_EQ(details->focusWidget(), planning)
        << "the details would give the keyboard to "
        << test::accessibleReading(details->focusWidget()).toStdString();
}

// "Save notes" in the details closes them with the keyboard on "Save notes" to the end: no other control of
// the details is read on the way out ("Activity", say, as Save gives up the keyboard).
TEST_F(CollectionScreenTest, SaveNotesClosesTheDetailsWithTheKeyboardOnSaveToTheEnd) {
    harness.start();
    harness.core->reply(QStringLiteral("entry.update"), FakeReply::ok(R"({"revision":2})"));
    CollectionView view(model(), features(), false, collectionOutlines(model()));
    view.resize(900, 600);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    model().setDetailEntryID(QStringLiteral("E1"));
    const QPointer<EntryDetailSheet> details = view.detailSheet();
    ASSERT_TRUE(details);
    ASSERT_TRUE(QTest::qWaitForWindowActive(details.data()));
    auto *notes = details->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(notes);
    notes->setFocus(Qt::TabFocusReason);
    // The notes have to differ from the saved ones before there is anything to save.
    QTest::keyClicks(notes, QStringLiteral("More"));
    QPushButton *save = nullptr;
    for (QPushButton *button : details->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Save notes"))
            save = button;
    }
    ASSERT_TRUE(save && save->isEnabled());
    save->setFocus(Qt::TabFocusReason);

    test::AccessibleEventLog heard;
    QStringList heardInDetails;
    // Takes the reading at the moment the dialog finishes. Later the focus returns to the window
    // underneath, and those events are right, so reading the log at the end of the test would
    // count them as strays.
    QObject::connect(details.data(), &QDialog::finished, &view,
                     [&] { heardInDetails = heard.focusedBesides(save); });
    QTest::keyClick(save, Qt::Key_Space);
    // Closed means hidden or already deleted; the guarded pointer is null in the second case.
    ASSERT_TRUE(test::spinUntil([&] { return !details || !details->isVisible(); }))
        << "the details stayed open";
    EXPECT_TRUE(heardInDetails.isEmpty())
        << "a screen reader heard before the details closed: " << heardInDetails.join(", ").toStdString();
    EXPECT_EQ(harness.core->paramsOf(QStringLiteral("entry.update")).size(), 1);
}

TEST(EntryPlanningSheet, TheDayPickedIsTheDaySentFarFromUtc) {
    // Two zones at the far ends, UTC+14 and UTC-11. A day sent by way of UTC would slip in one of
    // them: midnight on 1 January 2025 in Kiritimati is 10:00 on 31 December in UTC, while noon in
    // Pago Pago is 23:00 the same day and the evening there is already 2 January.
    for (const char *zoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zoneName);
        // A new core for each zone, so that the first recorded call below is the one made in this
        // turn.
        WindowHarness harness;
        harness.start();
        harness.core->reply(QStringLiteral("entry.planning"), FakeReply::ok("{}"));
        Entry entry;
        entry.id = QStringLiteral("E1");
        entry.collectionId = QStringLiteral("C1");
        entry.revision = 2;
        entry.targetDate = QStringLiteral("2024-02-30"); // not a day: the picker opens at today
        EntryPlanningView sheet(*harness.model, entry, false, nullptr, QTimeZone(zoneName));
        EXPECT_FALSE(sheet.milestone());
        EXPECT_TRUE(sheet.hasTarget());
        // "Today" is the date in the sheet's zone, not in the zone of the machine running the
        // test; for these two zones the dates can differ.
        EXPECT_EQ(sheet.picker()->selectedDate(),
                  QDateTime::currentDateTime().toTimeZone(QTimeZone(zoneName)).date());
        // The first day of a year: a slip by one day would change the month and the year too.
        sheet.picker()->setSelectedDate(QDate(2025, 1, 1));
        sheet.save();
        ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
        const QJsonObject params = harness.core->paramsOf(QStringLiteral("entry.planning")).first();
        EXPECT_EQ(params.value("targetDate").toString(), QStringLiteral("2025-01-01"));
        EXPECT_EQ(params.value("milestone").toBool(), false);

        // The other half of the round trip: the string that was sent, read back in the same zone,
        // has to select the same day.
        entry.targetDate = QStringLiteral("2025-01-01");
        EntryPlanningView reopened(*harness.model, entry, false, nullptr, QTimeZone(zoneName));
        EXPECT_EQ(reopened.picker()->selectedDate(), QDate(2025, 1, 1)) << "reopening shows the same day";
    }
}

TEST_F(CollectionScreenTest, MilestonesAreListedByTargetAndAnyEntryCanBeFound) {
    test::SnapshotJson snapshot = withEntries();
    // A null target leaves "targetDate" out, which makes a milestone without a date.
    const auto milestone = [](QJsonObject entry, const char *target) {
        entry.insert("milestone", 1);
        if (target)
            entry.insert("targetDate", target);
        return entry;
    };
    // The expected order can come only from the dates. By position it would be Launch, Beta,
    // Alpha, and by title Alpha, Beta, Launch; by target it is Alpha (2024-12-31), Launch
    // (2025-01-10) and then Beta, which has none.
    snapshot.entries = {milestone(test::entryJson("M1", "C1", "Launch", 0), "2025-01-10"),
                        milestone(test::entryJson("M2", "C1", "Beta", 1), nullptr),
                        milestone(test::entryJson("M3", "C1", "Alpha", 2), "2024-12-31")};
    // These entries are no milestones, so they get no card but can still be found by the filter.
    // There have to be more of them than maximumMatches, or the limit on the list would not be
    // reached.
    for (int i = 0; i < 40; ++i)
        snapshot.entries.append(
            test::entryJson(test::newID(), "C1", QStringLiteral("API item %1").arg(i), 10 + i));
    harness.setSnapshot(snapshot);
    harness.start();
    MilestonesView sheet(model(), features());
    EXPECT_EQ(sheet.cardTitles(), (QStringList{"Alpha", "Launch", "Beta"}));
    EXPECT_TRUE(sheet.matches()->isHidden());
    sheet.filterField()->setText(QStringLiteral("api"));
    EXPECT_FALSE(sheet.matches()->isHidden());
    EXPECT_EQ(sheet.matches()->count(), MilestonesView::maximumMatches);
    // Upper case against the title "Alpha", as "api" was lower case against "API": the filter
    // ignores case and matches part of a title.
    sheet.filterField()->setText(QStringLiteral("ALPH"));
    ASSERT_EQ(sheet.matches()->count(), 1);
    sheet.edit(QStringLiteral("M3"));
    ASSERT_TRUE(sheet.planningSheet());
    EXPECT_EQ(sheet.planningSheet()->entry().id, QStringLiteral("M3"));
    sheet.planningSheet()->reject();
}

TEST_F(CollectionScreenTest, DropsOntoTheDatesRoadmapQueueAMoveUnlessTheyAreIgnored) {
    harness.setSnapshot(withEntries(QStringLiteral("dates")));
    harness.start();
    // Held, the move stays in the model's queue, where the test can read it, instead of being sent
    // and cleared.
    harness.core->hold(QStringLiteral("entry.move"));
    DatesRoadmap dates(model(), QStringLiteral("C1"));
    ASSERT_TRUE(test::spinUntil([&] { return !dates.rowsPending(); }));
    // The drop is aimed at a point on the screen, so the view needs a size and a finished layout
    // before visualRect() gives real places. The height leaves room for the rows without
    // scrolling.
    dates.resize(500, 900);
    dates.show();
    dates.view()->doItemsLayout();
    // A real drop onto the row of E3, as the outline's drag delivers it.
    const auto dropOnto = [&](const QString &draggedID, const QString &targetID) {
        const int row = dates.rowsModel()->rowOfEntry(targetID);
        EXPECT_GE(row, 0);
        const QPoint at = dates.view()->visualRect(dates.rowsModel()->index(row)).center() + QPoint(0, 10);
        QMimeData mime;
        // The dragged entry travels as its id in UTF-8 under this format name, the one the roadmap
        // has to recognise.
        mime.setData(QStringLiteral("app.corvanta.kelm.entry"), draggedID.toUtf8());
        // The drag comes in over the caption, where nothing can be dropped, and moves onto the row.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dates.view()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The move is accepted for each pair tried, even E2 over its own child; a drop that makes
        // no sense is turned down only when it lands.
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dates.view()->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dates.view()->viewport(), &drop);
    };
    // E3 lies under E2. Dropping E2 there would make it a child of itself.
    dropOnto(QStringLiteral("E2"), QStringLiteral("E3"));
    EXPECT_TRUE(model().outlineChanges().isEmpty()) << "a drop onto a row of its own branch is ignored";
    dates.dropEntry(QStringLiteral("E2"), QStringLiteral("E3")); // onto its own child
    dates.dropEntry(QStringLiteral("E3"), QStringLiteral("E3")); // onto itself
    dates.dropEntry(QStringLiteral("nobody"), QStringLiteral("E4"));
    EXPECT_TRUE(model().outlineChanges().isEmpty());
    dropOnto(QStringLiteral("E1"), QStringLiteral("E3"));
    ASSERT_EQ(model().outlineChanges().size(), 1);
    const auto *move = std::get_if<OutlineChange::Move>(&model().outlineChanges().first().action);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->id, QStringLiteral("E1"));
    // A drop onto a row means "just before it, beside it": E1 takes the target's parent E2 and
    // goes before E3. It also leaves the backlog, as the placement becomes that of the roadmap.
    EXPECT_EQ(move->parentID, QStringLiteral("E2"));
    EXPECT_EQ(move->beforeID, QStringLiteral("E3"));
    EXPECT_EQ(move->placement, QStringLiteral("roadmap"));
    harness.core->abandonHeldCalls();
}

} // namespace
} // namespace kelm

namespace kelm {
namespace {

TEST(DatesRoadmapRows, ANewSnapshotChangesOnlyTheRowsThatMoved) {
    // Makes one row for each key, with the key as its title. Only "b" can be given another title,
    // so two lists can differ in order, in content or in that title alone.
    const auto rows = [](const QStringList &keys, const QString &changedTitle = {}) {
        QList<DatesRoadmapRow> out;
        for (const QString &key : keys) {
            DatesRoadmapRow row;
            row.key = key;
            row.entryID = key;
            row.title = key == QLatin1String("b") && !changedTitle.isEmpty() ? changedTitle : key;
            out.append(row);
        }
        return out;
    };
    DatesRoadmapModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Filled before the signals are connected, so the first load does not appear among the events.
    model.setRows(rows({"a", "b", "c", "d"}));
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) {
                         events.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
        events.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         events.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset,
                     [&] { events.append(QStringLiteral("reset")); });

    model.setRows(rows({"a", "b", "c", "d"}, QStringLiteral("renamed")));
    EXPECT_EQ(events, QStringList{"change 1-1"});
    events.clear();
    // Two things change here: x and y come in at 1 and 2, and "b", left as "renamed" by the step
    // before, gets its plain title back. It has moved from row 1 to row 3 by then, hence "change
    // 3-3" after the insertion.
    model.setRows(rows({"a", "x", "y", "b", "c", "d"}));
    EXPECT_EQ(events, (QStringList{"insert 1-2", "change 3-3"}));
    events.clear();
    model.setRows(rows({"a", "d"}));
    // x, y, b and c stood in rows 1 to 4 and go as one range, while a and d are left alone.
    EXPECT_EQ(events, QStringList{"remove 1-4"});
    // The lookup by id has to follow the removal: d was in row 5 and is now in row 1.
    EXPECT_EQ(model.rowOfEntry(QStringLiteral("d")), 1);
    events.clear();
    model.setRows(rows({"a", "d"}));
    EXPECT_TRUE(events.isEmpty()) << "the same rows signal nothing";
}

} // namespace
} // namespace kelm

namespace kelm {
namespace {

TEST_F(CollectionScreenTest, MarkAsTaskOnADatesRowTakesClicksOnlyWhileShown) {
    harness.setSnapshot(withEntries(QStringLiteral("dates")));
    harness.start();
    harness.core->reply(QStringLiteral("entry.task"), FakeReply::ok("{}"));
    DatesRoadmap dates(model(), QStringLiteral("C1"));
    ASSERT_TRUE(test::spinUntil([&] { return !dates.rowsPending(); }));
    dates.resize(500, 900);
    dates.show();
    dates.view()->doItemsLayout();
    const QModelIndex plan = dates.rowsModel()->index(dates.rowsModel()->rowOfEntry(QStringLiteral("E4")));
    ASSERT_TRUE(plan.isValid());
    // Built by hand with the row's rectangle, to ask the delegate where it would put the button.
    // The clicks below use the centre of that rectangle, so they land on the button's place
    // whether it shows or not.
    QStyleOptionViewItem option;
    option.initFrom(dates.view());
    option.rect = dates.view()->visualRect(plan);
    const QRect button = dates.delegate()->markButtonRect(option, plan);
    ASSERT_FALSE(button.isEmpty());

    // Hidden (neither hovered nor selected): the click opens the details instead.
    dates.clickRow(plan, button.center());
    EXPECT_EQ(model().detailEntryID(), QStringLiteral("E4"));
    EXPECT_EQ(harness.core->count(QStringLiteral("entry.task")), 0);

    // Selected, the button shows and sends the entry's revision with "isTask".
    model().setDetailEntryID(std::nullopt);
    // The same point as before, but the first click has selected the row since, so the button is
    // there to take this one.
    dates.clickRow(plan, button.center());
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->count(QStringLiteral("entry.task")) == 1; }));
    EXPECT_EQ(sent(QStringLiteral("entry.task")),
              QStringList{R"({"expectedRevision":1,"id":"E4","isTask":true})"});
    // The details were closed before this click, so an empty id shows that the button used it up
    // and the row did not open them as well.
    EXPECT_FALSE(model().detailEntryID());

    // A task's row has no button.
    const QModelIndex task = dates.rowsModel()->index(dates.rowsModel()->rowOfEntry(QStringLiteral("E2")));
    option.rect = dates.view()->visualRect(task);
    EXPECT_TRUE(dates.delegate()->markButtonRect(option, task).isEmpty());
}

TEST_F(CollectionScreenTest, TheDatesRoadmapShowsTheLatestSnapshotAndDropsAnalysesItOutran) {
    harness.setSnapshot(withEntries(QStringLiteral("dates")));
    harness.start();
    DatesRoadmap dates(model(), QStringLiteral("C1"));
    ASSERT_TRUE(test::spinUntil([&] { return !dates.rowsPending(); }));
    // Gives an empty string for an entry without a row, so a missing row fails the comparison
    // instead of reading outside the list.
    const auto titleOf = [&](const QString &id) {
        const int row = dates.rowsModel()->rowOfEntry(id);
        return row < 0 ? QString() : dates.rowsModel()->rows().at(row).title;
    };
    ASSERT_EQ(titleOf(QStringLiteral("E3")), QStringLiteral("Form"));

    // Two snapshots before either analysis is in: the rows keep the shown snapshot until the latest is
    // in, and the first analysis, a large one finishing after, changes nothing.
    const auto renamed = [&](const QString &title) {
        Snapshot snapshot = model().snapshot();
        for (Entry &entry : snapshot.entries)
            if (entry.id == QLatin1String("E3"))
                entry.title = title;
        return snapshot;
    };
    Snapshot large = renamed(QStringLiteral("Form v2"));
    // Only the size matters: 20,000 notes make this analysis far longer than the next, so it is
    // likely to finish last. They are copies of E1, chained in tens: N0 stands at the top, N1 to
    // N9 each lie under the one before, and N10 begins a new chain.
    for (int i = 0; i < 20'000; ++i) {
        Entry note = entry(QStringLiteral("E1"));
        note.id = QStringLiteral("N%1").arg(i);
        if (i % 10)
            note.parentId = QStringLiteral("N%1").arg(i - 1);
        large.entries.append(note);
    }
    // Made before the model gets the large snapshot, since renamed() copies the current one. Built
    // later, it would carry the 20,000 notes too and lose its head start.
    const Snapshot latest = renamed(QStringLiteral("Form v3"));
    model().setSnapshot(large);
    EXPECT_TRUE(dates.rowsPending());
    model().setSnapshot(latest);
    EXPECT_EQ(titleOf(QStringLiteral("E3")), QStringLiteral("Form"));
    ASSERT_TRUE(test::spinUntil([&] { return !dates.rowsPending(); }));
    EXPECT_TRUE(test::spinUntil([&] { return titleOf(QStringLiteral("E3")) == QStringLiteral("Form v3"); }))
        << "the latest snapshot's title never showed";

    // A view that goes away before its analysis is in hears nothing of it.
    {
        // Building the view starts an analysis, and the end of the block destroys the view while
        // the rows are still pending.
        DatesRoadmap gone(model(), QStringLiteral("C1"));
        EXPECT_TRUE(gone.rowsPending());
    }
    // Asks with a wait of 0, so each try returns at once and the event loop runs in between.
    EXPECT_TRUE(test::spinUntil([] { return backgroundPool().waitForDone(0); }))
        << "the analysis never ended";
    // The end of the pool's work is not enough: its result reaches this thread as a posted event.
    // Running past it is what shows that a result for the destroyed view does no harm.
    EXPECT_TRUE(test::spinPastPosted()) << "what the analysis's end handed on never ran";
}

} // namespace
} // namespace kelm
