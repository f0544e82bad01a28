// The main window's dictation strip hosts the recorder's page, whether the recorder loaded it before the
// window was built or after: a page runs only inside a shown window.
#include "dictation_fakes_fixture.h"
#include "main_window_fixture.h"

#include "dictation/team_dictation.h"
#include "dictation/views/dictation_media_view.h"
#include "shell/main_window.h"
#include "shell/root_view.h"
#include "team/composer/team_dictation_dock.h"
#include "team/model/team_model.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Runs both orders, since they test different duties: the window must pick up a page that already
// exists, and must also notice one that is loaded later.
TEST(DictationMediaHostTest, TheStripHostsThePageTheRecorderLoaded) {
    for (const bool loadedFirst : {true, false}) {
        SCOPED_TRACE(loadedFirst ? "loaded before the window" : "loaded after the window");
        WindowHarness harness;
        harness.start();
        TeamDictation &recorder = harness.model->team().dictation();
        // The script is ready without any waiting, so the page is expected as soon as
        // prewarmMedia() returns; nothing spins the event loop for it.
        recorder.setMediaPreparation([]() -> QCoro::Task<QString> { co_return QStringLiteral("script"); },
                                     QStringLiteral("script"));
        // Becomes null if the page is deleted, so the assertion below fails cleanly instead of
        // using a dead pointer.
        QPointer<ScriptedPage> page;
        recorder.setPageFactory([&page]() -> DictationPage * {
            page = new ScriptedPage;
            return page;
        });
        if (loadedFirst)
            recorder.prewarmMedia();
        MainWindow window(*harness.model, false, MenuActions{});
        if (!loadedFirst)
            recorder.prewarmMedia();
        ASSERT_TRUE(page) << "the recorder loaded no page";

        auto *dock = window.rootView()->findChild<TeamDictationDock *>();
        ASSERT_TRUE(dock);
        // Only direct children count, so the size is the number of page views placed in the host
        // itself.
        const QList<DictationMediaView *> hosted =
            dock->mediaHost()->findChildren<DictationMediaView *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(hosted.size(), 1) << "the strip hosts no page, or more than one";
        EXPECT_EQ(hosted.first()->page(), page.data());
    }
}

} // namespace
