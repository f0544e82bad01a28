// The activity panel's layout in the main window over the stand-in core: it holds still while its unread
// replies load and new ones and a question arrive (the answer field keeps its place and the focus), a field
// revealed in it is scrolled into view with its "Send answer", a card opens at its top, the panel opened
// again starts at its top, it has one scroll bar, it never reaches under the bar of chips whatever the
// screen above and the window's size, closing it gives the keyboard back, and a reply's diagram is drawn.
#include "core/core_client.h"
#include "forwarding_core.h"
#include "screen_settled.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_mermaid_view.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"
#include "window_screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// The stand-in as the application meets it, but that can keep the unread replies it sends back until the
// test lets them in. A reply that is back before the panel's request is awaited is taken in at once, so a
// loaded machine may otherwise bring the replies in with the click that opens the panel.
class StandInHoldingUnread : public test::ForwardingCore {
public:
    explicit StandInHoldingUnread(std::shared_ptr<CoreClient> core)
        : ForwardingCore(std::move(core)) {}
    ~StandInHoldingUnread() override { releaseUnread(); }

    // Requests for unread replies made from now on wait for releaseUnread() once the core has answered.
    void holdUnread() {
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
    }
    // Lets the held replies in, each on its own turn of the event loop.
    void releaseUnread() {
        if (m_gate)
            m_gate->finish();
        m_gate.reset();
    }
    int heldUnread() const { return m_held; }

    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override {
        std::optional<QFuture<void>> gate;
        if (m_gate && method == QLatin1String("team.unread")) {
            gate = m_gate->future();
            ++m_held;
        }
        const std::shared_ptr<CoreClient> core = m_core;
        QCoro::Task<QByteArray> answer = core->call(std::move(method), std::move(params));
        QByteArray bytes = co_await std::move(answer);
        if (gate) {
            QFuture<void> open = *gate;
            co_await open;
        }
        co_return bytes;
    }

private:
    std::shared_ptr<QPromise<void>> m_gate;
    int m_held = 0;
};

