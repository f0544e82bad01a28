/*
 * Reads the core's replies for the integration screens and words two of their texts, the result of
 * a connection test and the members using a connection.
 */
#include "integrations/model/integration_reply.h"

#include "core/core_error.h"
#include "model/integration_connection.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelm {

// The object may be ignored: runIntegrationSave calls this only so that a reply that is not JSON
// throws.
QJsonObject integrationReplyObject(const QByteArray &reply) {
    return integrationReplyJson(reply);
}

} // namespace kelm

#include "model/integration_connection.h"
#include "model/text_parts.h"

#include <QStringList>

namespace kelm {

QString integrationTestNotice(const QString &name, const QJsonObject &reply) {
    const QJsonValue tools = reply.value(QStringLiteral("tools"));
    qint64 count = 0;
    // JSON numbers arrive as doubles; the round trip through qint64 tells whole ones apart. 3.0
    // counts as 3, while 2.5 leaves the count at 0.
    if (tools.isDouble() && tools.toDouble() == double(qint64(tools.toDouble())))
        count = qint64(tools.toDouble());
    const QJsonValue more = reply.value(QStringLiteral("hasMore"));
    const bool hasMore = more.isBool() && more.toBool();
    return QStringLiteral("Connected to ") + name + QStringLiteral(". ") +
           countText(count, QStringLiteral("tool"), QStringLiteral("tools")) + QStringLiteral(" discovered") +
           (hasMore ? QStringLiteral(" on the first page") : QString()) + QStringLiteral(".");
}

QString integrationMembersText(const IntegrationConnection &connection) {
    if (connection.members.isEmpty())
        return QStringLiteral("No members assigned");
    // Follows the order of members and merges no duplicates.
    QStringList names;
    for (const IntegrationConnection::Member &member : connection.members)
        names.append(withNote(member.name, member.projectName));
    return QStringLiteral("Used by ") + names.join(QStringLiteral(", "));
}

} // namespace kelm
