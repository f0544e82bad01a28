// The activity dock in the main window against the stand-in core, as an owner uses it away from the Team
// area: a question a member asks while a collection shows is answered from the dock's panel, a reply read
// there loses its chip's badge, and a task whose step asks the owner is answered there and moves on.
#include "core/core_client.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/conversation/team_approval_view.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

struct DockSetup {
    QString memberID;
    QString conversationID;
};

// The "Website" project, shown at its first collection, and a member of it with its first conversation.
DockSetup addMember(AppModel &app, CoreClient &client, const QString &folder) {
    createWebsiteProject(app, client);
    DockSetup setup;
    setup.memberID = saveMember(
        client, {.projectId = app.snapshot().projectId.value_or(QString()), .repositoryPath = folder});
    QJsonObject whose;
    whose.insert("memberId", setup.memberID);
    setup.conversationID = QJsonDocument::fromJson(await(client.call("team.state", whose)))
                               .object()
                               .value("conversationId")
                               .toString();
    await(app.refresh());
    return setup;
}

void sendToMember(CoreClient &client, const DockSetup &setup, const QString &text) {
    QJsonObject params;
    params.insert("memberId", setup.memberID);
    params.insert("conversationId", setup.conversationID);
    params.insert("text", text);
    await(client.call("team.send", params));
}

const TeamOverviewConversation *overviewConversation(AppModel &app, const DockSetup &setup) {
    for (const TeamOverviewMember &member : app.team().overviewMembers()) {
        if (member.id != setup.memberID)
            continue;
        for (const TeamOverviewConversation &conversation : member.conversations) {
            if (conversation.id == setup.conversationID)
                return &conversation;
        }
    }
    return nullptr;
}

class TeamDockIntegrationTest : public ::testing::Test {
protected:
    void start(const QString &node) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        setup = addMember(*app, *real->client, repositories.path());
        ASSERT_FALSE(app->snapshot().collections.isEmpty());
        app->setNavigation("collections:" + app->snapshot().collections.first().id);
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        dock = window->findChild<TeamActivityDock *>();
        ASSERT_TRUE(dock);
    }

    void TearDown() override {
        window.reset();
        if (app)
            app->stop();
    }

    // The chip of the conversation, once its status mark is `mark`.
    TeamDockChip *chipMarked(TeamDockChipState::Mark mark) {
        TeamDockChip *found = nullptr;
        const bool marked = spinUntil(
            [&] {
                app->team().scheduleRefresh();
                found = dock->chip(setup.memberID + "/" + setup.conversationID);
                return found && found->state().mark == mark;
            },
            30s);
        return marked ? found : nullptr;
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    DockSetup setup;
    std::unique_ptr<MainWindow> window;
    TeamActivityDock *dock = nullptr;
};

TEST_F(TeamDockIntegrationTest, AQuestionAskedWhileACollectionShowsIsAnsweredFromThePanel) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    sendToMember(*real->client, setup, "Please ask me a question about the plan");
    TeamDockChip *chip = chipMarked(TeamDockChipState::Mark::Input);
    ASSERT_TRUE(chip) << "the conversation's activity chip with its orange mark";
    EXPECT_FALSE(chip->state().open) << "not a tab: an activity chip";
    ASSERT_EQ(app->section(), "collections");

    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(dock->panel()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return dock->panel()->cards().size() == 1; }, 15s))
        << dock->error().value_or("").toStdString();
    TeamApprovalView *card = dock->panel()->cards().first();
    const QList<QPushButton *> options = card->optionButtons("direction");
    ASSERT_FALSE(options.isEmpty());
    options.first()->click();

    ASSERT_TRUE(spinUntil(
        [&] {
            app->team().scheduleRefresh();
            const TeamOverviewConversation *conversation = overviewConversation(*app, setup);
            return conversation && !conversation->needsInput;
        },
        30s));
    EXPECT_EQ(app->section(), "collections") << "answered without leaving the collection";
}