// The main window over a stand-in core whose agents work quickly, at the first collection.
struct PanelWindow {
    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir repositories; // where the members work
    Defaults defaults{config.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<CoreClient> client;
    std::shared_ptr<StandInHoldingUnread> standIn;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    TeamActivityDock *dock = nullptr;

    explicit PanelWindow(const QString &node) {
        qputenv("KELM_AGENT_STEP_MS", "100");
        qputenv("KELM_TEAM_STEP_MS", "50");
        client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
        standIn = std::make_shared<StandInHoldingUnread>(client);
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        app = std::make_unique<AppModel>(standIn, nullptr, settings);
        await(app->start());
        qunsetenv("KELM_AGENT_STEP_MS");
        qunsetenv("KELM_TEAM_STEP_MS");
    }

    ~PanelWindow() {
        window.reset();
        app->stop();
    }

    void show(QSize size = QSize(1320, 900)) {
        if (!app->snapshot().collections.isEmpty())
            app->setNavigation("collections:" + app->snapshot().collections.first().id);
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(size);
        window->show();
        window->activateWindow();
        dock = window->findChild<TeamActivityDock *>();
    }

    // A member working in a repository of its own, with its conversation, as the application lists it.
    WebsiteMember addWebsite() {
        const WebsiteMember website = addWebsiteMember(*client, repositories.path());
        if (!website.memberId.isEmpty())
            await(app->refresh());
        return website;
    }

    // The owner writes to the member, as from the conversation.
    void say(const QString &memberID, const QString &conversationID, const QString &text) {
        callObject(*client, "team.send",
                   {{"memberId", memberID}, {"conversationId", conversationID}, {"text", text}});
    }

    const TeamOverviewConversation *conversation(const QString &id) const {
        for (const TeamOverviewMember &member : app->team().overviewMembers())
            for (const TeamOverviewConversation &candidate : member.conversations)
                if (candidate.id == id)
                    return &candidate;
        return nullptr;
    }

    // The conversation's chip once it shows that the member waits on the owner.
    TeamDockChip *inputChip(const QString &memberID, const QString &conversationID) {
        TeamDockChip *found = nullptr;
        const bool marked = spinUntil(
            [&] {
                app->team().scheduleRefresh();
                found = dock->chip(memberID + "/" + conversationID);
                return found && found->state().mark == TeamDockChipState::Mark::Input;
            },
            30s);
        return marked ? found : nullptr;
    }

    // Opens the conversation's panel as a person does from the "!" menu, by its item.
    bool chooseFromMenu(const QString &conversationTitle) {
        std::unique_ptr<QMenu> menu(dock->overviewMenu(window.get()));
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(conversationTitle)) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    // Lays out what is waiting to be laid out, and nothing else: no reply of the core is taken in.
    static void layOut() {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

// `widget`'s frame in the scroll area's visible part, and whether it lies wholly inside it.
QRect inView(const TeamActivityPanel &panel, const QWidget &widget) {
    const QWidget *view = panel.scrollArea()->viewport();
    return QRect(widget.mapTo(view, QPoint(0, 0)), widget.size());
}

bool wholeInView(const TeamActivityPanel &panel, const QWidget &widget) {
    return panel.scrollArea()->viewport()->rect().contains(inView(panel, widget));
}

// A widget as a person would point it out: its kind, its name and what holds it.
QString describe(const QWidget *widget) {
    if (!widget)
        return QStringLiteral("nothing");
    QString name = widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && name.isEmpty())
        name = button->text();
    QStringList holders;
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow() && holders.size() < 4;
         up = up->parentWidget())
        holders.append(QString::fromLatin1(up->metaObject()->className()));
    return QStringLiteral("%1 \"%2\" in %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()), name,
             holders.join(QStringLiteral(" < ")));
}

// The window's own widget at the centre of `widget`; free of checks, so it may be polled through a layout
// still in progress.
QWidget *windowHitAtCentre(const QWidget &widget) {
    QWidget *top = widget.window();
    return top->childAt(widget.mapTo(top, widget.rect().center()));
}

// What a click at the centre of `widget` reaches: the window's own widget there, and the application's
// where the screen holds the point.
QWidget *hitAtCentre(const QWidget &widget) {
    QWidget *top = widget.window();
    const QPoint centre = widget.mapTo(top, widget.rect().center());
    QWidget *hit = top->childAt(centre);
    const QPoint global = top->mapToGlobal(centre);
    if (const QScreen *screen = top->screen(); screen && screen->geometry().contains(global)) {
        EXPECT_EQ(QApplication::widgetAt(global), hit) << "the application and the window disagree";
    }
    return hit;
}

// The card's "Write your own answer…", where it shows.
QPushButton *writeOwnAnswer(const TeamApprovalView &card) {
    for (QPushButton *button : card.findChildren<QPushButton *>())
        if (button->text() == QString::fromUtf8("Write your own answer…") && button->isVisibleTo(&card))
            return button;
    return nullptr;
}

// The vertical scroll bars a person sees in the panel.
QList<QScrollBar *> shownScrollBars(const TeamActivityPanel &panel) {
    QList<QScrollBar *> shown;
    for (QScrollBar *bar : panel.findChildren<QScrollBar *>())
        if (bar->orientation() == Qt::Vertical && bar->isVisible())
            shown.append(bar);
    return shown;
}

TEST(DockPanelLayoutTest, TheAnswerFieldHoldsStillWhileRepliesAndAQuestionArriveAndReopensAtTheTop) {
    KELM_NODE_OR_SKIP(node);
    PanelWindow live(node);
    CoreClient &client = *live.client;
    AppModel &app = *live.app;
    createWebsiteProject(app, client);
    live.show();
    const AskingRun run = startAskingRun(app, client, live.repositories.path());
    const QString memberID = run.memberID;
    const QString conversationID = run.conversationID;
    ASSERT_FALSE(conversationID.isEmpty());
    TeamDockChip *chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip) << "the run waits on the owner";
    ASSERT_TRUE(spinUntil([&] {
        app.team().scheduleRefresh();
        const TeamOverviewConversation *found = live.conversation(conversationID);
        return found && found->unreadCount >= 2 && found->workFeedback && !found->workFeedback->isEmpty();
    })) << "the run's replies wait unread";

