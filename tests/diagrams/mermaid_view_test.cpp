// Diagrams: the page the renderer runs in, the reports it sends back, and a real page drawn offscreen
// with the renderer the bundle ships.
#include "team/conversation/mermaid_web_view.h"
#include "team/conversation/team_mermaid_view.h"
#include "ui/markdown/team_code_copy_button.h"
#include "ui/markdown/team_markdown_view.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace kelm {
namespace {

// The renderer is read from the source tree through a path set at build time, so the tests that
// draw need the node packages to be there.
const QUrl renderer =
    QUrl::fromLocalFile(QStringLiteral(KELM_SOURCE_DIR "/node_modules/mermaid/dist/mermaid.min.js"));
// The sentence shown in place of the renderer's own message when a source cannot be drawn.
const QString couldNotRender =
    QStringLiteral("The diagram could not be rendered. Review or copy its Mermaid source below.");

TEST(MermaidPage, SourceCannotCloseTheScript) {
    const QString page = MermaidWebView::html(QStringLiteral("graph TD; A[\"</script><b>\"] --> B\n"), true);
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 1) << "only the page's own closing tag";
    EXPECT_TRUE(page.contains(QStringLiteral(
        R"(mermaid.render('kelmDiagram', "graph TD; A[\"\u003c/script>\u003cb>\"] --> B\n");)")));
    EXPECT_TRUE(page.contains(QStringLiteral(":root{color-scheme:dark}")));
    EXPECT_TRUE(page.contains(QStringLiteral("theme:'dark'")));
    EXPECT_TRUE(MermaidWebView::html(QString(), false).contains(QStringLiteral("theme:'default'")));
}

// Hands reports straight to receive, as if a page had sent them, and checks the height and error
// that result.
TEST(MermaidPage, Reports) {
    struct Case {
        const char *name;
        QVariant body;
        int height;
        std::optional<QString> error;
    };
    // Wraps the pairs in a QVariant holding a map, the form in which receive takes a report from
    // the page.
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> items) {
        QVariantMap m;
        for (const auto &[key, value] : items)
            m.insert(key, value);
        return QVariant(m);
    };
    // A height gains 8 and is then held between 80 and 900: 300.4 becomes 308, 10 becomes 80 and
    // 5000 becomes 900. An infinite height is ignored, not cut to 900, and a number sent as text
    // is ignored too, though QVariant could convert it.
    const Case cases[] = {
        {"small is clamped", map({{"height", 10}}), 80, std::nullopt},
        {"large is clamped", map({{"height", 5000}}), 900, std::nullopt},
        {"padding added", map({{"height", 300.4}}), 308, std::nullopt},
        {"error", map({{"error", "broken"}}), MermaidWebView::initialHeight, QString("broken")},
        {"both: height wins", map({{"error", "broken"}, {"height", 100}}), 108, std::nullopt},
        {"not a dictionary", QVariant(QStringLiteral("height")), MermaidWebView::initialHeight, std::nullopt},
        {"text height", map({{"height", "100"}}), MermaidWebView::initialHeight, std::nullopt},
        {"infinite height", map({{"height", std::numeric_limits<double>::infinity()}}),
         MermaidWebView::initialHeight, std::nullopt},
    };
    for (const Case &c : cases) {
        MermaidWebView view(nullptr, renderer);
        view.receive(c.body);
        EXPECT_EQ(view.diagramHeight(), c.height) << c.name;
        EXPECT_EQ(view.error(), c.error) << c.name;
    }

    MermaidWebView view(nullptr, renderer);
    view.receive(map({{"height", 200}}));
    view.receive(map({{"error", "later"}}));
    EXPECT_EQ(view.diagramHeight(), 208) << "a failure keeps the last height";
}

// The key is the source together with the appearance: the same pair twice asks for one page, and
// changing only the appearance asks for another.
TEST(MermaidPage, ReloadsOnlyForANewKey) {
    MermaidWebView view(nullptr, renderer);
    QSignalSpy loads(&view, &MermaidWebView::pageRequested);
    view.setDiagram(QStringLiteral("graph TD; A-->B"), false);
    view.setDiagram(QStringLiteral("graph TD; A-->B"), false);
    EXPECT_EQ(loads.count(), 1);
    view.setDiagram(QStringLiteral("graph TD; A-->B"), true);
    EXPECT_EQ(loads.count(), 2);
}

// A row built again holds a new view for the same diagram: it starts at the height drawn before, so
// the transcript does not grow under the owner while the page draws again.
TEST(MermaidPage, ADiagramDrawnBeforeStartsAtItsLastHeight) {
    // Heights are remembered across views, so this source is one that no other test here draws.
    const QString source = QStringLiteral("graph TD; Kept --> Height");
    {
        // The first view is destroyed before the others are made, so the height has to outlive it.
        MermaidWebView first(nullptr, renderer);
        first.setDiagram(source, false);
        first.receive(QVariantMap{{"height", 400}});
        ASSERT_EQ(first.diagramHeight(), 408);
    }
    struct Case {
        const char *name;
        QString source;
        bool dark;
        int height;
    } cases[] = {
        {"the same source", source, false, 408},
        {"the same source in the other appearance", source, true, 408},
        {"another source", QStringLiteral("graph TD; Never --> Drawn"), false, MermaidWebView::initialHeight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MermaidWebView again(nullptr, renderer);
        again.setDiagram(c.source, c.dark);
        // The size hint and the maximum must follow the height, or a layout would give the view a
        // different size from the one it reports.
        EXPECT_EQ(again.diagramHeight(), c.height);
        EXPECT_EQ(again.sizeHint().height(), c.height);
        EXPECT_EQ(again.maximumHeight(), c.height);
    }
    MermaidWebView redrawn(nullptr, renderer);
    redrawn.setDiagram(source, false);
    redrawn.receive(QVariantMap{{"height", 100}});
    // The earlier view still exists at this point, so the height is remembered when it is reported
    // and not when the view goes away. 100 plus 8 replaces the 408 from before.
    MermaidWebView latest(nullptr, renderer);
    latest.setDiagram(source, false);
    EXPECT_EQ(latest.diagramHeight(), 108) << "the last height drawn";
}

// The error comes through the event loop and not from the constructor, which leaves the creator
// time to connect to the view first.
TEST(MermaidPage, MissingRenderer) {
    MermaidWebView view(nullptr, QUrl::fromLocalFile(QStringLiteral("/nonexistent/mermaid.js")));
    EXPECT_FALSE(view.error()) << "set on the next turn of the loop";
    ASSERT_TRUE(test::spinUntil([&] { return view.error().has_value(); }));
    EXPECT_EQ(*view.error(),
              "The bundled diagram renderer is unavailable. Rebuild the app to restore diagrams.");
}

// The bundled renderer in a real page: a drawing reports its height, a broken source the error, and a
// closing script tag inside a label reaches the renderer as written.
TEST(MermaidPage, DrawsWithTheBundledRenderer) {
    TeamMermaidView card(QStringLiteral("graph TD\n  A[\"</script> tag\"] --> B[Done]\n"), nullptr, renderer);
    card.resize(500, 400);
    card.show();
    MermaidWebView *view = card.webView();
    ASSERT_NE(view, nullptr);
    QSignalSpy heights(view, &MermaidWebView::diagramHeightChanged);
    // Starting the web engine and drawing can be slow, hence the long limit; the wait ends as soon
    // as a height is reported.
    ASSERT_TRUE(heights.wait(60000)) << "no height reported";
    // 80 is the lower limit for a reported height, so anything above it comes from a drawing of
    // real size.
    EXPECT_GT(view->diagramHeight(), 80);
    EXPECT_FALSE(view->error());
    EXPECT_FALSE(card.sourceShown());

    // The script element stayed whole, and its string literal reads back as the source itself.
    std::optional<QString> received;
    // Finds the string literal passed to mermaid.render in the page's first script and lets
    // JSON.parse undo its escapes. The result arrives later through the callback, so the test has
    // to spin until it is set.
    view->page()->runJavaScript(
        QStringLiteral("JSON.parse(document.scripts[0].textContent.match(/mermaid.render\\('kelmDiagram', "
                       "(\".*\")\\);/)[1])"),
        [&](const QVariant &result) { received = result.toString(); });
    ASSERT_TRUE(test::spinUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received, card.source());

    // The same card and view take the broken source, so this also shows that a failure can follow
    // a successful drawing.
    card.setSource(QStringLiteral("graph TD\n  A[[[ --> \n"));
    ASSERT_TRUE(test::spinUntil([&] { return view->error().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*view->error(), couldNotRender);
    EXPECT_EQ(card.errorText(), couldNotRender);
    EXPECT_TRUE(card.sourceShown()) << "an error opens the source";
}

// A diagram is drawn whole and never scrolls itself: the wheel over it scrolls the document around it.
TEST(MermaidPage, TheWheelOverADiagramScrollsTheDocumentAroundIt) {
    // The content is 2000 high in an area of 300, so there is room to scroll. The area owns the
    // content and the content owns the view, so neither is deleted by hand.
    QScrollArea area;
    area.resize(400, 300);
    auto *content = new QWidget;
    content->resize(380, 2000);
    auto *view = new MermaidWebView(content, renderer);
    view->setGeometry(0, 0, 380, MermaidWebView::initialHeight);
    view->setDiagram(QStringLiteral("graph TD; A-->B"), false);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QWidget *surface = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // The page's drawing surface is a child widget that appears some time after the view
            // is shown, so it is looked for again on each turn.
            const QList<QWidget *> children = view->findChildren<QWidget *>();
            surface = children.isEmpty() ? nullptr : children.first();
            return surface != nullptr;
        },
        std::chrono::seconds(30)))
        << "the page never made the surface it draws on";
    const QPoint at(20, 20);
    // An angle of -120 is one notch of an ordinary wheel, turned down.
    QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the surface itself, where a real wheel event over the diagram would arrive, so it
    // has to find its way up to the scroll area.
    QCoreApplication::sendEvent(surface, &wheel);
    EXPECT_GT(area.verticalScrollBar()->value(), 0)
        << "the wheel over the diagram left the document in place";
}

// The limit is inclusive: a source of exactly the maximum length is drawn, and one character more
// gets no web view and shows its source instead.
TEST(TeamMermaidView, TooLargeSourcesAreNotDrawn) {
    TeamMermaidView fits(QString(TeamMermaidView::maximumSourceLength, QLatin1Char('a')), nullptr, renderer);
    EXPECT_NE(fits.webView(), nullptr);
    EXPECT_FALSE(fits.sourceShown());

    TeamMermaidView tooLarge(QString(TeamMermaidView::maximumSourceLength + 1, QLatin1Char('a')), nullptr,
                             renderer);
    EXPECT_EQ(tooLarge.webView(), nullptr);
    EXPECT_TRUE(tooLarge.sourceShown());
}

// The web view comes and goes with the size of the source, so a pointer from webView() must not be
// kept across setSource. The test asks for it again each time.
TEST(TeamMermaidView, TooLargeIsDecidedAgainWhenTheSourceChanges) {
    const QString fits = QStringLiteral("graph TD; A --> B");
    const QString tooLarge(TeamMermaidView::maximumSourceLength + 1, QLatin1Char('a'));
    TeamMermaidView card(fits, nullptr, renderer);
    ASSERT_NE(card.webView(), nullptr);
    card.setSource(tooLarge);
    EXPECT_EQ(card.webView(), nullptr) << "a source grown too large is not drawn";
    EXPECT_TRUE(card.sourceShown());
    card.setSource(fits);
    ASSERT_NE(card.webView(), nullptr) << "one that fits again is drawn";
    EXPECT_FALSE(card.sourceShown());

    // A card that began without a web view makes one on its first source that fits.
    TeamMermaidView startedLarge(tooLarge, nullptr, renderer);
    ASSERT_EQ(startedLarge.webView(), nullptr);
    startedLarge.setSource(fits);
    EXPECT_NE(startedLarge.webView(), nullptr);
    EXPECT_FALSE(startedLarge.sourceShown());
}

TEST(TeamMermaidView, DrawsTheDiagramsOfAMarkdownView) {
    TeamLinkActions actions;
    // Has to come before the view is built, since the view receives these actions in its
    // constructor and makes its first card from them.
    TeamMermaidView::drawDiagrams(actions);
    TeamMarkdownView view(QStringLiteral("```mermaid\ngraph TD\n  A --> B\n```"), actions);
    auto *card = qobject_cast<TeamMermaidView *>(view.rowWidget(0));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->source(), "graph TD\n  A --> B");
    // Still one diagram in the same place, so the row is updated instead of built again.
    view.setSource(QStringLiteral("```mermaid\ngraph LR\n  X --> Y\n```"));
    EXPECT_EQ(view.rowWidget(0), card) << "the drawn card takes the new source";
    EXPECT_EQ(card->source(), "graph LR\n  X --> Y");
}