TEST_F(TeamDockIntegrationTest, AReplyReadInThePanelLosesItsBadge) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    ASSERT_TRUE(spinUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    sendToMember(*real->client, setup, "Tell me about the release");
    TeamDockChip *chip = chipMarked(TeamDockChipState::Mark::Unread);
    ASSERT_TRUE(chip) << "the conversation's unread badge";

    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(dock->panel()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !dock->panel()->unread()->messages().isEmpty(); }, 15s));
    QScrollBar *scroll = dock->panel()->scrollArea()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(spinUntil(
        [&] {
            const TeamOverviewConversation *conversation = overviewConversation(*app, setup);
            return conversation && conversation->unreadCount == 0;
        },
        30s))
        << "the reply in view is marked read";
    ASSERT_TRUE(spinUntil([&] {
        TeamDockChip *now = dock->chip(setup.memberID + "/" + setup.conversationID);
        return !now || now->state().mark != TeamDockChipState::Mark::Unread;
    }));
}

TEST_F(TeamDockIntegrationTest, ATaskStepThatAsksIsAnsweredFromItsFeedbackRow) {
    KELM_NODE_OR_SKIP(node);
    // The simulated agent takes a step a tenth of a second rather than every few seconds.
    qputenv("KELM_AGENT_STEP_MS", "100");
    start(node);
    qunsetenv("KELM_AGENT_STEP_MS");
    CoreClient &client = *real->client;
    const Collection collection = app->snapshot().collections.first();
    auto step = [](const QString &title, const QString &instructions) {
        return QJsonObject{{"title", title},
                           {"instructions", instructions},
                           {"requireApproval", false},
                           {"groupId", QJsonValue::Null},
                           {"fields", QJsonArray{}}};
    };
    QJsonObject workflow{
        {"collectionId", collection.id},
        {"expectedRevision", collection.revision},
        {"groups", QJsonArray{}},
        {"steps", QJsonArray{step("Build", ""), step("Ask", "Which colour?"), step("Ship", "")}}};
    await(client.call("workflow.save", workflow));
    QJsonObject entryParams{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {"collectionId", collection.id},
                            {"title", "Paint the door"},
                            {"parentId", QJsonValue::Null},
                            {"beforeId", QJsonValue::Null},
                            {"placement", "backlog"}};
    const QJsonObject entry =
        QJsonDocument::fromJson(await(client.call("entry.create", entryParams))).object();
    DockSetup worker;
    worker.memberID = saveMember(client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                          .name = "Bo",
                                          .repositoryPath = repositories.path(),
                                          .capabilities = {"project.read", "work.execute"}});
    QJsonObject launch{{"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                       {"projectId", app->snapshot().projectId.value_or(QString())},
                       {"memberId", worker.memberID},
                       {"entries", QJsonArray{QJsonObject{{"id", entry.value("id")},
                                                          {"expectedRevision", entry.value("revision")}}}},
                       {"instructions", ""}};
    worker.conversationID = QJsonDocument::fromJson(await(client.call("team.startTasks", launch)))
                                .object()
                                .value("conversationId")
                                .toString();
    ASSERT_FALSE(worker.conversationID.isEmpty());

    TeamDockChip *chip = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            app->team().scheduleRefresh();
            chip = dock->chip(worker.memberID + "/" + worker.conversationID);
            return chip && chip->state().mark == TeamDockChipState::Mark::Input;
        },
        30s))
        << "the run waits on the owner";
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(dock->panel()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return dock->panel()->attention()->feedbackRows().size() == 1; }));
    DockWorkFeedback *row = dock->panel()->attention()->feedbackRows().first();
    EXPECT_FALSE(row->withdrawButton()->isHidden()) << "its reminder carries a revision";
    app->team().editQuestionDraft(row->answerKey(), "Blue");
    ASSERT_TRUE(row->sendButton()->isEnabled());
    row->sendButton()->click();
    ASSERT_TRUE(spinUntil(
        [&] {
            app->team().scheduleRefresh();
            const TeamOverviewConversation *conversation = overviewConversation(*app, worker);
            return conversation &&
                   conversation->workFeedback.value_or(QList<WorkFeedbackRequest>()).isEmpty();
        },
        30s))
        << "the answer moves the run on";
    ASSERT_TRUE(spinUntil(
        [&] {
            // Read anew at each turn: the snapshot's refresh is debounced, so scheduling it at every turn
            // would keep moving it on.
            await(app->refresh());
            return !app->snapshot().runs.isEmpty() && app->snapshot().runs.first().status != "waiting";
        },
        15s));
}

} // namespace
