/*
 * Drives a real main window over a scripted core and checks that what the window shows follows the
 * model. The fixture builds a harness and then a window on its model; tests change the model
 * directly, or let harness.start() load the snapshot, and then read the detail screen, the sheet
 * host or the alert. Control also runs the other way: rejecting a sheet or clicking a button has
 * to change the matching model field. Effects that arrive at once are checked directly, while
 * those that need turns of the event loop are waited for with test::spinUntil.
 */
#include "collections/collection_view.h"
#include "collections/name_sheet.h"
#include "collections/remove_collection_sheet.h"
#include "core/development_context.h"
#include "main_window_fixture.h"
#include "model/development_title.h"
#include "outline/views/native_outline.h"
#include "shell/detail_view.h"
#include "shell/error_alert.h"
#include "shell/main_window.h"
#include "shell/root_view.h"
#include "shell/sheet_host.h"
#include "ui/widgets/empty_state.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

// Shows a window before the core has delivered a snapshot. A test that needs a project or a
// collection screen calls harness.start() itself; one that doesn't sees the opening state. Derived
// fixtures choose another workspace by passing a snapshot to the constructor.
class MainWindowTest : public ::testing::Test {
protected:
    explicit MainWindowTest(const test::SnapshotJson &snapshot = WindowHarness::alpha())
        : harness(snapshot) {}

    void SetUp() override {
        window = std::make_unique<MainWindow>(*harness.model, false, MenuActions{});
        window->show();
    }
    // The window holds on to the model inside the harness, so it goes first, while that model
    // still exists.
    void TearDown() override { window.reset(); }

    AppModel &model() { return *harness.model; }
    DetailView *detail() { return window->rootView()->detail(); }
    // Gives null when the current screen is of another type, so asserting on the result also
    // checks which kind of screen is up. Call it again after a navigation instead of keeping the
    // pointer, because a rebuild replaces the widget.
    template <typename T> T *screen() { return qobject_cast<T *>(detail()->screen()); }

    WindowHarness harness;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, OpensAtItsDefaultSizeAndKeepsItsMinimum) {
    EXPECT_EQ(window->size(), QSize(1320, 840));
    EXPECT_EQ(window->minimumSize(), QSize(1000, 650));
    EXPECT_EQ(window->windowTitle(), developmentWindowTitle(DevelopmentContext::current()));
    // The harness has not been started at this point, so the route is still the one a window has
    // before its first snapshot.
    EXPECT_EQ(int(detail()->route().screen), int(DetailScreen::OpeningWorkspace));
    const auto *progress = detail()->screen()->findChild<QLabel *>(QStringLiteral("progressText"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->text(), QStringLiteral("Opening your workspace\u2026"));
}

TEST_F(MainWindowTest, RebuildsTheCollectionScreenOnlyWhenItsIdentityChanges) {
    harness.start();
    ASSERT_EQ(model().navigation(), QStringLiteral("collections:C1"));
    auto *first = screen<CollectionView>();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->roadmap());
    // Starting the harness has already built screens, so the checks below compare against this
    // count and not against fixed numbers.
    const int builds = detail()->buildCount();

    model().setSnapshot(model().snapshot()); // a refresh that changes nothing the identity holds
    // Both the count and the pointer are checked: a rebuilt screen could be allocated at the old
    // address, and then the pointer alone would look unchanged.
    EXPECT_EQ(detail()->buildCount(), builds);
    EXPECT_EQ(screen<CollectionView>(), first);

    // The collection is still C1, but the roadmap form counts as another identity, so one more
    // build is expected. From here on `first` may point to a deleted widget and must not be used.
    model().setNavigation(QStringLiteral("roadmap:C1"));
    ASSERT_TRUE(screen<CollectionView>());
    EXPECT_TRUE(screen<CollectionView>()->roadmap());
    EXPECT_EQ(detail()->buildCount(), builds + 1);

    // The form stays a roadmap and the collection changes from C1 to C2, which is the second
    // rebuild since `builds` was taken. Together the two steps show that either half of the
    // identity is enough to cause one.
    model().setNavigation(QStringLiteral("roadmap:C2"));
    EXPECT_EQ(screen<CollectionView>()->collection().name, QStringLiteral("Bugs"));
    EXPECT_EQ(detail()->buildCount(), builds + 2);

    // A route whose collection cannot be shown gets the placeholder in place of a collection
    // screen.
    model().setNavigation(QStringLiteral("work:C9"));
    auto *choose = screen<EmptyState>();
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->title(), QStringLiteral("Choose a collection"));
    EXPECT_EQ(choose->message(), QStringLiteral("Your project\u2019s collections appear in the sidebar."));
}

