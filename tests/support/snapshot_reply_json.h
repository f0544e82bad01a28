// The JSON of a "system.snapshot" reply with every member the decoder requires: lists empty and the rest
// at plain defaults until a test or measurement sets them. Free of the test framework so benches use it too.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelm::test {

inline QJsonObject emptyWorkJson() {
    return {{"collections", QJsonArray{}},
            {"runs", QJsonArray{}},
            {"steps", QJsonArray{}},
            {"groups", QJsonArray{}}};
}

struct SnapshotReplyJson {
    std::optional<QString> projectId;
    QJsonArray projects;
    QJsonArray collections;
    QJsonArray trashedCollections;
    QJsonArray entries;
    QJsonArray steps;
    QJsonArray groups;
    QJsonArray runs;
    QJsonArray runSteps;
    QJsonArray runGroups;
    QJsonObject work = emptyWorkJson();
    QJsonArray activity;
    QJsonArray forecasts;
    QJsonArray schedules;
    QJsonArray occurrences;
    QJsonArray credentials;
    QJsonArray capabilityDefinitions;
    QJsonArray connectionActivity;
    bool agentAccess = true;
    qint64 seq = 1;
    QString serverTime = QStringLiteral("2024-05-01T09:00:00Z");

    QJsonObject object() const {
        QJsonObject snapshot{
            {"projects", projects},
            {"collections", collections},
            {"trashedCollections", trashedCollections},
            {"entries", entries},
            {"steps", steps},
            {"groups", groups},
            {"runs", runs},
            {"runSteps", runSteps},
            {"runGroups", runGroups},
            {"work", work},
            {"activity", activity},
            {"forecasts", forecasts},
            {"schedules", schedules},
            {"occurrences", occurrences},
            {"credentials", credentials},
            {"capabilityDefinitions", capabilityDefinitions},
            {"connectionActivity", connectionActivity},
            {"agentAccess", agentAccess},
            {"mcp", QJsonObject{{"stdioEnabled", true},
                                {"httpEnabled", false},
                                {"http", QJsonObject{{"host", "127.0.0.1"}, {"port", 37375}}}}},
            {"mcpHttp", QJsonObject{{"running", false}, {"urls", QJsonArray{}}}},
            {"seq", seq},
            {"serverTime", serverTime}};
        if (projectId)
            snapshot.insert("projectId", *projectId);
        return snapshot;
    }

    // The reply bytes; with `size`, padded with trailing white space to exactly that many bytes.
    QByteArray bytes(qsizetype size = 0) const {
        QByteArray json = QJsonDocument(object()).toJson(QJsonDocument::Compact);
        if (size > json.size())
            json.append(QByteArray(size - json.size(), ' '));
        return json;
    }
};

} // namespace kelm::test
