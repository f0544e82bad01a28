// The real dictation page, offscreen: which navigations and capture requests it lets through, the
// document it is built from, values entering its scripts intact, awaited calls settling or failing when
// the page stops or its process dies, and the recorder hearing of a killed page only while recording.
#include "dictation_fakes_fixture.h"
#include "fake_core_fixture.h"
#include "test_support.h"

#include "dictation/dictation_page_document.h"
#include "dictation/team_dictation.h"
#include "dictation/views/dictation_web_page.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Echoes what it is given back as messages, so the test sees what arrived in the page.
const QString echoScript = QStringLiteral(R"(
(() => {
  const post = (body) => window.webkit.messageHandlers.dictation.postMessage(body);
  window.kelmDictation = {
    start() { post({type: 'microphone'}); },
    async answer(sdp) { post({type: 'transcript', text: sdp}); },
    async mute() { throw new Error('Muting failed.'); },
    whenConnected() { return new Promise(() => {}); },
    async finish() { return {text: 'done', complete: true}; },
    close() { window.closedOnce = true; throw new Error('close failed'); },
  };
})();
)");

// An empty list gives an empty map, so a check on a message that never came fails on its value
// instead of reading past the end of the list. A body that is not an object also reads as an empty
// map.
QVariantMap lastMessage(const QList<QVariant> &messages) {
    return messages.isEmpty() ? QVariantMap() : messages.last().toMap();
}

// A page made here has no parent and the fixture never deletes it. Both tests therefore end with
// stop() and wait until the page is gone, since its message handler writes into the fixture's
// list.
class DictationWebPageTest : public ::testing::Test {
protected:
    // A loaded page, shown as the strip shows it.
    DictationWebPage *loadedPage(const QString &script = echoScript) {
        auto *page = new DictationWebPage;
        page->view()->resize(1, 1);
        page->view()->show();
        bool loaded = false;
        // Connected before load() is called, so the signal cannot come before there is anyone to
        // hear it.
        QObject::connect(page, &DictationPage::loaded, page, [&loaded] { loaded = true; });
        QObject::connect(page, &DictationPage::message, page,
                         [this](const QVariant &body) { messages.append(body); });
        page->load(script);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method has to return the page.
        EXPECT_TRUE(spinUntil([&] { return loaded; }, 30s));
        return page;
    }

    // Message bodies in the order the page posted them.
    QList<QVariant> messages;
};

// Both rules are static functions of their arguments, so the tables run without making a page.
TEST(DictationPagePolicyTest, OnlyItsOwnDocumentAndOriginGetThrough) {
    const QUrl own = dictationPageOrigin();
    const struct {
        const char *name;
        QUrl url;
        // A data document needs both ownLoad and mainFrame: the first row has both and passes,
        // while the next two lack one each and are refused. The synthetic origin passes even
        // without ownLoad.
        bool ownLoad, mainFrame, allowed;
    } navigations[] = {
        {"its own document", QUrl("data:text/html;charset=UTF-8,x"), true, true, true},
        {"a data document it did not load", QUrl("data:text/html,x"), false, true, false},
        {"a data document in a frame", QUrl("data:text/html,x"), true, false, false},
        {"the synthetic origin", QUrl("https://dictation.kelm.invalid/page"), false, true, true},
        {"another host", QUrl("https://example.com/"), false, true, false},
        {"the origin over http", QUrl("http://dictation.kelm.invalid/"), false, true, false},
        {"about:blank", QUrl("about:blank"), false, false, true},
        {"about:srcdoc", QUrl("about:srcdoc"), false, false, false},
        {"no URL", QUrl(), false, true, false},
    };
    for (const auto &n : navigations)
        EXPECT_EQ(DictationWebPage::allowsNavigation(n.url, n.ownLoad, n.mainFrame), n.allowed) << n.name;

    // A grant needs the page's own origin, the microphone alone as the feature and the recorder's
    // consent. The first row has all three, and each row after it breaks exactly one.
    const struct {
        const char *name;
        QUrl origin;
        int feature;
        bool recorderAllows, granted;
    } captures[] = {
        {"the microphone, prepared", own, QWebEnginePage::MediaAudioCapture, true, true},
        {"before preparation or while idle", own, QWebEnginePage::MediaAudioCapture, false, false},
        {"the camera", own, QWebEnginePage::MediaVideoCapture, true, false},
        {"camera and microphone", own, QWebEnginePage::MediaAudioVideoCapture, true, false},
        {"the screen", own, QWebEnginePage::DesktopAudioVideoCapture, true, false},
        {"another origin", QUrl("https://example.com/"), QWebEnginePage::MediaAudioCapture, true, false},
    };
    for (const auto &c : captures)
        EXPECT_EQ(DictationWebPage::allowsCapture(c.origin, c.feature, c.recorderAllows), c.granted)
            << c.name;
}

