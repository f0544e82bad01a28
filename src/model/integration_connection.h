// The integration connections the core keeps: named tool servers that members may be allowed to use.
// The token of each lives in the keyring under its credential reference, never in the record.
#pragma once

#include "model/json_decoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct IntegrationConnection {
    struct Member {
        QString id;
        QString name;
        QString projectName;
        std::optional<QString> projectId;

        bool operator==(const Member &) const = default;
    };

    QString id;
    QString name;
    QString provider;
    QString endpoint;
    QString credentialRef;
    qint64 revision = 0;
    bool allowInsecure = false;
    QList<Member> members;
    std::optional<QString> transport; // "stdio" or "http"; absent counts as not "stdio"
    std::optional<QString> appPath;
    std::optional<QString> profileId;
    std::optional<qint64> maxArgumentBytes;

    bool isStdio() const { return transport == QStringLiteral("stdio"); }
    bool hasMember(const QString &memberID) const;
    // The record with the same keys; absent fields are left out.
    QJsonObject toJson() const;

    bool operator==(const IntegrationConnection &) const = default;
};

void decode(const JsonValue &value, IntegrationConnection::Member &out);
void decode(const JsonValue &value, IntegrationConnection &out);

// The "connections" array of a "team.integrations.list" reply, all or nothing. A reply that is not JSON
// throws the parser's error; a top level that is not an object counts as an empty one. Without the key,
// `missing` decides: nothing (an empty list) or a throw of CoreError "Could not read saved connections.".
// A reply of the integration methods as an object: JSON that is not an object counts as an empty one; a
// reply that is not JSON throws CoreError with the parser's message.
QJsonObject integrationReplyJson(const QByteArray &reply);

enum class MissingConnections { Empty, Refuse };
QList<IntegrationConnection> decodeIntegrationList(const QByteArray &reply, MissingConnections missing);

} // namespace kelm
