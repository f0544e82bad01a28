// The activity panel's layout in the main window over the stand-in core: it holds still while its unread
// replies load and new ones arrive (the answer field keeps its place and the focus), a field revealed in it
// is scrolled into view with its "Send answer", a card opens at its top, and the panel has one scroll bar.
#include "core/core_client.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// The main window over a stand-in core whose agents work quickly, at the first collection.
struct PanelWindow {
    QTemporaryDir data;
    QTemporaryDir config;
    Defaults defaults{config.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<CoreClient> client;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    TeamActivityDock *dock = nullptr;

    explicit PanelWindow(const QString &node) {
        qputenv("KELM_AGENT_STEP_MS", "100");
        qputenv("KELM_TEAM_STEP_MS", "50");
        client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        app = std::make_unique<AppModel>(client, nullptr, settings);
        await(app->start());
        qunsetenv("KELM_AGENT_STEP_MS");
        qunsetenv("KELM_TEAM_STEP_MS");
    }

    ~PanelWindow() {
        window.reset();
        app->stop();
    }

    void show() {
        if (!app->snapshot().collections.isEmpty())
            app->setNavigation("collections:" + app->snapshot().collections.first().id);
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        dock = window->findChild<TeamActivityDock *>();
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
        spinUntil(
            [&] {
                app->team().scheduleRefresh();
                found = dock->chip(memberID + "/" + conversationID);
                return found && found->state().mark == TeamDockChipState::Mark::Input;
            },
            30s);
        return found && found->state().mark == TeamDockChipState::Mark::Input ? found : nullptr;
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

// The vertical scroll bars a person sees in the panel.
QList<QScrollBar *> shownScrollBars(const TeamActivityPanel &panel) {
    QList<QScrollBar *> shown;
    for (QScrollBar *bar : panel.findChildren<QScrollBar *>())
        if (bar->orientation() == Qt::Vertical && bar->isVisible())
            shown.append(bar);
    return shown;
}

TEST(DockPanelLayoutTest, TheAnswerFieldHoldsStillWhileRepliesLoadAndArrive) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir repositories;
    PanelWindow live(node);
    CoreClient &client = *live.client;
    AppModel &app = *live.app;
    createWebsiteProject(app, client);
    live.show();
    const AskingRun run = startAskingRun(app, client, repositories.path());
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
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(panel->isVisible());
    PanelWindow::layOut();
    ASSERT_EQ(panel->attention()->feedbackRows().size(), 1);
    ASSERT_TRUE(panel->unread()->messages().isEmpty()) << "the replies load after the panel opens";
    TeamMessageEditor *editor = panel->attention()->feedbackRows().first()->field()->editor();
    ASSERT_TRUE(wholeInView(*panel, *editor)) << "the answer field is in view when the panel opens";
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
    const QPoint at = editor->mapTo(live.window.get(), QPoint(0, 0));
    const int panelTop = panel->mapTo(live.window.get(), QPoint(0, 0)).y();

    auto holdsStill = [&](const char *when) {
        EXPECT_EQ(editor->mapTo(live.window.get(), QPoint(0, 0)), at)
            << "the answer field moved in the window " << when << " (the panel's top moved by "
            << panel->mapTo(live.window.get(), QPoint(0, 0)).y() - panelTop << ")";
        EXPECT_EQ(QApplication::focusWidget(), editor) << "the answer field lost the focus " << when;
    };
    ASSERT_TRUE(spinUntil([&] { return panel->unread()->messages().size() >= 2; }, 15s));
    spinFor(100ms);
    holdsStill("while the unread replies loaded");

    // A new reply while the panel is open.
    const qsizetype loaded = panel->unread()->messages().size();
    callObject(client, "team.send",
               {{"memberId", memberID}, {"conversationId", conversationID}, {"text", "How is it going?"}});
    ASSERT_TRUE(spinUntil(
        [&] {
            app.team().scheduleRefresh();
            return panel->unread()->messages().size() > loaded;
        },
        30s))
        << "the member's answer arrives as an unread reply";
    spinFor(100ms);
    holdsStill("when a reply arrived");
    EXPECT_LE(shownScrollBars(*panel).size(), 1);

    // Keys typed now land in the field.
    QTest::keyClicks(QApplication::focusWidget(), "Blue");
    EXPECT_EQ(editor->toPlainText(), "Blue");
}

TEST(DockPanelLayoutTest, AWrittenAnswerIsScrolledIntoViewAndADraftedCardOpensAtItsTop) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir repositories;
    PanelWindow live(node);
    CoreClient &client = *live.client;
    const WebsiteMember website = addWebsiteMember(client, repositories.path());
    ASSERT_FALSE(website.memberId.isEmpty());
    await(live.app->refresh());
    live.show();
    callObject(client, "team.send",
               {{"memberId", website.memberId},
                {"conversationId", website.conversationId},
                {"text", "Please ask me a question about the plan"}});
    TeamDockChip *chip = live.inputChip(website.memberId, website.conversationId);
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    spinFor(100ms);
    EXPECT_EQ(panel->height(), TeamActivityPanel::panelHeight);

    TeamApprovalView *card = panel->cards().first();
    QPushButton *writeOwn = nullptr;
    for (QPushButton *button : card->findChildren<QPushButton *>())
        if (button->text() == QString::fromUtf8("Write your own answer…"))
            writeOwn = button;
    ASSERT_TRUE(writeOwn);
    ASSERT_TRUE(wholeInView(*panel, *writeOwn));
    QTest::mouseClick(writeOwn, Qt::LeftButton);
    TeamQuestionAnswerField *field = card->answerField("direction");
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return field->editor()->hasFocus(); }));
    spinFor(100ms);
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
    panel->closeButton()->click();
    ASSERT_FALSE(panel->isVisible());
    live.window->setFocus();
    chip = live.inputChip(website.memberId, website.conversationId);
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    spinFor(200ms);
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
}

} // namespace