    // Opened, laid out and the answer field clicked before the core's first page of replies is taken in.
    live.standIn->holdUnread();
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(panel->isVisible());
    PanelWindow::layOut();
    ASSERT_EQ(panel->attention()->feedbackRows().size(), 1);
    ASSERT_EQ(live.standIn->heldUnread(), 1) << "the panel asks for its unread replies as it opens";
    ASSERT_TRUE(panel->unread()->messages().isEmpty()) << "the replies load after the panel opens";
    TeamMessageEditor *editor = panel->attention()->feedbackRows().first()->field()->editor();
    ASSERT_TRUE(wholeInView(*panel, *editor)) << "the answer field is in view when the panel opens";
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
    const QPoint at = editor->mapTo(live.window.get(), QPoint(0, 0));
    const int panelTop = panel->mapTo(live.window.get(), QPoint(0, 0)).y();
    live.standIn->releaseUnread();

    auto holdsStill = [&](const char *when) {
        EXPECT_EQ(editor->mapTo(live.window.get(), QPoint(0, 0)), at)
            << "the answer field moved in the window " << when << " (the panel's top moved by "
            << panel->mapTo(live.window.get(), QPoint(0, 0)).y() - panelTop << ")";
        EXPECT_EQ(QApplication::focusWidget(), editor) << "the answer field lost the focus " << when;
    };
    ASSERT_TRUE(spinUntil([&] { return panel->unread()->messages().size() >= 2; }, 15s));
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    holdsStill("while the unread replies loaded");

    // A new reply while the panel is open.
    const qsizetype loaded = panel->unread()->messages().size();
    live.say(memberID, conversationID, "How is it going?");
    ASSERT_TRUE(spinUntil(
        [&] {
            app.team().scheduleRefresh();
            return panel->unread()->messages().size() > loaded;
        },
        30s))
        << "the member's answer arrives as an unread reply";
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    holdsStill("when a reply arrived");
    EXPECT_LE(shownScrollBars(*panel).size(), 1);

    // A question comes in, its card above the field.
    live.say(memberID, conversationID, "Please ask me a question about the plan");
    ASSERT_TRUE(spinUntil(
        [&] {
            app.team().scheduleRefresh();
            return panel->cards().size() == 1 && panel->cards().first()->isVisible();
        },
        30s))
        << "the member's question shows as a card";
    PanelWindow::layOut();
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    ASSERT_LT(panel->cards().first()->mapTo(panel, QPoint(0, 0)).y(), editor->mapTo(panel, QPoint(0, 0)).y())
        << "the card is above the field";
    holdsStill("when a question arrived above it");

    // Keys typed now land in the field.
    QTest::keyClicks(QApplication::focusWidget(), "Blue");
    EXPECT_EQ(editor->toPlainText(), "Blue");

    // Scrolled to its end and closed, the panel opened again starts at its top, though what was at the top
    // of the view and the field are still there.
    QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel's content is taller than its view";
    bar->setValue(bar->maximum());
    panel->closeButton()->click();
    ASSERT_FALSE(panel->isVisible());
    chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    EXPECT_EQ(bar->value(), 0) << "the panel opened again scrolled to " << bar->value() << " of "
                               << bar->maximum();
}

