/*
 * Converts integration connections between the core's JSON and their records. Decoding goes from
 * the reply through a small wrapper to each connection and its members, while toJson() writes the
 * same keys back. A list reply is first checked for its key, so that a missing list can be handled
 * apart from a malformed one.
 */
#include "model/integration_connection.h"

#include "core/reply_object.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kelm {

bool IntegrationConnection::hasMember(const QString &memberID) const {
    for (const Member &member : members) {
        if (member.id == memberID)
            return true;
    }
    return false;
}

// Required fields are written even when empty or zero; optional ones appear only when set. A new
// field must be added here, in the struct and in decode() alike, or it is lost on the way through.
QJsonObject IntegrationConnection::toJson() const {
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("provider"), provider},
                       {QStringLiteral("endpoint"), endpoint},
                       {QStringLiteral("credentialRef"), credentialRef},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("allowInsecure"), allowInsecure}};
    QJsonArray list;
    for (const Member &member : members) {
        QJsonObject item{{QStringLiteral("id"), member.id},
                         {QStringLiteral("name"), member.name},
                         {QStringLiteral("projectName"), member.projectName}};
        // An absent project leaves no key at all, rather than a null or an empty string.
        if (member.projectId)
            item.insert(QStringLiteral("projectId"), *member.projectId);
        list.append(item);
    }
    // Written even without members, as an empty array.
    object.insert(QStringLiteral("members"), list);
    if (transport)
        object.insert(QStringLiteral("transport"), *transport);
    if (appPath)
        object.insert(QStringLiteral("appPath"), *appPath);
    if (profileId)
        object.insert(QStringLiteral("profileId"), *profileId);
    if (maxArgumentBytes)
        object.insert(QStringLiteral("maxArgumentBytes"), *maxArgumentBytes);
    return object;
}

void decode(const JsonValue &value, IntegrationConnection::Member &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("projectName", out.projectName);
    object.read("projectId", out.projectId);
}

// Uses the same keys as toJson(), so a record written there can be read back here.
void decode(const JsonValue &value, IntegrationConnection &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("provider", out.provider);
    object.read("endpoint", out.endpoint);
    object.read("credentialRef", out.credentialRef);
    object.read("revision", out.revision);
    object.read("allowInsecure", out.allowInsecure);
    object.read("members", out.members);
    object.read("transport", out.transport);
    object.read("appPath", out.appPath);
    object.read("profileId", out.profileId);
    object.read("maxArgumentBytes", out.maxArgumentBytes);
}

namespace {

// Wraps the array so that a bad record's path reads "connections[2].revision".
struct IntegrationListReply {
    QList<IntegrationConnection> connections;
};

void decode(const JsonValue &value, IntegrationListReply &out) {
    const JsonObject object(value);
    object.read("connections", out.connections);
}

} // namespace

QJsonObject integrationReplyJson(const QByteArray &reply) {
    return readReplyObject(reply);
}

QList<IntegrationConnection> decodeIntegrationList(const QByteArray &reply, MissingConnections missing) {
    // This first parse only looks for the key. Text that is not JSON throws here, before the
    // choice below, so Empty does not hide a broken reply; a top-level array such as [] has no key
    // and does reach that choice.
    if (!integrationReplyJson(reply).contains(QStringLiteral("connections"))) {
        if (missing == MissingConnections::Refuse)
            throw CoreError(QStringLiteral("Could not read saved connections."));
        return {};
    }
    // Parses the bytes a second time, now into typed records. A connection that cannot be decoded
    // throws, so the caller gets no partial list.
    return decodeRecord<IntegrationListReply>(reply).connections;
}

} // namespace kelm
