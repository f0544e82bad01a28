// The main window over the stand-in core, as a person meets replies and accounts during live work: a reply
// that arrived while a collection was shown, or while the window was closed to the background, stays
// unread until its own conversation is on screen; and the Codex accounts list keeps the
// row acted on in view through the request it starts.
#include "core/core_client.h"
#include "screen_settled.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QString readLink(const QString &memberID, const QString &conversationID) {
    return "kelm://team/" + memberID + "/" + conversationID;
}

// The window over the stand-in, the "Website" project and a member of it with two conversations.
class LiveReadTest : public ::testing::Test {
protected:
    void start(const QString &node) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        createWebsiteProject(*app, *real->client);
        memberID = saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                              .repositoryPath = repositories.path()});
        ASSERT_FALSE(memberID.isEmpty());
        first = callObject(*real->client, "team.state", {{"memberId", memberID}})
                    .value("conversationId")
                    .toString();
        second = callObject(*real->client, "team.new", {{"memberId", memberID}, {"conversationId", first}})
                     .value("id")
                     .toString();
        ASSERT_FALSE(second.isEmpty());
        await(app->refresh());
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(spinUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }

    void TearDown() override {
        window.reset();
        if (app)
            app->stop();
    }

    // The unread replies of a conversation, as the core counts them.
    int unreadOnCore(const QString &conversationID) {
        return callObject(*real->client, "team.state",
                          {{"memberId", memberID}, {"conversationId", conversationID}, {"historyOnly", true}})
            .value("unreadCount")
            .toInt(-1);
    }

    void openConversation(const QString &conversationID) {
        app->openTeamSession(readLink(memberID, conversationID));
        ASSERT_TRUE(spinUntil([&] {
            return app->section() == "team" && app->team().state() &&
                   app->team().state()->conversationId == conversationID && !app->team().loading();
        }));
    }

    void send(const QString &conversationID, const QString &text) {
        callObject(*real->client, "team.send",
                   {{"memberId", memberID}, {"conversationId", conversationID}, {"text", text}});
    }

    // The finished replies of a conversation, as the core has them.
    int repliesOnCore(const QString &conversationID) {
        const QJsonArray messages =
            callObject(*real->client, "team.state",
                       {{"memberId", memberID}, {"conversationId", conversationID}, {"historyOnly", true}})
                .value("messages")
                .toArray();
        return int(std::count_if(messages.cbegin(), messages.cend(), [](const QJsonValue &message) {
            return message["kind"] == "agentMessage" && message["status"] == "completed";
        }));
    }

    // The Team model holds the conversation with `replies` finished replies, read or not: whether it was
    // read is what the tests ask next, apart from its arrival.
    bool replyArrived(const QString &conversationID, int replies) {
        const std::optional<TeamState> &state = app->team().state();
        if (!state || state->conversationId != conversationID || state->status != "ready")
            return false;
        return std::count_if(state->messages.cbegin(), state->messages.cend(),
                             [](const TeamMessage &message) {
                                 return message.kind == "agentMessage" && message.status == "completed";
                             }) >= replies;
    }

    // Nothing reports the conversation read within the time a report takes to reach the core; a report
    // ends the wait at once.
    bool staysUnread(const QString &conversationID) {
        return !spinUntil([&] { return unreadOnCore(conversationID) == 0; }, 1500ms);
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    QString memberID;
    QString first;
    QString second;
};

TEST_F(LiveReadTest, AReplyThatArrivedWhileACollectionShowedStaysUnreadUntilItsConversationShows) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    openConversation(first);
    const int replies = repliesOnCore(first) + 1;
    send(first, "Tell me about the release");
    app->setNavigation("collections:" + app->snapshot().collections.first().id);
    ASSERT_TRUE(spinUntil([&] { return replyArrived(first, replies); }, 30s))
        << "the reply reaches the Team model";
    ASSERT_TRUE(staysUnread(first)) << "the reply was reported read while a collection showed";

    openConversation(second);
    EXPECT_TRUE(staysUnread(first))
        << "the reply was reported read when the other conversation of the member "
           "was opened, not its own";

    openConversation(first);
    EXPECT_TRUE(spinUntil([&] { return unreadOnCore(first) == 0; }, 15s)) << "on screen at last, it is read";
}

struct WindowAway {
    const char *name;
    std::function<void(QWidget &)> leave;
    std::function<void(QWidget &)> back;
};

