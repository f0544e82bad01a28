// Message rows: which presentation an item gets and what each shows.
#include "team/conversation/team_message_view.h"

#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_question_record_views.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

namespace kelm {
namespace {

using Presentation = TeamMessageView::Presentation;

// Builds a message with fixed seq, id and time, so a test states just the fields it is about. The
// label follows the kind: "You" for userMessage, "Step" for the rest.
TeamMessage item(const QString &kind, const QString &status = "completed", const QString &text = "Hi") {
    TeamMessage message;
    message.seq = 1;
    message.itemId = "i1";
    message.kind = kind;
    message.label = kind == "userMessage" ? "You" : "Step";
    message.text = text;
    message.status = status;
    message.createdAt = "2025-01-01T00:00:00Z";
    return message;
}

// Writes the JSON a message carries in its questions field. The flags are independent, so a test
// can build mixed states, such as answered without an answers map, or answered and withdrawn at
// once.
QString questionsText(bool answered, bool withAnswers, bool withdrawn = false, bool secret = false) {
    QJsonObject question{{"id", "q1"}, {"question", "Which token?"}};
    if (secret)
        question.insert("isSecret", true);
    QJsonObject saved{{"questions", QJsonArray{question}}, {"answered", answered}};
    if (withAnswers)
        saved.insert("answers", QJsonObject{{"q1", "hunter2"}});
    if (withdrawn)
        saved.insert("withdrawal", QJsonObject{{"reason", "Done"},
                                               {"actorKind", "agent"},
                                               {"actorId", "a"},
                                               {"actorName", "Ada"},
                                               {"at", "2025-01-01T00:00:00Z"}});
    return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

// Each message is built so that the order of the rules matters. A commandExecution is an Activity
// by itself but a Bubble once it has an image, and a notice is a Notice when failed or interrupted
// but an Activity when completed.
TEST(TeamMessagePresentation, FirstMatchingRuleWins) {
    TeamMessage withImage = item("commandExecution");
    withImage.attachments = QList<TeamImageAttachment>{{"x", "a.png", "image/png", "/nope.png", 1, 1, 1}};
    // Carries both an answers map and a withdrawal; the expected AnsweredRecord fixes that the
    // answer takes precedence.
    TeamMessage answeredAndWithdrawn = item("agentMessage");
    answeredAndWithdrawn.questions = questionsText(true, true, true);
    // Being marked answered is not enough for a record: without the answers map, this message
    // falls through to Activity.
    TeamMessage answeredWithoutMap = item("question");
    answeredWithoutMap.questions = questionsText(true, false);
    // Text that is not valid JSON counts as having no questions, so the message keeps the Bubble
    // an agentMessage gets.
    TeamMessage badQuestions = item("agentMessage");
    badQuestions.questions = "{not json";
    struct Case {
        const char *name;
        TeamMessage message;
        Presentation expected;
    } cases[] = {
        {"owner message", item("userMessage"), Presentation::Bubble},
        {"plan", item("plan"), Presentation::Bubble},
        {"any kind with images", withImage, Presentation::Bubble},
        {"answered and withdrawn", answeredAndWithdrawn, Presentation::AnsweredRecord},
        {"answered without answers", answeredWithoutMap, Presentation::Activity},
        {"questions that do not decode", badQuestions, Presentation::Bubble},
        {"failed notice", item("notice", "failed"), Presentation::Notice},
        {"interrupted notice", item("notice", "interrupted"), Presentation::Notice},
        {"completed notice", item("notice", "completed"), Presentation::Activity},
        {"command", item("commandExecution", "inProgress"), Presentation::Activity},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TeamMessageView::presentation(c.message), c.expected);
    }
}

// The kind stays userMessage throughout; the label alone decides between a literal QLabel and a
// Markdown view.
TEST(TeamMessageView, OwnerTextIsLiteralUnlessFromTheChiefOfStaff) {
    TeamMessage own = item("userMessage", "completed", "**bold**");
    TeamMessageView plain(own, "Ada", TeamLinkActions{});
    EXPECT_FALSE(plain.markdown());
    auto *text = plain.findChild<QLabel *>("plainText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "**bold**");

    // The suffix in brackets shows that the label need not be exactly "Chief of Staff" to get
    // Markdown.
    own.label = "Chief of Staff (weekly)";
    TeamMessageView chief(own, "Ada", TeamLinkActions{});
    EXPECT_TRUE(chief.markdown());
}

TEST(TeamMessageView, TheHeaderNamesTheSenderAndAFailure) {
    TeamMessageView failed(item("agentMessage", "failed"), "Ada", TeamLinkActions{});
    EXPECT_EQ(failed.findChild<QLabel *>("sender")->text(), "Ada");
    ASSERT_TRUE(failed.findChild<QLabel *>("status"));
    EXPECT_EQ(failed.findChild<QLabel *>("status")->text(), "Failed");
    // A reply still in progress has no status label at all, rather than an empty one, so the check
    // is for a missing child.
    TeamMessageView fine(item("agentMessage", "inProgress"), "Ada", TeamLinkActions{});
    EXPECT_FALSE(fine.findChild<QLabel *>("status"));
}

TEST(TeamMessageView, AReplyKeepsItsMarkdownViewWhenItEndsAndShowsAFailureWhenItFails) {
    TeamMessage reply = item("agentMessage", "inProgress", "The **first** part");
    TeamMessageView view(reply, "Ada", TeamLinkActions{});
    // QPointer becomes null when its object is deleted. A raw pointer could match a new view
    // allocated at the old address and hide a rebuild.
    const QPointer<TeamMarkdownView> streamed = view.markdown();
    ASSERT_TRUE(streamed);
    // Finishing shows nothing new in the header: the text already worked out stays.
    reply.status = "completed";
    reply.text += " and the end.";
    view.setMessage(reply, "Ada");
    EXPECT_EQ(view.markdown(), streamed.data());
    EXPECT_EQ(view.markdown()->source(), reply.text);
    EXPECT_FALSE(view.findChild<QLabel *>("status"));
    // A failure, and a failure of another kind, each name themselves in the header.
    for (const char *status : {"failed", "interrupted"}) {
        // The same view goes from completed to failed and then to interrupted, so the second round
        // also checks that the label's text is replaced. The text is lowered before comparing
        // because the header shows "Failed" for "failed".
        reply.status = status;
        view.setMessage(reply, "Ada");
        ASSERT_TRUE(view.findChild<QLabel *>("status")) << status;
        EXPECT_EQ(view.findChild<QLabel *>("status")->text().toLower(), status);
        ASSERT_TRUE(view.markdown());
        EXPECT_EQ(view.markdown()->source(), reply.text);
    }
}

// With empty text the opened content falls back to the raw status, "declined". Once text arrives
// it replaces the status, and the disclosure has to remain open through setMessage.
TEST(TeamMessageView, AnActivityItemOpensToItsTextOrStatusAndStaysOpenAcrossUpdates) {
    TeamMessage step = item("commandExecution", "declined", "");
    TeamMessageView view(step, "Ada", TeamLinkActions{});
    EXPECT_EQ(view.findChild<QLabel *>("rawStatus")->text(), "declined");
    ASSERT_TRUE(view.disclosure());
    EXPECT_FALSE(view.disclosure()->expanded());
    view.disclosure()->setExpanded(true);
    EXPECT_EQ(view.findChild<QLabel *>("activityContent")->text(), "declined");
    step.text = "ls -la";
    view.setMessage(step, "Ada");
    ASSERT_TRUE(view.disclosure()->expanded());
    EXPECT_EQ(view.findChild<QLabel *>("activityContent")->text(), "ls -la");
}

// Checks the mask twice: first in shownAnswer on its own, then across the labels of a whole
// message view, where the answer could still appear by another path.
TEST(TeamMessageView, AnsweredRecordMasksASecretAnswer) {
    TeamStoredQuestions saved;
    saved.questions = {TeamQuestion{"q1", "Token?", true, std::nullopt},
                       TeamQuestion{"q2", "Name?", std::nullopt, std::nullopt},
                       TeamQuestion{"q3", "Missing?", std::nullopt, std::nullopt}};
    saved.answered = true;
    saved.answers = QMap<QString, QString>{{"q1", "hunter2"}, {"q2", "Ada"}};
    // Eight bullets stand for a seven-character answer, so the mask does not give away its length.
    // A question with no isSecret value shows its answer as it is, and one missing from the map
    // gives an empty string.
    EXPECT_EQ(TeamAnsweredQuestionView::shownAnswer(saved, saved.questions[0]), QString(8, QChar(0x2022)));
    EXPECT_EQ(TeamAnsweredQuestionView::shownAnswer(saved, saved.questions[1]), "Ada");
    EXPECT_EQ(TeamAnsweredQuestionView::shownAnswer(saved, saved.questions[2]), "");

    TeamMessage secret = item("question");
    secret.questions = questionsText(true, true, false, true);
    TeamMessageView view(secret, "Ada", TeamLinkActions{});
    QStringList texts;
    for (QLabel *label : view.findChildren<QLabel *>())
        texts.append(label->text());
    // Joining the labels turns this into a substring search, which also catches the answer inside
    // a longer label. The check below works on the list instead and needs a label that is exactly
    // "Answer sent".
    EXPECT_FALSE(texts.join('\n').contains("hunter2"));
    EXPECT_TRUE(texts.contains("Answer sent"));
}

// The questions are unanswered but withdrawn. The line joins the withdrawal's actorName and
// actorKind as "Ada (agent)", and the question itself stays visible beside it.
TEST(TeamMessageView, AWithdrawalNamesItsActor) {
    TeamMessage message = item("agentMessage");
    message.questions = questionsText(false, false, true);
    TeamMessageView view(message, "Ada", TeamLinkActions{});
    QStringList texts;
    for (QLabel *label : view.findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QString::fromUtf8("No longer needed · Ada (agent)")));
    EXPECT_TRUE(texts.contains("Which token?"));
}

} // namespace
} // namespace kelm