TEST_F(MainWindowTest, SheetsFollowTheirFlags) {
    harness.start();
    SheetHost *sheets = window->sheets();
    // Eleven flags, the removal sheet, the steps editor, a run's detail and closing sheets, the Codex
    // accounts, a member's loops and a collection's intake.
    EXPECT_EQ(sheets->fields().size(), 18);

    model().setShowingNewProject(true);
    auto *sheet = qobject_cast<NameSheet *>(sheets->sheet(QStringLiteral("showingNewProject")));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->kind(), NameSheet::Kind::Project);
    model().setShowingNewProject(true);
    EXPECT_EQ(sheets->sheet(QStringLiteral("showingNewProject")), sheet)
        << "asking again keeps the open sheet";

    // Here control runs from the sheet to the model: rejecting the dialog must clear the flag and
    // make the host forget the sheet, with no turn of the event loop in between. A flag left
    // raised would make the next request for the sheet look like no change.
    sheet->reject(); // the sheet's own Cancel
    EXPECT_FALSE(model().showingNewProject());
    EXPECT_FALSE(sheets->sheet(QStringLiteral("showingNewProject")));

    model().setShowingNewCollection(true);
    auto *collection = qobject_cast<NameSheet *>(sheets->sheet(QStringLiteral("showingNewCollection")));
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->kind(), NameSheet::Kind::Collection);
    // The host drops the sheet as soon as the flag falls, but the dialog object itself goes later,
    // from the event loop. The QPointer turns null on that deletion, so it can be polled where the
    // raw `collection` pointer would dangle.
    QPointer<QDialog> guard(collection);
    model().setShowingNewCollection(false); // cleared elsewhere: the sheet closes
    EXPECT_FALSE(sheets->sheet(QStringLiteral("showingNewCollection")));
    EXPECT_TRUE(test::spinUntil([&] { return guard.isNull(); }));

    for (const QString &field : sheets->fields()) {
        // This field holds a collection instead of a true or false flag, and the next test covers
        // it.
        if (field == QLatin1String("collectionForRemoval"))
            continue;
        EXPECT_FALSE(sheets->sheet(field)) << field.toStdString();
    }
}

TEST_F(MainWindowTest, RemovalSheetIsKeyedByTheCollection) {
    harness.start();
    // A copy of the list, so both collections stay usable whatever happens to the model's snapshot
    // later. The test needs at least two of them.
    const QList<Collection> collections = model().snapshot().collections;
    SheetHost *sheets = window->sheets();
    model().setCollectionForRemoval(collections[0]);
    // Held weakly because the replacement below may delete this dialog. If it does, first.data()
    // is null, which still differs from the non-null `second`, even when the new dialog reuses the
    // old address.
    QPointer<QDialog> first = sheets->sheet(QStringLiteral("collectionForRemoval"));
    ASSERT_TRUE(first);
    model().setCollectionForRemoval(collections[0]);
    EXPECT_EQ(sheets->sheet(QStringLiteral("collectionForRemoval")), first.data());

    // Closing a sheet by hand clears its field, as the end of this test shows. Swapping one sheet
    // for another closes the first as well, but that must not run the same clearing, or the field
    // would lose collections[1] just after it was set.
    model().setCollectionForRemoval(collections[1]);
    QDialog *second = sheets->sheet(QStringLiteral("collectionForRemoval"));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(model().collectionForRemoval()) << "replacing the sheet keeps the field";
    EXPECT_EQ(model().collectionForRemoval()->id, collections[1].id);

    second->reject();
    EXPECT_FALSE(model().collectionForRemoval());
}

