// The activity dock in the main window over the stand-in core, through live work: an answer typed into a
// Work request's field keeps every key through the refreshes of the asking conversation while it is
// open, and a question that has waited long enough to become a reminder can still be read and answered
// in the panel.
#include "core/core_client.h"
#include "forwarding_core.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QString sessionLink(const QString &memberID, const QString &conversationID) {
    return "kelm://team/" + memberID + "/" + conversationID;
}

// The stand-in as the application meets it, but that it can leave the Work requests out of its next
// "team.state" answer, as a core that does not send them, or a partial read, does.
class StandInWithoutTheListOnce : public test::ForwardingCore {
public:
    explicit StandInWithoutTheListOnce(std::shared_ptr<CoreClient> core)
        : ForwardingCore(std::move(core)) {}

    void leaveTheListOutOfTheNextState() { m_leaveOut = true; }
    bool leftOut() const { return m_leftOut; }

    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override {
        const bool leaveOut = method == QLatin1String("team.state") && std::exchange(m_leaveOut, false);
        const std::shared_ptr<CoreClient> core = m_core;
        QCoro::Task<QByteArray> answer = core->call(std::move(method), std::move(params));
        QByteArray bytes = co_await std::move(answer);
        if (!leaveOut)
            co_return bytes;
        QJsonObject record = QJsonDocument::fromJson(bytes).object();
        record.remove(QStringLiteral("workFeedback"));
        m_leftOut = true;
        co_return QJsonDocument(record).toJson(QJsonDocument::Compact);
    }

private:
    bool m_leaveOut = false;
    bool m_leftOut = false;
};

// The main window over a stand-in core in `data`, at the first collection of the selected project.
struct LiveWindow {
    QTemporaryDir config;
    Defaults defaults{config.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<CoreClient> client;
    std::shared_ptr<StandInWithoutTheListOnce> seen = std::make_shared<StandInWithoutTheListOnce>(client);
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    TeamActivityDock *dock = nullptr;

    LiveWindow(const QString &node, const QString &data)
        : client(std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data)) {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        app = std::make_unique<AppModel>(seen, nullptr, settings);
    }

    ~LiveWindow() {
        window.reset();
        if (app)
            app->stop();
    }

    void open() {
        await(app->start());
        if (!app->snapshot().collections.isEmpty())
            app->setNavigation("collections:" + app->snapshot().collections.first().id);
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        dock = window->findChild<TeamActivityDock *>();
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
};

TEST(DockLiveWorkIntegrationTest, AnAnswerTypedInTheDockKeepsEveryKeyWhileItsConversationIsOpen) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir data;
    QTemporaryDir repositories;
    // The simulated agent takes a step a tenth of a second rather than every few seconds.
    qputenv("KELM_AGENT_STEP_MS", "100");
    LiveWindow live(node, data.path());
    live.open();
    qunsetenv("KELM_AGENT_STEP_MS");
    CoreClient &client = *live.client;
    AppModel &app = *live.app;
    createWebsiteProject(app, client);
    const Collection collection = app.snapshot().collections.first();
    const AskingRun run = startAskingRun(app, client, repositories.path());
    const QString memberID = run.memberID;
    const QString conversationID = run.conversationID;
    ASSERT_FALSE(conversationID.isEmpty());
    app.setNavigation("collections:" + collection.id);
    TeamDockChip *chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip) << "the run waits on the owner";

    // The asking conversation open in the Team model, then the owner back at the collection.
    app.openTeamSession(sessionLink(memberID, conversationID));
    ASSERT_TRUE(spinUntil([&] {
        return app.team().state() && app.team().state()->conversationId == conversationID &&
               !app.team().loading();
    }));
    app.setNavigation("collections:" + collection.id);
    chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(live.dock->panel()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return live.dock->panel()->attention()->feedbackRows().size() == 1; }, 15s));
    DockWorkFeedback *row = live.dock->panel()->attention()->feedbackRows().first();
    const TeamQuestionDraftKey key = row->answerKey();
    // What the pairing rests on, each side by itself: the stand-in lists the request in the conversation's
    // own record (below), and the application keeps the answer through a record that does not.
    const auto listsTheRequest = [&] {
        const std::optional<TeamState> &state = app.team().state();
        return state && state->workFeedback &&
               std::any_of(state->workFeedback->cbegin(), state->workFeedback->cend(),
                           [&](const WorkFeedbackRequest &request) {
                               return "work-feedback:" + request.runId == key.approvalID &&
                                      request.question == key.questionID;
                           });
    };

    // A key, then a refresh of the open conversation, twenty times.
    const QString typed = QStringLiteral("abcdefghijklmnopqrst");
    QString expected;
    for (const QChar letter : typed) {
        ASSERT_EQ(live.dock->panel()->attention()->feedbackRows().size(), 1);
        DockWorkFeedback *shown = live.dock->panel()->attention()->feedbackRows().first();
        TeamMessageEditor *editor = shown->field()->editor();
        editor->setFocus();
        ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QString(letter));
        expected += letter;
        await(app.team().refresh());
        ASSERT_EQ(app.team().state()->conversationId, conversationID) << "the asking conversation stays open";
        ASSERT_TRUE(listsTheRequest())
            << "the stand-in's \"team.state\" of the asking conversation does not list the Work request "
               "(workFeedback) the answer is for";
        ASSERT_EQ(app.team().questionDrafts().value(key), expected) << "after " << expected.size() << " keys";
        ASSERT_EQ(shown->field()->text(), expected);
    }

    // A record of the conversation without the list says nothing of the requests: the answer stays.
    live.seen->leaveTheListOutOfTheNextState();
    await(app.team().refresh());
    ASSERT_TRUE(live.seen->leftOut());
    ASSERT_EQ(app.team().state()->conversationId, conversationID);
    ASSERT_EQ(app.team().questionDrafts().value(key), expected)
        << "the application dropped the answer on a record of its conversation without the Work requests";

    // Opening the conversation itself keeps the answer too.
    app.openTeamSession(sessionLink(memberID, conversationID));
    ASSERT_TRUE(spinUntil([&] { return app.section() == "team" && !app.team().loading(); }));
    await(app.team().refresh());
    EXPECT_EQ(app.team().questionDrafts().value(key), typed);
}

