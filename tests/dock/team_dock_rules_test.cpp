// The activity dock's rules: activity and its fingerprint, the chips of the bar, the summary, what the panel
// lists, the work-feedback message, when a reply counts as read, and which workspace remedy shows.
#include "core/core_error.h"
#include "platform/defaults.h"
#include "team/dock/team_dock_rules.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

QString dockRulesID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TeamOverviewConversation dockRulesConversation(const QString &title, bool needsInput = false,
                                               qint64 unread = 0,
                                               std::optional<QString> status = std::nullopt) {
    TeamOverviewConversation conversation;
    conversation.id = dockRulesID();
    conversation.title = title;
    conversation.needsInput = needsInput;
    conversation.unreadCount = unread;
    conversation.status = std::move(status);
    return conversation;
}

TeamOverviewMember dockRulesMember(const QString &name, QList<TeamOverviewConversation> conversations,
                                   std::optional<QString> project = QStringLiteral("p1")) {
    TeamOverviewMember member;
    member.id = dockRulesID();
    member.name = name;
    member.projectId = std::move(project);
    member.conversations = std::move(conversations);
    for (const TeamOverviewConversation &conversation : member.conversations) {
        member.unreadCount += conversation.unreadCount;
        member.needsInputCount += conversation.needsInput ? 1 : 0;
    }
    return member;
}

TeamMessage dockRulesReply(qint64 seq, std::optional<qint64> content, std::optional<qint64> read,
                           const QString &text = QStringLiteral("text")) {
    TeamMessage message;
    message.seq = seq;
    message.text = text;
    message.contentRevision = content;
    message.readRevision = read;
    return message;
}

