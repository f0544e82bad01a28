// The collection screen's "Steps" opens the collection's steps editor over the main window.
#include "collections/collection_view.h"
#include "main_window_fixture.h"
#include "shell/detail_view.h"
#include "shell/main_window.h"
#include "shell/root_view.h"
#include "workflows/views/steps_sheet.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Both tests run a MainWindow on the harness's model with a fake core answering its requests. The
// first goes through the button and follows one collection ID from the screen to the sheet's
// editor, the library request and the model's state, then checks that rejecting the sheet undoes
// it. The second sets the model's ID directly, with no click.
TEST(StepsSheetWiring, TheCollectionScreensStepsButtonOpensTheEditorOfThatCollection) {
    test::WindowHarness harness;
    harness.core->reply(QStringLiteral("workflow.library"), test::FakeReply::ok(R"({"templates":[]})"));
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    auto *collection = qobject_cast<CollectionView *>(window.rootView()->detail()->screen());
    ASSERT_TRUE(collection);
    auto *steps = collection->findChild<QPushButton *>(QStringLiteral("steps"));
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->text(), QStringLiteral("Steps"));
    steps->click();

    StepsSheet *sheet = window.findChild<StepsSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->editor().collection().id, QStringLiteral("C1"));
    // The request's parameters are read only after this wait, when the library reply has arrived
    // and the call must have been recorded.
    EXPECT_TRUE(test::spinUntil([&] { return sheet->editor().libraryLoaded(); }));
    EXPECT_EQ(harness.core->paramsOf(QStringLiteral("workflow.library"))
                  .value(0)
                  .value(QStringLiteral("collectionId")),
              QStringLiteral("C1"));
    EXPECT_EQ(harness.model->stepsCollectionID(), QStringLiteral("C1"))
        << "the state says which editor is open";
    sheet->reject();
    // The sheet may outlive reject() until events run, so its absence is polled; the sheet pointer
    // must not be used from here on.
    EXPECT_TRUE(test::spinUntil([&] { return !window.findChild<StepsSheet *>(); }))
        << "closed sheets go away";
    EXPECT_FALSE(harness.model->stepsCollectionID()) << "closing clears the state";
}

TEST(StepsSheetWiring, ACollectionThatIsNotInTheSnapshotOpensNothing) {
    test::WindowHarness harness;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    harness.model->setStepsCollectionID(QStringLiteral("gone"));
    // Lets already queued work run first, so a sheet opened by a posted event would still be
    // caught.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.findChild<StepsSheet *>());
}

} // namespace
} // namespace kelm