// Moves every "askedAt" in the files of `data` years back, as if the questions had waited that long: the
// stand-in turns a question unanswered for two minutes into a reminder.
void ageQuestions(const QString &data) {
    static const QRegularExpression asked(QStringLiteral(R"("askedAt":"[^"]*")"));
    rewriteFolder(data, asked, QStringLiteral(R"("askedAt":"2020-01-01T00:00:00.000Z")"));
}

TEST(DockLiveWorkIntegrationTest, AQuestionThatBecameAReminderIsReadAndAnsweredInThePanel) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir data;
    QTemporaryDir repositories;
    QString memberID;
    QString conversationID;
    {
        auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
        const WebsiteMember website = addWebsiteMember(*client, repositories.path());
        memberID = website.memberId;
        ASSERT_FALSE(memberID.isEmpty());
        conversationID = website.conversationId;
        callObject(*client, "team.send",
                   {{"memberId", memberID},
                    {"conversationId", conversationID},
                    {"text", "Please ask me a question about the plan"}});
        ASSERT_TRUE(spinUntil(
            [&] {
                return !callObject(*client, "team.state",
                                   {{"memberId", memberID}, {"conversationId", conversationID}})
                            .value("approvals")
                            .toArray()
                            .isEmpty();
            },
            30s));
        client->stop();
        ASSERT_TRUE(spinUntil([&] { return coreLetGo(data.path()); }, 30s));
    }
    ageQuestions(data.path());

    LiveWindow live(node, data.path());
    live.open();
    ASSERT_TRUE(live.dock);
    TeamDockChip *chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip);
    // The stand-in now lists the question as an open reminder.
    const TeamOverviewConversation *conversation = nullptr;
    for (const TeamOverviewMember &member : live.app->team().overviewMembers())
        for (const TeamOverviewConversation &candidate : member.conversations)
            if (candidate.id == conversationID)
                conversation = &candidate;
    ASSERT_TRUE(conversation && conversation->attentionItems);
    ASSERT_EQ(conversation->attentionItems->size(), 1);
    ASSERT_EQ(conversation->attentionItems->first().kind, "question");
    ASSERT_FALSE(conversation->attentionItems->first().acknowledged);

    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    TeamActivityPanel *panel = live.dock->panel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !live.dock->questions().isEmpty() || live.dock->error(); }, 15s));
    ASSERT_TRUE(spinUntil([&] { return panel->cards().size() == 1; }, 5s))
        << "the question is shown and can be answered";
    EXPECT_TRUE(panel->cards().first()->isVisibleTo(panel));
    EXPECT_EQ(panel->hideButton()->text(), "Hide reminders (1)");

    // Hiding the reminders hides the reminder, never the question.
    panel->hideButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !live.dock->selected() && !live.dock->hiding(); }, 15s))
        << live.dock->error().value_or("").toStdString();
    chip = live.inputChip(memberID, conversationID);
    ASSERT_TRUE(chip) << "the question still waits";
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->markRect().center());
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible() && panel->cards().size() == 1; }, 15s));
    EXPECT_TRUE(panel->hideButton()->isHidden()) << "no reminder is left open";

    TeamApprovalView *card = panel->cards().first();
    const QList<QPushButton *> options = card->optionButtons("direction");
    ASSERT_FALSE(options.isEmpty());
    options.first()->click();
    ASSERT_TRUE(spinUntil(
        [&] {
            return callObject(*live.client, "team.state",
                              {{"memberId", memberID}, {"conversationId", conversationID}})
                .value("approvals")
                .toArray()
                .isEmpty();
        },
        30s))
        << "the answer reaches the member";
}

} // namespace