TEST(DockPanelLayoutTest, AWrittenAnswerIsScrolledIntoViewAndADraftedCardOpensAtItsTop) {
    KELM_NODE_OR_SKIP(node);
    PanelWindow live(node);
    const WebsiteMember website = live.addWebsite();
    ASSERT_FALSE(website.memberId.isEmpty());
    live.show();
    live.say(website.memberId, website.conversationId, "Please ask me a question about the plan");
    TeamDockChip *chip = live.inputChip(website.memberId, website.conversationId);
    ASSERT_TRUE(chip);
    // The keyboard on the screen, where it is to come back when the panel closes.
    QWidget *before = nullptr;
    for (QAbstractButton *button : live.window->findChildren<QAbstractButton *>())
        if (button->text().contains("New entry") && button->isVisible())
            before = button;
    ASSERT_TRUE(before) << "the collection screen shows \"New entry\"";
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return before->hasFocus(); }));
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    EXPECT_EQ(panel->height(), TeamActivityPanel::panelHeight);

    TeamApprovalView *card = panel->cards().first();
    QPushButton *writeOwn = writeOwnAnswer(*card);
    ASSERT_TRUE(writeOwn);
    ASSERT_TRUE(wholeInView(*panel, *writeOwn));
    QTest::mouseClick(writeOwn, Qt::LeftButton);
    TeamQuestionAnswerField *field = card->answerField("direction");
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return field->editor()->hasFocus(); }));
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    const QRect view = panel->scrollArea()->viewport()->rect();
    EXPECT_TRUE(wholeInView(*panel, *field))
        << "the revealed field at y " << inView(*panel, *field).y() << ".." << inView(*panel, *field).bottom()
        << " of a view 0.." << view.bottom();
    EXPECT_TRUE(wholeInView(*panel, *card->sendButton()))
        << "\"Send answer\" at y " << inView(*panel, *card->sendButton()).y() << ".."
        << inView(*panel, *card->sendButton()).bottom() << " of a view 0.." << view.bottom();
    QTest::keyClicks(field->editor(), "Tests first");

    // Scrolled to the end, closed and opened again: the card with its draft opens at its top, under one
    // scroll bar.
    for (QScrollBar *bar : panel->findChildren<QScrollBar *>())
        bar->setValue(bar->maximum());
    ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    panel->closeButton()->click();
    ASSERT_FALSE(panel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), before)
        << "closed with its x, the panel left the keyboard on "
        << describe(QApplication::focusWidget()).toStdString()
        << ", not on \"New entry\" where it was before the panel opened";
    live.window->setFocus();
    chip = live.inputChip(website.memberId, website.conversationId);
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    EXPECT_TRUE(settleLayout(*panel->window())) << "the panel kept changing";
    card = panel->cards().first();
    ASSERT_EQ(card->answerField("direction")->text(), "Tests first") << "the draft is kept";
    QLabel *title = nullptr;
    for (QLabel *label : card->findChildren<QLabel *>())
        if (label->text() == card->approval().title)
            title = label;
    ASSERT_TRUE(title);
    EXPECT_TRUE(wholeInView(*panel, *title))
        << "the card's title at y " << inView(*panel, *title).y() << " of a view 0.." << view.bottom();
    const QList<QScrollBar *> bars = shownScrollBars(*panel);
    EXPECT_LE(bars.size(), 1) << "scroll bars side by side";
    for (QScrollBar *bar : bars)
        EXPECT_EQ(bar, panel->scrollArea()->verticalScrollBar()) << "a scroll bar inside the panel's content";

    // "Write your own answer…" again: the cursor goes to the draft's end, and typing goes on from there.
    writeOwn = writeOwnAnswer(*card);
    ASSERT_TRUE(writeOwn);
    QTest::mouseClick(writeOwn, Qt::LeftButton);
    field = card->answerField("direction");
    ASSERT_TRUE(spinUntil([&] { return field->editor()->hasFocus(); }));
    QTest::keyClicks(field->editor(), " now");
    EXPECT_EQ(field->text().toStdString(), "Tests first now")
        << "the answer field's cursor was not at the draft's end";
}