// One sentence is said once: an alert that says what the outline's banner comes to say beside the changes
// it holds closes, and the banner says it.
TEST_F(MainWindowTest, TheAlertStepsBackWhenTheOutlineBannerSaysItsSentence) {
    harness.start();
    ASSERT_TRUE(screen<CollectionView>());
    const QString sentence = QStringLiteral("The local core did not respond. Refresh before retrying.");
    model().setErrorMessage(sentence);
    ASSERT_TRUE(window->alert()->box());
    // The refusal is scripted before the insert, since the insert is what leads to the
    // entry.create request. It carries the same sentence as the alert that is already open, and
    // that equality is what lets the banner take over.
    harness.core->reply(QStringLiteral("entry.create"), test::FakeReply::failure(sentence));
    model().insertOutlineEntry(QStringLiteral("C1"), QStringLiteral("backlog"), std::nullopt, false);
    // The pointer is kept across the wait below, so it relies on the collection screen not being
    // rebuilt while the insert is tried and refused.
    QWidget *banner = screen<CollectionView>()->banner();
    ASSERT_TRUE(test::spinUntil([&] { return banner->isVisible(); })) << "the outline's banner never showed";
    EXPECT_EQ(screen<CollectionView>()->findChild<QLabel *>(QStringLiteral("bannerMessage"))->text(),
              sentence);
    // The alert closes some event-loop turns after the banner appears, hence the wait. The model's
    // message must be cleared too, or the model would still hold an error that no alert shows.
    EXPECT_TRUE(test::spinUntil([&] { return !window->alert()->box(); }))
        << "the alert still says what the banner says";
    EXPECT_EQ(model().errorMessage(), std::nullopt);
}

// Runs without starting the harness, so the alert has to work while the workspace is still
// opening.
TEST_F(MainWindowTest, ErrorAlertShowsOneMessageAndClearsItWhenClosed) {
    model().setErrorMessage(QStringLiteral("First"));
    model().setErrorMessage(QStringLiteral("Second"));
    QMessageBox *box = window->alert()->box();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Kelm couldn\u2019t complete that"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Second"));
    // Counts the boxes under the window, not just the one the alert reports, so a second message
    // that stacked a new box over the first would be caught.
    EXPECT_EQ(window->findChildren<QMessageBox *>().size(), 1);

    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));
    // Clicking leads to the box's deletion, so a weak pointer is what can tell when it has gone.
    QPointer<QMessageBox> closed(box);
    box->buttons().first()->click();
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_FALSE(window->alert()->box());
    // The closed box goes last, after what its closing posted.
    ASSERT_TRUE(test::spinUntil([&] { return closed.isNull(); })) << "the closed alert was never deleted";
    // Anything the closing queued has now run. Checking again after that catches an alert that a
    // late event would reopen, and since the old box is already deleted, a box found under the
    // window could only be a new one.
    ASSERT_TRUE(test::spinPastPosted());
    EXPECT_FALSE(window->alert()->box()) << "the alert does not come back";
    EXPECT_TRUE(window->findChildren<QMessageBox *>().isEmpty()) << "the alert does not come back";
    EXPECT_EQ(model().errorMessage(), std::nullopt);

    model().setErrorMessage(QStringLiteral("<b>not markup</b>"));
    ASSERT_TRUE(window->alert()->box());
    // Qt gives the label for a message box's informative text this object name. A QLabel left to
    // detect the format itself would take the tags for markup and draw bold text; plain text shows
    // them literally. The local name hides the fixture's detail() for the rest of this test.
    const auto *detail =
        window->alert()->box()->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->textFormat(), Qt::PlainText) << "the core's message is shown as sent";
    window->alert()->box()->buttons().first()->click();

    // The message is an optional, so a present but empty string differs from std::nullopt. The
    // alert has to follow presence, not length, or a failure without words would pass unseen.
    model().setErrorMessage(QString());
    ASSERT_TRUE(window->alert()->box()) << "an empty message still shows the alert";
    EXPECT_EQ(window->alert()->box()->informativeText(), QString());
    // A message box with a single button treats Escape as that button, so this key must clear the
    // model's message just as the click does.
    QTest::keyClick(window->alert()->box(), Qt::Key_Escape);
    EXPECT_EQ(model().errorMessage(), std::nullopt);
}