TEST_F(LiveReadTest, AReplyThatArrivedWhileTheWindowWasAwayIsReadOnlyOnceItIsBack) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    const WindowAway ways[] = {
        {"closed to the background", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }},
    };
    openConversation(first);
    for (const WindowAway &away : ways) {
        SCOPED_TRACE(away.name);
        ASSERT_TRUE(spinUntil([&] { return unreadOnCore(first) == 0; }, 15s));
        const int replies = repliesOnCore(first) + 1;
        send(first, QStringLiteral("Tell me more, ") + away.name);
        away.leave(*window);
        ASSERT_TRUE(spinUntil([&] { return replyArrived(first, replies); }, 30s))
            << "the reply reaches the Team model";
        ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive)
            << "the application still counts as active";
        EXPECT_TRUE(staysUnread(first)) << "the reply was reported read while nothing was on screen";

        away.back(*window);
        window->activateWindow();
        EXPECT_TRUE(spinUntil([&] { return unreadOnCore(first) == 0; }, 15s)) << "back on screen, it is read";
    }
}

QList<QFrame *> accountRows(CodexAccountsSheet &sheet, const QStringList &ids) {
    QList<QFrame *> rows;
    for (const QString &id : ids)
        rows.append(sheet.findChild<QFrame *>(QStringLiteral("account_") + id));
    return rows;
}

// Whether the row lies wholly within the list's visible area.
bool inView(QScrollArea *list, QWidget *row) {
    const QRect area(QPoint(0, 0), list->viewport()->size());
    const QRect place(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    return area.contains(place);
}

TEST(LiveAccountsTest, TheListKeepsTheRowActedOnInViewThroughItsRequest) {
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
        // Two accounts come with the workspace; twelve more make fourteen.
        for (int i = 1; i <= 12; ++i)
            ASSERT_FALSE(
                callObject(*client, "team.accounts.add", {{"name", QStringLiteral("Account %1").arg(i)}})
                    .value("id")
                    .toString()
                    .isEmpty());
        client->stop();
        ASSERT_TRUE(spinUntil([&] { return coreLetGo(data.path()); }, 30s));
    }
    // As if each had finished signing in in the browser.
    rewriteFolder(data.path(),
                  QRegularExpression(QRegularExpression::escape(QStringLiteral(R"("signedIn":false)"))),
                  QStringLiteral(R"("signedIn":true)"));

    auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path());
    TeamModel team(client);
    await(team.load(memberID, conversationID));
    ASSERT_TRUE(team.state() && team.state()->codexAccounts);
    ASSERT_EQ(team.state()->codexAccounts->size(), 14);

    struct RowAction {
        const char *name;
        std::function<QWidget *(QFrame &)> control;
    };
    const RowAction actions[] = {
        {"Use for this conversation",
         [](QFrame &row) -> QWidget * {
             for (QPushButton *button : row.findChildren<QPushButton *>())
                 if (button->text() == "Use for this conversation" && button->isVisible())
                     return button;
             return nullptr;
         }},
        {"Use automatically", [](QFrame &row) -> QWidget * { return row.findChild<QCheckBox *>(); }},
    };
    for (const RowAction &action : actions) {
        SCOPED_TRACE(action.name);
        auto *sheet = new CodexAccountsSheet(team);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }, 15s));
        QStringList ids;
        for (const CodexAccountProfile &profile : *team.state()->codexAccounts)
            ids.append(profile.id);
        const QList<QFrame *> rows = accountRows(*sheet, ids);
        ASSERT_EQ(rows.size(), 14);
        ASSERT_FALSE(rows.contains(nullptr));
        auto *list = sheet->findChild<QScrollArea *>();
        ASSERT_TRUE(list);
        ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "more accounts than fit";
        // The sixth in the middle of the list.
        QFrame *sixth = rows.at(5);
        list->verticalScrollBar()->setValue(sixth->y() + sixth->height() / 2 -
                                            list->viewport()->height() / 2);
        const int scrolled = list->verticalScrollBar()->value();
        ASSERT_TRUE(inView(list, sixth));

        QWidget *control = action.control(*sixth);
        ASSERT_TRUE(control);
        control->setFocus();
        ASSERT_TRUE(spinUntil([&] { return control->hasFocus(); }));
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
        ASSERT_TRUE(sheet->busy()) << "the request runs";
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled) << "while it runs";
        EXPECT_TRUE(inView(list, sixth));
        ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }, 15s));
        // A scroll that follows the focus comes with the sheet's last moves.
        ASSERT_TRUE(settleLayout(*sheet)) << "the sheet kept changing";
        EXPECT_FALSE(sheet->error()) << sheet->error().value_or("").toStdString();
        EXPECT_TRUE(inView(list, sixth)) << "the sixth is still in view";
        EXPECT_TRUE(sixth->isAncestorOf(QApplication::focusWidget()))
            << "the focus stays on the row acted on";
        sheet->close();
        ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    }
    client->stop();
}

} // namespace