// The panel ends above the bar of chips below it on every screen, at the sizes where the screen above
// leaves it less than its height; "Send answer" takes the click at its centre and sends.
TEST(DockPanelLayoutTest, ThePanelEndsAboveTheChipsAndSendAnswerTakesItsClick) {
    KELM_NODE_OR_SKIP(node);
    PanelWindow live(node);
    const WebsiteMember website = live.addWebsite();
    ASSERT_FALSE(website.memberId.isEmpty());
    // Chips fill the bar, as they do once a few conversations are open.
    for (int i = 0; i < 5; ++i) {
        const QString memberID =
            saveMember(*live.client, {.projectId = live.app->snapshot().projectId.value_or(QString()),
                                      .name = QStringLiteral("Member %1").arg(i),
                                      .repositoryPath = live.repositories.path()});
        const QString conversationID = callObject(*live.client, "team.state", {{"memberId", memberID}})
                                           .value(QStringLiteral("conversationId"))
                                           .toString();
        await(live.app->refresh());
        std::optional<bool> opened;
        live.app->openTeamSession("kelm://team/" + memberID + "/" + conversationID, true,
                                  [&](bool result) { opened = result; });
        ASSERT_TRUE(spinUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened);
    }
    live.show(QSize(1024, 700));
    live.say(website.memberId, website.conversationId, "Please ask me a question about the plan");
    ASSERT_TRUE(live.inputChip(website.memberId, website.conversationId));
    const TeamOverviewConversation *asking = live.conversation(website.conversationId);
    ASSERT_TRUE(asking);
    ASSERT_TRUE(live.chooseFromMenu(asking->title)) << "the \"!\" menu lists the conversation";
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    TeamApprovalView *card = panel->cards().first();
    QPushButton *writeOwn = writeOwnAnswer(*card);
    ASSERT_TRUE(writeOwn);
    QTest::mouseClick(writeOwn, Qt::LeftButton);
    TeamQuestionAnswerField *field = card->answerField("direction");
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return field->editor()->hasFocus(); }));
    QTest::keyClicks(field->editor(), "Tests first");
    QPushButton *send = card->sendButton();
    ASSERT_TRUE(spinUntil([&] { return send->isEnabled(); }));

    QWidget *bar = live.dock->chipScroll();
    const QList<WindowScreen> screens =
        windowScreens(live.app->snapshot().collections.first().id, website.memberId);
    for (const QSize size : {QSize(1024, 700), MainWindow::kMinimumSize}) {
        for (const WindowScreen &screen : screens) {
            const QString place =
                QStringLiteral("%1 at %2x%3").arg(screen.navigation).arg(size.width()).arg(size.height());
            live.window->resize(size);
            live.app->setNavigation(screen.navigation);
            const QWidget *view = panel->scrollArea()->viewport();
            const auto viewBottom = [&] {
                return view->mapTo(live.window.get(), QPoint(0, view->height())).y();
            };
            const auto barTop = [&] { return bar->mapTo(live.window.get(), QPoint(0, 0)).y(); };
            // A loaded machine lays the new screen out over several passes: its settled place counts.
            EXPECT_TRUE(spinUntil(
                [&] { return panel->isVisible() && view->height() > 0 && viewBottom() <= barTop(); }, 10s))
                << place.toStdString() << ": the panel never came to rest above the bar of chips";
            ASSERT_TRUE(panel->isVisible()) << place.toStdString() << ": the panel closed";
            EXPECT_LE(viewBottom(), barTop())
                << place.toStdString() << ": the panel's scroll area ends at y " << viewBottom()
                << ", under the bar of chips from y " << barTop();
            EXPECT_GT(view->height(), 0) << place.toStdString() << ": the panel shows none of its content";
            EXPECT_TRUE(spinUntil(
                [&] {
                    panel->scrollArea()->ensureWidgetVisible(send);
                    return windowHitAtCentre(*send) == send;
                },
                10s))
                << place.toStdString() << ": \"Send answer\" never took a click at its centre";
            QWidget *hit = hitAtCentre(*send);
            const QPoint centre = send->mapTo(live.window.get(), send->rect().center());
            EXPECT_EQ(hit, send) << place.toStdString()
                                 << ": a click at the centre of \"Send answer\" reaches "
                                 << describe(hit).toStdString() << "; the centre lies at " << centre.x()
                                 << "," << centre.y() << " of a window " << live.window->width() << "x"
                                 << live.window->height() << ", the panel's view ends at y " << viewBottom()
                                 << (send->isVisible() ? "" : ", and the button is hidden");
        }
    }

    // Sent from where a person clicks, on the collection screen at 1024x700.
    live.window->resize(1024, 700);
    live.app->setNavigation("collections:" + live.app->snapshot().collections.first().id);
    EXPECT_TRUE(settleLayout(*live.window)) << "the window kept changing";
    panel->scrollArea()->ensureWidgetVisible(send);
    EXPECT_TRUE(settleLayout(*live.window)) << "the window kept changing";
    QWidget *top = live.window.get();
    const QPoint centre = send->mapTo(top, send->rect().center());
    QWidget *hit = top->childAt(centre);
    ASSERT_TRUE(hit) << "nothing at the centre of \"Send answer\"";
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(top, centre));
    EXPECT_TRUE(spinUntil(
        [&] {
            live.app->team().scheduleRefresh();
            const TeamOverviewConversation *found = live.conversation(website.conversationId);
            return found && !found->needsInput;
        },
        15s))
        << "the click on \"Send answer\" reached " << describe(hit).toStdString() << " and sent nothing";
}

