#include "team/model/team_replies.h"

#include "core/core_error.h"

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

} // namespace kelm
