/*
 * Reads the organization overview from JSON, writes it back, and words the status and attention
 * texts shown for it. Both directions follow the same nesting: the overview holds members, members
 * hold conversations, and conversations may hold feedback requests and attention items. On the way
 * out, arrayOf() handles the lists and insertPresent() the optional single values. The two label
 * methods work only on fields already decoded.
 */
#include "model/team_overview_member.h"

#include "model/text_parts.h"

#include <QJsonArray>
#include <QStringList>

namespace kelm {

// A field added here needs its counterpart in toJson() below, under the same key, or it is lost
// when the record is written and read again.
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

namespace {

// Leaves the key out when there is no value. The value type must be one that converts to
// QJsonValue, so lists of records go through arrayOf() instead.
template <class T>
void insertPresent(QJsonObject &object, const QString &key, const std::optional<T> &value) {
    if (value)
        object.insert(key, *value);
}

// This overload is private to the file, while the other record types have theirs declared in the
// header.
QJsonObject toJson(const TeamAttentionItem &item) {
    QJsonObject object{
        {QStringLiteral("id"), item.id},         {QStringLiteral("version"), item.version},
        {QStringLiteral("kind"), item.kind},     {QStringLiteral("title"), item.title},
        {QStringLiteral("detail"), item.detail}, {QStringLiteral("acknowledged"), item.acknowledged}};
    insertPresent(object, QStringLiteral("runId"), item.runId);
    insertPresent(object, QStringLiteral("revision"), item.revision);
    return object;
}

// Calls the toJson() overload of the element type and keeps the list's order. The overload for
// attention items has to stay above this template, because argument-dependent lookup does not
// search the unnamed namespace; the public overloads are found through the namespace of their
// types.
template <class T> QJsonArray arrayOf(const QList<T> &list) {
    QJsonArray array;
    for (const T &value : list)
        array.append(toJson(value));
    return array;
}

} // namespace

QJsonObject toJson(const WorkFeedbackRequest &request) {
    return QJsonObject{{QStringLiteral("runId"), request.runId},
                       {QStringLiteral("entryId"), request.entryId},
                       {QStringLiteral("projectId"), request.projectId},
                       {QStringLiteral("collectionId"), request.collectionId},
                       {QStringLiteral("title"), request.title},
                       {QStringLiteral("question"), request.question},
                       {QStringLiteral("kind"), request.kind}};
}

QJsonObject toJson(const TeamOverviewConversation &conversation) {
    QJsonObject object{
        {QStringLiteral("id"), conversation.id},
        {QStringLiteral("title"), conversation.title},
        {QStringLiteral("updatedAt"), conversation.updatedAt},
        {QStringLiteral("unreadCount"), conversation.unreadCount},
        {QStringLiteral("needsInput"), conversation.needsInput},
        {QStringLiteral("inputReasons"), QJsonArray::fromStringList(conversation.inputReasons)}};
    insertPresent(object, QStringLiteral("status"), conversation.status);
    insertPresent(object, QStringLiteral("inputKey"), conversation.inputKey);
    insertPresent(object, QStringLiteral("replyKey"), conversation.replyKey);
    // An absent list writes no key, while a present but empty one writes an empty array, so the
    // two states stay distinct in the JSON.
    if (conversation.workFeedback)
        object.insert(QStringLiteral("workFeedback"), arrayOf(*conversation.workFeedback));
    if (conversation.attentionItems)
        object.insert(QStringLiteral("attentionItems"), arrayOf(*conversation.attentionItems));
    return object;
}

QJsonObject toJson(const TeamOverviewMember &member) {
    // These keys are written even when the value is empty, zero or false; a member without
    // conversations gets an empty array.
    QJsonObject object{{QStringLiteral("id"), member.id},
                       {QStringLiteral("name"), member.name},
                       {QStringLiteral("status"), member.status},
                       {QStringLiteral("revoked"), member.revoked},
                       {QStringLiteral("unreadCount"), member.unreadCount},
                       {QStringLiteral("needsInputCount"), member.needsInputCount},
                       {QStringLiteral("conversations"), arrayOf(member.conversations)}};
    insertPresent(object, QStringLiteral("projectId"), member.projectId);
    insertPresent(object, QStringLiteral("role"), member.role);
    insertPresent(object, QStringLiteral("emoji"), member.emoji);
    insertPresent(object, QStringLiteral("conversationId"), member.conversationId);
    return object;
}

QJsonObject toJson(const TeamOverview &overview) {
    return QJsonObject{{QStringLiteral("members"), arrayOf(overview.members)}};
}

// Revocation is tested first and hides the status: a revoked member whose status is "working"
// reads "Access revoked".
QString TeamOverviewMember::statusLabel() const {
    if (revoked)
        return QStringLiteral("Access revoked");
    static const std::pair<const char *, const char *> labels[] = {{"working", "Working"},
                                                                   {"waiting", "Waiting for input"},
                                                                   {"connecting", "Connecting"},
                                                                   {"error", "Connection error"},
                                                                   {"ready", "Idle"},
                                                                   {"disconnected", "Disconnected"}};
    // The comparison is exact, letter case included, so "Ready" is not found and falls through to
    // "Status unavailable".
    for (const auto &[word, label] : labels) {
        if (status == QLatin1String(word))
            return QString::fromUtf8(label);
    }
    return QStringLiteral("Status unavailable");
}

// With needsInput set, the reasons "approval" and "question" and 2 unread replies, the pieces are
// "approval, question" and "2 unread".
QString TeamOverviewConversation::attentionLabel() const {
    QStringList pieces;
    // The flag decides, not the list: reasons present without needsInput are not shown.
    if (needsInput)
        pieces.append(inputReasons.join(QStringLiteral(", ")));
    // A count of zero or below adds no piece.
    if (unreadCount >= 1)
        pieces.append(QString::number(unreadCount) + QStringLiteral(" unread"));
    return joinedParts(pieces);
}

} // namespace kelm
