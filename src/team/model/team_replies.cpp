/*
 * Builds the parameters that name a conversation and turns the core's raw replies into checked
 * values or a message for the owner. Parsing errors are thrown as CoreError; callForFailure
 * catches them together with failed calls and returns the text. The functions keep no state.
 */
#include "team/model/team_replies.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "core/reply_object.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelm {

QJsonObject requireJsonObject(const QByteArray &reply) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        throw CoreError(QStringLiteral("The core's reply could not be read: %1.").arg(error.errorString()));
    if (!document.isObject() && !document.isArray())
        throw CoreError(QStringLiteral("The core's reply could not be read."));
    return document.object(); // an array reads as empty
}

WorkspaceDisplay parseWorkspaceDisplay(const QByteArray &reply) {
    const QJsonObject object = requireJsonObject(reply);
    WorkspaceDisplay display;
    // A missing or null field leaves the optional empty. Any other type throws, so one bad field
    // fails the whole display.
    const auto read = [&](const char *key, std::optional<QString> &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isString())
            throw CoreError(QStringLiteral("The core's reply could not be read (%1: expected a string).")
                                .arg(QLatin1String(key)));
        out = value.toString();
    };
    read("workspaceBlocker", display.workspaceBlocker);
    read("workspaceBranch", display.workspaceBranch);
    return display;
}

QJsonObject conversationParams(const TeamConversationKey &key) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), key.memberID);
    params.insert(QStringLiteral("conversationId"), key.conversationID);
    return params;
}

// Returns nullopt on success and the failure text otherwise, so callers need no try of their own.
// Holding the client by shared pointer keeps it alive until the reply is in, even if the model
// goes away.
QCoro::Task<std::optional<QString>> callForFailure(std::shared_ptr<CoreCalling> client, QString method,
                                                   QJsonObject params, ReplyReading reading) {
    try {
        QCoro::Task<QByteArray> call = client->call(method, std::move(params));
        const QByteArray bytes = co_await std::move(call);
        if (reading == ReplyReading::ObjectOrArray)
            requireJsonObject(bytes);
        else
            readReplyObject(bytes);
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    co_return std::nullopt;
}

} // namespace kelm
