// A recorder's web pages never outlive it: at quit no event loop runs their deferred close, and a page left
// over outlives the web engine and its profile.
#include "fake_core_fixture.h"
#include "test_support.h"

#include "dictation/dictation_page.h"
#include "dictation/team_dictation.h"
#include "dictation/views/dictation_web_page.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Answers close() only after a while, as a page busy stopping its tracks does.
const QString slowCloseScript = QStringLiteral(R"(
window.kelmDictation = {
  start() {},
  close() { return new Promise((done) => setTimeout(done, 60000)); },
};
)");

TEST(DictationPageLifetimeTest, PagesStoppedOrWaitingGoWithTheRecorder) {
    auto core = std::make_shared<FakeCore>();
    auto recorder = std::make_unique<TeamDictation>(core);
    QList<QPointer<DictationWebPage>> made;
    QList<QPointer<QWebEnginePage>> engines;
    recorder->setMediaPreparation([]() -> QCoro::Task<QString> { co_return slowCloseScript; },
                                  slowCloseScript);
    recorder->setPageFactory([&]() -> DictationPage * {
        auto *page = new DictationWebPage;
        page->view()->resize(1, 1);
        page->view()->show();
        made.append(page);
        engines.append(page->webPage());
        return page;
    });

    recorder->prewarmMedia();
    ASSERT_EQ(made.size(), 1);
    bool loaded = false;
    QObject::connect(made[0], &DictationPage::loaded, made[0], [&loaded] { loaded = true; });
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 30s));

    // Cancelling stops the loaded page, whose close waits on the page, and loads a fresh one at once.
    recorder->cancel();
    ASSERT_EQ(made.size(), 2);
    ASSERT_TRUE(made[0]) << "the stopped page closes later, from the event loop";
    ASSERT_EQ(recorder->page(), made[1].data());

    // The quit: the recorder goes with no event loop running after it.
    recorder.reset();
    const struct {
        const char *name;
        int index;
    } cases[] = {{"stopped, still closing", 0}, {"loaded for the next recording", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(made[c.index].isNull());
        EXPECT_TRUE(engines[c.index].isNull())
            << "a web page outlived the recorder and so its profile's owner";
    }
    for (const QPointer<DictationWebPage> &page : made)
        delete page.data();
}

} // namespace
