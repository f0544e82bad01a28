// How the integration screens read the core's small replies: keys picked by hand from a JSON object.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kelm {

// A reply that is not JSON throws CoreError with the parser's message; JSON that is not an object counts
// as an empty object.
QJsonObject integrationReplyObject(const QByteArray &reply);

} // namespace kelm

namespace kelm {

struct IntegrationConnection;

// "Connected to <name>. <n> tools discovered[ on the first page]." from a "team.integrations.test" reply:
// "tools" counts 0 unless an integer, "hasMore" false unless a Boolean.
QString integrationTestNotice(const QString &name, const QJsonObject &reply);
// "No members assigned", or "Used by " and each member as "name (projectName)", joined by ", ".
QString integrationMembersText(const IntegrationConnection &connection);

} // namespace kelm
