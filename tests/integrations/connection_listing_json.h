// A "team.integrations.list" reply for the credential tests: one connection per stored credential
// reference, so a test decides which references the core still uses.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace kelm::test {

inline QByteArray connectionsUsing(const QStringList &references) {
    QJsonArray connections;
    int n = 0;
    for (const QString &reference : references) {
        connections.append(QJsonObject{{"id", QStringLiteral("c%1").arg(++n)},
                                       {"name", "C"},
                                       {"provider", "p"},
                                       {"endpoint", ""},
                                       {"credentialRef", reference},
                                       {"revision", 1},
                                       {"allowInsecure", false},
                                       {"members", QJsonArray()}});
    }
    return QJsonDocument(QJsonObject{{"connections", connections}}).toJson(QJsonDocument::Compact);
}

} // namespace kelm::test