TEST(TeamCodeCopyButton, TitleCycle) {
    using namespace std::chrono_literals;
    TeamCodeCopyButton button;
    // Long enough that nothing resets while the test looks: what it checks is the wait, not the clock.
    constexpr std::chrono::milliseconds delay = 60s;
    button.setResetDelay(delay);
    button.setCopyText(QStringLiteral("make test"));
    button.click();
    EXPECT_EQ(button.text(), "Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "make test");

    // Waits until at least a second of the delay has passed, so the restart below raises the time
    // left by far more than the clock's grain.
    ASSERT_TRUE(test::spinUntil([&] { return button.resetLeft() <= delay - 1s; }))
        << "the title's wait never ran";
    const std::chrono::milliseconds before = button.resetLeft();
    button.click();
    EXPECT_GT(button.resetLeft(), before) << "a second copy did not restart the wait";
    EXPECT_EQ(button.text(), "Copied");
    // Once the wait is over, the title is back.
    button.setResetDelay(1ms);
    // No click comes in between, so the shorter delay must also apply to the wait already running.
    ASSERT_TRUE(test::spinUntil([&] { return button.text() == "Copy"; }));

    // The delay is still 1 ms, but the event loop does not run before the next checks, so only
    // setCopyText can change the title here.
    button.click();
    button.setCopyText(QStringLiteral("make test"));
    EXPECT_EQ(button.text(), "Copied") << "the same text keeps the title";
    button.setCopyText(QStringLiteral("other"));
    EXPECT_EQ(button.text(), "Copy") << "new text resets at once";
}

} // namespace
} // namespace kelm
