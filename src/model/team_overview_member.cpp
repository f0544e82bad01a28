#include "model/team_overview_member.h"

#include <QStringList>

namespace kelm {

void decode(const JsonValue &value, TeamOverviewConversation &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("updatedAt", out.updatedAt);
    object.read("status", out.status);
    object.read("inputKey", out.inputKey);
    object.read("replyKey", out.replyKey);
    object.read("unreadCount", out.unreadCount);
    object.read("needsInput", out.needsInput);
    object.read("inputReasons", out.inputReasons);
    object.read("workFeedback", out.workFeedback);
    object.read("attentionItems", out.attentionItems);
}

void decode(const JsonValue &value, TeamOverviewMember &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("name", out.name);
    object.read("status", out.status);
    object.read("role", out.role);
    object.read("emoji", out.emoji);
    object.read("conversationId", out.conversationId);
    object.read("revoked", out.revoked);
    object.read("unreadCount", out.unreadCount);
    object.read("needsInputCount", out.needsInputCount);
    object.read("conversations", out.conversations);
}

void decode(const JsonValue &value, TeamOverview &out) {
    const JsonObject object(value);
    object.read("members", out.members);
}

QString TeamOverviewMember::statusLabel() const {
    if (revoked)
        return QStringLiteral("Access revoked");
    static const std::pair<const char *, const char *> labels[] = {{"working", "Working"},
                                                                   {"waiting", "Waiting for input"},
                                                                   {"connecting", "Connecting"},
                                                                   {"error", "Connection error"},
                                                                   {"ready", "Idle"},
                                                                   {"disconnected", "Disconnected"}};
    for (const auto &[word, label] : labels) {
        if (status == QLatin1String(word))
            return QString::fromUtf8(label);
    }
    return QStringLiteral("Status unavailable");
}

QString TeamOverviewConversation::attentionLabel() const {
    QStringList pieces;
    if (needsInput)
        pieces.append(inputReasons.join(QStringLiteral(", ")));
    if (unreadCount >= 1)
        pieces.append(QString::number(unreadCount) + QStringLiteral(" unread"));
    return pieces.join(QStringLiteral(" \u00b7 "));
}

} // namespace kelm