// A reply with a diagram reads in the panel as in the conversation: drawn, not as its source; and so does
// every Markdown view the window's screens and sheets build with the application's actions.
TEST(DockPanelLayoutTest, AReplysDiagramIsDrawnInThePanelAsEverywhereInTheWindow) {
    KELM_NODE_OR_SKIP(node);
    PanelWindow live(node);
    const WebsiteMember website = live.addWebsite();
    ASSERT_FALSE(website.memberId.isEmpty());
    live.show();

    const QString diagram = QStringLiteral("```mermaid\nflowchart LR\n  A --> B\n```\n");
    TeamMarkdownView elsewhere(diagram, TeamLinkActions::application(), live.window.get());
    ASSERT_EQ(elsewhere.shownRows().size(), 1);
    EXPECT_TRUE(qobject_cast<TeamMermaidView *>(elsewhere.rowWidget(0)))
        << "a Markdown view built with the application's actions shows a diagram as its source";

    live.say(website.memberId, website.conversationId, "Please draw a diagram of the release flow");
    TeamDockChip *chip = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            live.app->team().scheduleRefresh();
            chip = live.dock->chip(website.memberId + "/" + website.conversationId);
            return chip && chip->state().mark == TeamDockChipState::Mark::Unread;
        },
        30s))
        << "the member's reply waits unread";
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && !panel->unread()->messages().isEmpty(); }, 15s));
    PanelWindow::layOut();
    const QList<TeamMermaidView *> drawn = panel->unread()->findChildren<TeamMermaidView *>();
    ASSERT_EQ(drawn.size(), 1) << "the dock's reply shows its diagram as source code";
    EXPECT_TRUE(drawn.first()->source().contains("Owner --> Member"));
    EXPECT_TRUE(spinUntil([&] { return drawn.first()->isVisible(); }, 3s)) << [&] {
        QString hidden;
        for (const QWidget *up = drawn.first(); up && up != panel; up = up->parentWidget())
            if (up->isHidden())
                hidden = QString::fromLatin1(up->metaObject()->className());
        return "the diagram is hidden, under a hidden " + hidden.toStdString();
    }();
}

} // namespace