// A switch of projects refused while a change the core refused stays queued is never a dead end: the alert
// offers to discard the change, and the switch then goes on.
TEST_F(MainWindowTest, ARefusedSwitchOffersToDiscardTheChangesAndThenSwitches) {
    harness.start();
    // With this reply the rename cannot be saved, so the change stays in the queue and the model
    // records a write error. That is the state in which a switch is refused, and the wait below
    // makes sure it is reached first.
    harness.core->reply(QStringLiteral("entry.rename"), test::FakeReply::failure(QStringLiteral("No.")));
    model().enqueueOutline(
        OutlineChange::Rename{test::newID(), QStringLiteral("Old"), QStringLiteral("New")});
    ASSERT_TRUE(test::spinUntil([&] { return model().outlineWriteError().has_value(); }));

    model().switchProject(QStringLiteral("P2"));
    ASSERT_TRUE(test::spinUntil([&] { return model().errorMessage().has_value(); }));
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Save or discard the pending outline changes before switching projects."));
    QMessageBox *box = window->alert()->box();
    ASSERT_TRUE(box);
    // The button is looked up by object name and its visibility is asked relative to the box, so
    // one that exists but is hidden does not count as an offer.
    auto *discard = box->findChild<QPushButton *>(QStringLiteral("discardAndSwitch"));
    ASSERT_TRUE(discard && discard->isVisibleTo(box)) << "the refusal offers no way on";
    EXPECT_EQ(discard->text(), QStringLiteral("Discard unsaved changes"));

    // Taken before the click because the click itself may send the request. The wait then looks
    // for growth, not a fixed number, as earlier loads have already been counted.
    const int fetches = harness.core->count(QStringLiteral("system.snapshot"));
    discard->click();
    EXPECT_TRUE(model().outlineChanges().isEmpty());
    EXPECT_EQ(model().outlineWriteError(), std::nullopt);
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    ASSERT_TRUE(
        test::spinUntil([&] { return harness.core->count(QStringLiteral("system.snapshot")) > fetches; }));
    // The most recent request must name P2, which shows that the project refused earlier is
    // remembered and loaded, and that the old one is not simply fetched again.
    EXPECT_EQ(harness.core->paramsOf(QStringLiteral("system.snapshot")).last().value("projectId"), "P2");
}

// The alert blocks the window and its shortcuts; the Quit command must still reach the application, or a
// person facing a core that stopped cannot leave.
TEST(MainWindowAlert, CtrlQQuitsWhileTheAlertIsUp) {
    // A plain TEST, because the fixture builds its window with empty MenuActions and this case
    // needs a quit action it can count. The harness and the counter are declared before the
    // window, so they outlive it.
    WindowHarness harness;
    int quits = 0;
    MainWindow window(*harness.model, false, MenuActions{.quit = [&] { ++quits; }});
    window.show();
    harness.model->setErrorMessage(QStringLiteral("The local core stopped unexpectedly."));
    QMessageBox *box = window.alert()->box();
    ASSERT_TRUE(box);
    box->activateWindow();
    // Qt matches shortcuts against the active window, so the key is sent once the alert has become
    // active. Sent earlier, it could miss for reasons that have nothing to do with the alert.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box)) << "the alert never became the active window";
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q did nothing while the alert was up";
}

// A window manager's bar shows the alert's title whole only when the box is that wide: a box sized to its
// short headline read "Kelm could…mplete that". The rule is the application's, put in by the test program
// as by the application.
TEST_F(MainWindowTest, TheErrorAlertIsWideEnoughForItsTitle) {

    model().setErrorMessage(QStringLiteral("This conversation no longer exists."));
    QMessageBox *box = window->alert()->box();
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // The bar's bold title plus at least its icon and buttons; a second message while the alert shows makes
    // the box lay itself out again, which once dropped the room kept for the title.
    QFont bold = box->font();
    bold.setBold(true);
    // The 120 px stand for the icon and buttons beside the title. A title 200 px wide in bold
    // would need a box of at least 320 px.
    const int needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120;
    // Layout requests are posted events. Sending them before measuring means the width is the one
    // the box settles on, not the one it had before its text changed.
    const auto expectWide = [&](const char *when) {
        QCoreApplication::sendPostedEvents();
        EXPECT_GE(box->width(), needed)
            << when << ", the alert is " << box->width() << " px wide, so a window manager cuts its title \""
            << box->windowTitle().toStdString() << "\" in the middle";
    };
    expectWide("first shown");
    // This text is shorter than the first, so a box sized to its content alone could shrink here.
    // The same box must still be in use, since the lambda measures through the pointer taken
    // above.
    model().setErrorMessage(QStringLiteral("Ok."));
    ASSERT_EQ(window->alert()->box(), box);
    expectWide("after a second, shorter message");
    box->buttons().first()->click();
}

