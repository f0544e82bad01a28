// Decoding the texts of large replies: every text reads as Qt's parser reads it, and the words messages
// repeat keep their values and their failures.
#include "model/json_decoder.h"
#include "model/team_records.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::decodeFailure;
using test::decodeJson;
using test::messageJson;
using test::with;

QJsonObject decodingStateJson() {
    return {{"codexExecutable", "codex"}, {"conversations", QJsonArray{}},
            {"conversationId", "c1"},     {"messages", QJsonArray{}},
            {"status", "ready"},          {"models", QJsonArray{}},
            {"approvals", QJsonArray{}}};
}

// Texts of every length, ASCII or with a multi-byte character anywhere in them, decode as Qt's parser
// reads them.
TEST(TextDecoding, TextsDecodeAsQtReadsThem) {
    QJsonArray texts;
    texts << "" << QString(QChar(u'\0')) + " nul"
          << "tab\tand\nnewline"
          << "\u007f del";
    for (int length = 1; length <= 70; ++length) {
        const QString ascii(length, QChar(u'a' + length % 26));
        texts << ascii;
        for (const QString &wide : {QStringLiteral("é"), QStringLiteral("\u20ac"), QStringLiteral("🚀")}) {
            for (int at : {0, length / 2, length - 1, length})
                texts << QString(ascii).insert(at, wide);
        }
    }
    const QByteArray json = QJsonDocument(texts).toJson(QJsonDocument::Compact);
    const auto decoded = decodeRecord<QList<QString>>(json);
    ASSERT_EQ(decoded.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(decoded[i], texts[i].toString()) << i;
        EXPECT_FALSE(decoded[i].isNull()) << i;
    }
}

// The words a message repeats (kind, status, phase) read back as written, the vocabulary's near misses
// included, and a word of the wrong type still fails with its path.
TEST(TextDecoding, MessageWordsReadAsWritten) {
    const QStringList words{"plan",
                            "failed",
                            "completed",
                            "imageView",
                            "inProgress",
                            "fileChange",
                            "commentary",
                            "userMessage",
                            "interrupted",
                            "agentMessage",
                            "final_answer",
                            "imageGeneration",
                            "commandExecution",
                            "pla",
                            "plans",
                            "Plan",
                            "complete",
                            "completes",
                            "commandExecutioN",
                            "reasoning",
                            "",
                            "éé",
                            "imageViews"};
    QJsonArray messages;
    for (int i = 0; i < words.size(); ++i) {
        QJsonObject message = messageJson(i, words[i]);
        message.insert("status", words[words.size() - 1 - i]);
        message.insert("phase", words[(i * 5) % words.size()]);
        messages.append(message);
    }
    const TeamState state = decodeJson<TeamState>(with(decodingStateJson(), "messages", messages));
    ASSERT_EQ(state.messages.size(), words.size());
    for (int i = 0; i < words.size(); ++i) {
        EXPECT_EQ(state.messages[i].kind, words[i]);
        EXPECT_EQ(state.messages[i].status, words[words.size() - 1 - i]);
        EXPECT_EQ(state.messages[i].phase, words[(i * 5) % words.size()]);
    }
    EXPECT_FALSE(decodeJson<TeamMessage>(with(messageJson(1), "phase", QJsonValue())).phase);

    struct Case {
        const char *key;
        QJsonValue value;
        const char *failure;
    } failures[] = {
        {"kind", 5, "kind: expected a string, found a number"},
        {"status", QJsonArray{"completed"}, "status: expected a string, found an array"},
        {"phase", true, "phase: expected a string, found a Boolean"},
        {"status", QJsonValue(), "status: required value is null"},
    };
    for (const Case &c : failures) {
        const QString failure = decodeFailure<TeamMessage>(with(messageJson(1), c.key, c.value));
        EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
        const QString inState =
            decodeFailure<TeamState>(with(decodingStateJson(), "messages",
                                          QJsonArray{messageJson(1), with(messageJson(2), c.key, c.value)}));
        EXPECT_TRUE(inState.contains(QStringLiteral("messages[1].") + c.failure)) << inState.toStdString();
    }
}

} // namespace
} // namespace kelm
