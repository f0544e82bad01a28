/*
 * Decodes questions, approvals, withdrawals and integration approvals from JSON objects, one
 * overload for each record, and answers two small queries on the results. The decoders copy field
 * by field and compare no field with another.
 */
#include "model/team_question_records.h"

namespace kelm {

// An approval of any other kind is not a question, even if it carries a questions list.
bool TeamApproval::isQuestion() const {
    return kind == QLatin1String("question") || kind == QLatin1String("asyncQuestion");
}

// Only the exact kind "agent" adds the suffix: the name "Builder" becomes "Builder (agent)", and
// any other kind shows the name alone.
QString TeamQuestionWithdrawal::actorLabel() const {
    return actorKind == QLatin1String("agent") ? actorName + QStringLiteral(" (agent)") : actorName;
}

void decode(const JsonValue &value, TeamQuestionOption &out) {
    const JsonObject object(value);
    object.read("label", out.label);
    object.read("description", out.description);
}

void decode(const JsonValue &value, TeamQuestion &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("question", out.question);
    object.read("isSecret", out.isSecret);
    object.read("options", out.options);
}

void decode(const JsonValue &value, TeamApproval &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    // The kind is not checked against known values here; isQuestion() simply answers false for one
    // it does not know.
    object.read("kind", out.kind);
    object.read("title", out.title);
    object.read("detail", out.detail);
    object.read("questions", out.questions);
    object.read("answering", out.answering);
    object.read("isBlocking", out.isBlocking);
    object.read("revision", out.revision);
}

void decode(const JsonValue &value, TeamQuestionWithdrawal &out) {
    const JsonObject object(value);
    object.read("reason", out.reason);
    object.read("actorKind", out.actorKind);
    object.read("actorId", out.actorId);
    object.read("actorName", out.actorName);
    object.read("at", out.at);
}

void decode(const JsonValue &value, TeamStoredQuestions &out) {
    const JsonObject object(value);
    object.read("questions", out.questions);
    object.read("answered", out.answered);
    object.read("answers", out.answers);
    object.read("answeredAt", out.answeredAt);
    // Holds the sequence number of the message being answered. The chat rows hide the receipt
    // while that message is in the same list.
    object.read("answerReceiptFor", out.answerReceiptFor);
    object.read("withdrawal", out.withdrawal);
}

void decode(const JsonValue &value, IntegrationApproval &out) {
    const JsonObject object(value);
    object.read("connectionId", out.connectionId);
    object.read("requestId", out.requestId);
    object.read("connectionName", out.connectionName);
    object.read("endpoint", out.endpoint);
}

} // namespace kelm
