// What an agent asks of the owner: approval cards with their questions, the question records kept inside
// transcript messages, and integration requests waiting for approval.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelm {

struct TeamQuestionOption {
    QString label;
    std::optional<QString> description;
};

struct TeamQuestion {
    QString id;
    QString question;
    std::optional<bool> isSecret;
    std::optional<QList<TeamQuestionOption>> options;

    bool secret() const { return isSecret.value_or(false); }
};

// One pending card of a conversation.
struct TeamApproval {
    QString id;
    QString
        kind; // "question" and "asyncQuestion" are answered with text; anything else is allowed or declined
    QString title;
    QString detail;
    QList<TeamQuestion> questions;
    std::optional<bool> answering;
    std::optional<bool> isBlocking;
    std::optional<qint64> revision;

    bool isQuestion() const;
    // Only an asynchronous question the core gave a revision can be withdrawn by the owner.
    bool canWithdraw() const { return kind == QLatin1String("asyncQuestion") && revision.has_value(); }
};

struct TeamQuestionWithdrawal {
    QString reason;
    QString actorKind;
    QString actorId;
    QString actorName;
    QString at;

    // "Name (agent)" for an agent, the name alone otherwise.
    QString actorLabel() const;
};

// The question record kept as JSON text in TeamMessage::questions.
struct TeamStoredQuestions {
    QList<TeamQuestion> questions;
    std::optional<bool> answered;
    std::optional<QMap<QString, QString>> answers;
    std::optional<QString> answeredAt;
    std::optional<qint64> answerReceiptFor;
    std::optional<TeamQuestionWithdrawal> withdrawal;

    bool showsAnswered() const { return answered.value_or(false) && answers.has_value(); }
};

struct IntegrationApproval {
    QString connectionId;
    QString requestId;
    QString connectionName;
    QString endpoint;

    QString identity() const { return connectionId + QLatin1Char(':') + requestId; }
};

void decode(const JsonValue &value, TeamQuestionOption &out);
void decode(const JsonValue &value, TeamQuestion &out);
void decode(const JsonValue &value, TeamApproval &out);
void decode(const JsonValue &value, TeamQuestionWithdrawal &out);
void decode(const JsonValue &value, TeamStoredQuestions &out);
void decode(const JsonValue &value, IntegrationApproval &out);

} // namespace kelm