TEST(TeamDockRules, FingerprintAndLabel) {
    struct Case {
        const char *name;
        std::optional<QString> inputKey, replyKey;
        QStringList reasons;
        bool needsInput;
        qint64 unread;
        std::optional<QString> status;
        QString fingerprint, label;
    } cases[] = {
        {"nothing", {}, {}, {}, false, 0, "working", ":", "Working"},
        {"input key only", "k1", {}, {"Question"}, true, 0, {}, "k1:", "Question"},
        {"reasons stand for a missing key", {}, "r2", {"a", "b"}, true, 3, {}, "a|b:r2", "a · b"},
        {"unread", {}, "r1", {}, false, 2, {}, ":r1", "2 unread"},
        {"connecting", {}, {}, {}, false, 0, "connecting", ":", "Connecting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamOverviewConversation conversation = dockRulesConversation("T", c.needsInput, c.unread, c.status);
        conversation.inputKey = c.inputKey;
        conversation.replyKey = c.replyKey;
        conversation.inputReasons = c.reasons;
        EXPECT_EQ(TeamActivityPresentation::fingerprint(conversation), c.fingerprint);
        EXPECT_EQ(TeamActivityPresentation::label(conversation), c.label);
    }
}

class TeamDockTabsTest : public ::testing::Test {
protected:
    QStringList titles(const QList<TeamTab> &list) const {
        QStringList out;
        for (const TeamTab &tab : list)
            out.append(tab.title);
        return out;
    }

    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    TeamTabs tabs{defaults, QStringLiteral("normal")};
    QList<Project> projects = [] {
        Project project;
        project.id = "p1";
        project.name = "Alpha";
        return QList<Project>{project};
    }();
};

TEST_F(TeamDockTabsTest, OpenTabsThenUndismissedActivity) {
    TeamOverviewConversation idle = dockRulesConversation("Idle");
    TeamOverviewConversation asking = dockRulesConversation("Asking", true);
    asking.inputKey = "k1";
    TeamOverviewConversation connecting = dockRulesConversation("Connecting", false, 0, "connecting");
    TeamOverviewMember ada = dockRulesMember("Ada", {idle, asking, connecting});
    TeamOverviewMember bo = dockRulesMember("Bo", {}, "gone");
    bo.needsInputCount = 2; // counts, yet has no active conversation
    TeamOverviewMember chief =
        dockRulesMember("Chief", {dockRulesConversation("Unread", false, 4)}, std::nullopt);
    chief.role = "chief_of_staff";

    tabs.open(TeamTab{ada.id, connecting.id, "Ada", "Connecting (saved)", "p1", "Alpha"}, true);
    const QList<TeamOverviewMember> members{ada, bo, chief};
    QList<TeamTab> shown = dockTabs(tabs, members, projects);
    EXPECT_EQ(titles(shown), (QStringList{"Connecting (saved)", "Asking", "Unread"}))
        << "an open tab is shown once, at its place; an idle conversation gets no chip";
    EXPECT_EQ(shown.at(2).projectName, "Organization");
    EXPECT_EQ(dockActiveMembers(members).size(), 3);
    EXPECT_EQ(dockPlace(bo, projects), "Project");
    EXPECT_EQ(dockSummary(tabs.tabs().size(), members), "Conversations · 1 open · 3 need input · 4 unread");

    tabs.dismissActivity(ada.id + "/" + asking.id, "k1:");
    EXPECT_EQ(titles(dockTabs(tabs, members, projects)), (QStringList{"Connecting (saved)", "Unread"}));
    ada.conversations[1].inputKey = "k2";
    EXPECT_EQ(titles(dockTabs(tabs, {ada, bo, chief}, projects)),
              (QStringList{"Connecting (saved)", "Asking", "Unread"}))
        << "changed activity comes back";
}

TEST(TeamDockRules, SignatureFollowsWhatTheQuestionsDependOn) {
    TeamOverviewMember ada = dockRulesMember("Ada", {dockRulesConversation("A")});
    const QString before = dockSignature({ada});
    TeamOverviewMember renamed = ada;
    renamed.name = "Ada L.";
    renamed.conversations[0].title = "Renamed";
    EXPECT_EQ(dockSignature({renamed}), before) << "names and titles do not reload questions";
    for (auto change : std::initializer_list<std::function<void(TeamOverviewConversation &)>>{
             [](TeamOverviewConversation &c) { c.status = "working"; },
             [](TeamOverviewConversation &c) { c.inputKey = "k"; },
             [](TeamOverviewConversation &c) { c.replyKey = "r"; },
             [](TeamOverviewConversation &c) { c.unreadCount = 1; },
         }) {
        TeamOverviewMember changed = ada;
        change(changed.conversations[0]);
        EXPECT_NE(dockSignature({changed}), before);
    }
}

TEST(TeamDockRules, PanelRemindersAndReasons) {
    auto reminder = [](const QString &id, bool acknowledged) {
        return TeamAttentionItem{id, "1", "question", "t", "d", acknowledged, std::nullopt, std::nullopt};
    };
    TeamOverviewConversation conversation = dockRulesConversation("A", true);
    conversation.attentionItems =
        QList<TeamAttentionItem>{reminder("question:q7", false), reminder("runtime-question:q8", false),
                                 reminder("question:q9", true)};
    QStringList open;
    for (const TeamAttentionItem &item : dockUnacknowledged(conversation))
        open.append(item.id);
    EXPECT_EQ(open, (QStringList{"question:q7", "runtime-question:q8"}));

    conversation.inputReasons = {"Question", "Approval"};
    EXPECT_EQ(dockReasonsLine(conversation), std::nullopt) << "an attention list is present";
    conversation.attentionItems = QList<TeamAttentionItem>{};
    EXPECT_EQ(dockReasonsLine(conversation), std::nullopt) << "present but empty";
    conversation.attentionItems.reset();
    EXPECT_EQ(dockReasonsLine(conversation), "Question · Approval. Open the session to review.");
    conversation.needsInput = false;
    EXPECT_EQ(dockReasonsLine(conversation), std::nullopt);
}

TEST(TeamDockRules, FeedbackRepliesDecodeStrictly) {
    struct Case {
        QByteArray reply;
        std::optional<int> count; // none: a failure
    } cases[] = {
        {R"({"questions":[]})", 0},
        {R"({"questions":[{"id":"a","kind":"question","title":"T","detail":"","questions":[]}]})", 1},
        {R"({})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"questions":3})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        try {
            const QList<TeamApproval> questions = dockParseFeedbackQuestions(c.reply);
            ASSERT_TRUE(c.count);
            EXPECT_EQ(questions.size(), *c.count);
        } catch (const CoreError &error) {
            EXPECT_FALSE(c.count) << error.message().toStdString();
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

TEST(TeamDockRules, AttentionListSortsItemsAndRequests) {
    auto item = [](const QString &id, const QString &kind, bool acknowledged, std::optional<QString> run) {
        return TeamAttentionItem{id, "1", kind, id + " title", "detail", acknowledged, std::move(run), 4};
    };
    auto request = [](const QString &run, const QString &kind) {
        return WorkFeedbackRequest{run, "e", "p", "c", "Task " + run, "Why?", kind};
    };
    const QList<TeamAttentionItem> items{
        item("ws-open", "workspace", false, std::nullopt),
        item("ws-done", "workspace", true, std::nullopt),
        item("work", "work", false, "r1"),
        item("question", "question", false, std::nullopt),
        item("odd", "somethingNew", false, std::nullopt),
        item("second", "other", false, "r1"),
        item("ack", "work", true, "r2"),
    };
    const DockAttention attention =
        dockAttention(items, {request("r1", "feedback"), request("r2", "feedback"), request("r3", "feedback"),
                              request("r4", "approval"), request("r5", "other")});
    QStringList reminders;
    for (const TeamAttentionItem &reminder : attention.reminders)
        reminders.append(reminder.id);
    EXPECT_EQ(reminders, (QStringList{"ws-open", "odd", "second"}));
    ASSERT_EQ(attention.feedback.size(), 2) << "r2 has an acknowledged item";
    EXPECT_EQ(attention.feedback.at(0).request.runId, "r1");
    EXPECT_EQ(attention.feedback.at(0).attention->id, "work") << "the first item of the run";
    EXPECT_EQ(attention.feedback.at(1).attention, std::nullopt);
    ASSERT_EQ(attention.approvals.size(), 1);
    EXPECT_EQ(attention.approvals.first().runId, "r4");
    EXPECT_TRUE(dockAttention({}, {}).approvals.isEmpty());
}

TEST(TeamDockRules, FeedbackMessageKeepsTheAnswerAsTyped) {
    const WorkFeedbackRequest request{"run-1", "e", "p", "c", "Ship it", "Which branch?", "feedback"};
    EXPECT_EQ(dockFeedbackMessage(request, "  main\n"),
              "Feedback on Ship it (run run-1):\nWhich branch?\n\n  main\n");
    const TeamQuestionDraftKey key = dockFeedbackKey({"m", "c"}, request);
    EXPECT_EQ(key.approvalID, "work-feedback:run-1");
    EXPECT_EQ(key.questionID, "Which branch?") << "a reworded question starts from an empty answer";
}

TEST(TeamDockRules, UnreadRule) {
    struct Case {
        std::optional<qint64> content, read;
        bool unread;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {0, std::nullopt, false},
        {1, std::nullopt, true},
        {2, 1, true},
        {2, 2, false},
        {std::nullopt, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dockReplyUnread(dockRulesReply(1, c.content, c.read)), c.unread);
}

TEST(TeamDockRules, MergeKeepsReadMarksMadeHere) {
    QList<TeamMessage> loaded{dockRulesReply(3, 2, 2, "read here"), dockRulesReply(5, 1, std::nullopt)};
    dockMergeUnread(loaded, {dockRulesReply(3, 2, 1, "older page"), dockRulesReply(1, 1, std::nullopt),
                             dockRulesReply(5, 2, std::nullopt, "edited")});
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded.at(0).seq, 1) << "sorted by seq";
    EXPECT_EQ(loaded.at(1).readRevision, 2) << "same content: the larger read revision stays";
    EXPECT_EQ(loaded.at(1).text, "older page");
    EXPECT_EQ(loaded.at(2).text, "edited");
    EXPECT_TRUE(dockReplyUnread(loaded.at(2))) << "new content is unread again";
}

TEST(TeamDockRules, VisibleUnreadNeedsTheViewportAndTheForeground) {
    const QList<TeamMessage> loaded{dockRulesReply(1, 1, std::nullopt), dockRulesReply(2, 1, std::nullopt),
                                    dockRulesReply(3, 1, std::nullopt), dockRulesReply(4, 1, 1),
                                    dockRulesReply(5, 1, std::nullopt)};
    const QMap<qint64, qreal> markers{{1, 99.5}, {2, 100}, {3, 200}, {4, 150}}; // 5 has no marker yet
    const QRectF viewport(0, 100, 300, 100);
    const QList<TeamMessage> visible = dockVisibleUnread(loaded, markers, viewport, true);
    EXPECT_EQ(dockReadKey(visible), "2:1|3:1") << "both ends count; read replies do not";
    EXPECT_TRUE(dockVisibleUnread(loaded, markers, viewport, false).isEmpty());
    EXPECT_TRUE(dockVisibleUnread(loaded, markers, QRectF(0, 100, 300, 0), true).isEmpty());
}

TEST(TeamDockRules, WorkspaceProblemShowsOneRemedy) {
    struct Case {
        QByteArray reply;
        std::optional<WorkspaceRemedy> remedy; // none: a decoding failure
    } cases[] = {
        {R"({"path":"/w","problem":"Gone","canMarkRemoved":true,"restorable":true})",
         WorkspaceRemedy::MarkRemoved},
        {R"({"path":"/w","problem":"Gone","canMarkRemoved":false,"restorable":true})",
         WorkspaceRemedy::Restore},
        {R"({"path":"/w","problem":"Gone","canMarkRemoved":false,"restorable":false})",
         WorkspaceRemedy::Advice},
        {R"({"path":"/w","canMarkRemoved":false,"restorable":false})", WorkspaceRemedy::None},
        {R"({"problem":"Gone","canMarkRemoved":false,"restorable":false})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        try {
            const WorkspaceProblem problem = WorkspaceProblem::parse(c.reply);
            ASSERT_TRUE(c.remedy);
            EXPECT_EQ(workspaceRemedy(problem), *c.remedy);
        } catch (const CoreError &error) {
            EXPECT_FALSE(c.remedy);
            EXPECT_TRUE(error.message().contains("path")) << error.message().toStdString();
        }
    }
}

} // namespace