TEST(DictationPageDocumentTest, TheDocumentAndScriptLiterals) {
    // The whole text is compared, so any change to the policy shows here. With default-src 'none',
    // it is 'unsafe-inline' that lets the page's own inline script run at all.
    EXPECT_EQ(dictationPageDocument("run();"),
              "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width\">\n"
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
              "'unsafe-inline' blob:; connect-src 'none'; base-uri 'none'; form-action 'none'\">\n"
              "</head><body><script>run();</script></body></html>");
    EXPECT_EQ(dictationPageOrigin().host(), "dictation.kelm.invalid");
    const struct {
        QString text, literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
        {"</script>", "\"\\u003c/script\\u003e\""},
        {QString::fromUtf8("line\u2028end\u2029"), "\"line\\u2028end\\u2029\""},
        {"\r\n\t\x01", "\"\\r\\n\\t\\u0001\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scriptStringLiteral(c.text), c.literal) << c.text.toStdString();
}

TEST_F(DictationWebPageTest, AValueArrivesIntactAndCallsSettle) {
    DictationWebPage *page = loadedPage();
    // Each piece could break out of a badly quoted call: the quote and bracket would end it, the
    // end tag would close the script element, U+2028 could count as a line end, and the last
    // backslash would swallow the closing quote.
    const QString sdp = QString::fromUtf8("v=0\r\na=x:\");</script><script>alert(1)</script>\u2028end\\");
    await(page->answer(sdp));
    // The settled call and the posted message are separate replies from the page, so the message
    // is waited for on its own.
    ASSERT_TRUE(spinUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(lastMessage(messages).value("type").toString(), "transcript");
    EXPECT_EQ(lastMessage(messages).value("text").toString(), sdp);

    // The object the page's promise resolves to arrives as a map, with its text and boolean
    // keeping their types.
    const QVariant finished = await(page->finish());
    EXPECT_EQ(finished.toMap().value("text").toString(), "done");
    EXPECT_EQ(finished.toMap().value("complete").toBool(), true);

    try {
        // A promise rejected in the page is thrown here as a CoreError that carries the bare text
        // of the JavaScript error.
        await(page->mute());
        ADD_FAILURE() << "mute() throws in this page";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.message(), "Muting failed.");
    }

    // A call still waiting when the page stops fails rather than waiting for ever; a close() that throws
    // still ends the page.
    QCoro::Task<QVariant> waiting = page->whenConnected();
    // stop() ends in the page's deletion, so from there on the page is watched through this
    // pointer, which turns null when it goes.
    const QPointer<DictationWebPage> guarded(page);
    page->stop();
    // The script's whenConnected() never resolves, so nothing but stop() can have ended this call.
    EXPECT_THROW(await(std::move(waiting)), CoreError);
    ASSERT_TRUE(spinUntil([&] { return guarded.isNull(); }, 10s));
}

TEST_F(DictationWebPageTest, AKilledPageFailsItsPendingCalls) {
    DictationWebPage *page = loadedPage();
    const QPointer<DictationWebPage> guarded(page);
    bool terminated = false;
    QObject::connect(page, &DictationPage::terminated, page, [&terminated] { terminated = true; });
    // Called before the kill, so it is pending when the process dies.
    QCoro::Task<QVariant> waiting = page->whenConnected();
    // The check guards the kill below: kill() with process 0 signals the caller's whole process
    // group, which would take the test program with it.
    ASSERT_GT(page->renderProcessPid(), 0);
    ::kill(pid_t(page->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return terminated; }, 20s));
    try {
        await(std::move(waiting));
        ADD_FAILURE() << "the call outlived its page";
    } catch (const CoreError &error) {
        // The dead process can report nothing, so the message is the page object's own and not one
        // from the script.
        EXPECT_EQ(error.message(), "The microphone connection stopped. Try again.");
    }
    // No process is left to answer close(), and the page must still go.
    page->stop();
    ASSERT_TRUE(spinUntil([&] {
        // Turning the event loop by hand can leave a deleteLater() waiting, so deferred deletions
        // are sent explicitly on each round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guarded.isNull();
    }));
}

// The recorder with a real page but a fake core. The echo script's start() posts "microphone" and
// never an offer, so a recording here stays in its connecting stage and the core is never asked to
// start.
class RecorderOnARealPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *method : {"team.dictation.start", "team.dictation.cancel"})
            core->reply(method, FakeReply::ok("{}"));
        // The same script is given for the prepared page and for the pre-loaded one, so whichever
        // the recorder loads behaves alike.
        recorder.setMediaPreparation([]() -> QCoro::Task<QString> { co_return echoScript; }, echoScript);
        recorder.setPageFactory([]() -> DictationPage * {
            auto *page = new DictationWebPage;
            page->view()->resize(1, 1);
            page->view()->show();
            return page;
        });
        target.key = {"m1", "c1"};
    }
    // Asked for anew at each use, because the recorder replaces its page after a failure. Null
    // when it holds none.
    DictationWebPage *page() const { return qobject_cast<DictationWebPage *>(recorder.page()); }

    // Declared before the recorder, which is built from it.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamDictation recorder{core};
    RecordingHost host;
    TeamConversationTarget target;
};

TEST_F(RecorderOnARealPageTest, AKilledPageFailsARecordingAndIsDroppedQuietlyWhileIdle) {
    recorder.begin(&host, target, nullptr, {});
    ASSERT_TRUE(spinUntil(
        [&] { return recorder.connectionLabel() == QString::fromUtf8("Connecting transcription…"); }, 30s))
        << "the page started and said its microphone is open";
    ::kill(pid_t(page()->renderProcessPid()), SIGKILL);
    // The recording fails through the page's own signal, with no clock or time-out involved.
    ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Idle; }, 20s));
    // Nothing had been transcribed, so there is no text to hand to the host and the recorder shows
    // the error itself.
    EXPECT_EQ(recorder.error(), "The microphone connection stopped. Try again.");

    // The fresh page loaded after the failure dies while idle: dropped, nothing said.
    recorder.setError(std::nullopt);
    ASSERT_TRUE(page());
    // The page object exists before its process does, so a real process number is waited for
    // before the second kill.
    ASSERT_TRUE(spinUntil([&] { return page() && page()->renderProcessPid() > 0; }, 30s));
    ::kill(pid_t(page()->renderProcessPid()), SIGKILL);
    // The dropped page is not replaced while idle, so the recorder is left with none.
    ASSERT_TRUE(spinUntil([&] { return page() == nullptr; }, 20s));
    EXPECT_FALSE(recorder.error());
    EXPECT_EQ(recorder.phase(), TeamDictation::Phase::Idle);
}

} // namespace