// Adds three entries, E0 to E2, to collection C1 so that its outline has rows as soon as a screen
// is built. filled() is static because it runs to make the base constructor's argument, before the
// derived object exists.
class FilledCollectionWindowTest : public MainWindowTest {
protected:
    FilledCollectionWindowTest()
        : MainWindowTest(filled()) {}
    static test::SnapshotJson filled() {
        test::SnapshotJson snapshot = WindowHarness::alpha();
        for (int i = 0; i < 3; ++i)
            snapshot.entries.append(test::entryJson(QStringLiteral("E%1").arg(i), "C1", "Entry", i));
        return snapshot;
    }
};

// A screen is made inside the window: one reparented once built sends all its widgets a style change, and
// an outline that already has its rows lays them all out again for it.
TEST_F(FilledCollectionWindowTest, ScreensAreBuiltInPlaceSoNoFilledOutlineGetsAStyleChange) {
    // Installed on the application, it sees events on their way to the widgets and returns false
    // so that they are still delivered. Counting is limited to item views whose model already has
    // rows, since a style change on an empty view costs no fresh layout of rows.
    struct StyleChanges : QObject {
        int filledViews = 0;
        bool eventFilter(QObject *watched, QEvent *event) override {
            const auto *view = qobject_cast<QAbstractItemView *>(watched);
            if (event->type() == QEvent::StyleChange && view && view->model() &&
                view->model()->rowCount() > 0)
                ++filledViews;
            return false;
        }
    } changes;
    // Listening starts before the harness does, so the first collection screen is covered along
    // with the two that the navigations build: the roadmap and the return to the list.
    qApp->installEventFilter(&changes);
    harness.start();
    model().setNavigation(QStringLiteral("roadmap:C1"));
    model().setNavigation(QStringLiteral("collections:C1"));
    qApp->removeEventFilter(&changes);
    ASSERT_TRUE(screen<CollectionView>());
    // A count of zero proves something just when an outline with rows was there to be counted, so
    // the rows are checked as well.
    const QWidget *outline = screen<CollectionView>()->outline(QStringLiteral("backlog"));
    ASSERT_TRUE(outline);
    EXPECT_GT(outline->findChild<QAbstractItemView *>()->model()->rowCount(), 0) << "the fixture shows rows";
    EXPECT_EQ(changes.filledViews, 0);
}

// Uses a default snapshot with nothing added, so the workspace has loaded but holds no project.
// That differs from the opening state, in which no snapshot has arrived.
class EmptyWorkspaceWindowTest : public MainWindowTest {
protected:
    static test::SnapshotJson empty() {
        test::SnapshotJson snapshot;
        return snapshot;
    }
    EmptyWorkspaceWindowTest()
        : MainWindowTest(empty()) {}
};

TEST_F(EmptyWorkspaceWindowTest, OffersTheFirstProject) {
    harness.start();
    auto *state = screen<EmptyState>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title(), QStringLiteral("A shared picture of the work"));
    auto *create = state->findChild<QPushButton *>(QStringLiteral("createFirstProject"));
    ASSERT_TRUE(create);
    EXPECT_EQ(create->text(), QStringLiteral("Create your first project"));
    // The button does not open the sheet itself as far as the test is concerned: the model's flag
    // must rise, and the sheet host must answer that flag with a name sheet.
    create->click();
    EXPECT_TRUE(model().showingNewProject());
    EXPECT_TRUE(qobject_cast<NameSheet *>(window->sheets()->sheet(QStringLiteral("showingNewProject"))));

    model().setNavigation(QStringLiteral("knowledge"));
    EXPECT_EQ(int(detail()->route().screen), int(DetailScreen::Knowledge)) << "knowledge needs no project";
}

} // namespace
} // namespace kelm
