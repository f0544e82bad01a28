// Agent connections, the tool server's settings and status, and the project scope of a connection.
#pragma once

#include "model/json_decoder.h"
#include "model/project.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kelm {

// Closed: any other string fails the decoding.
enum class ProjectAccessMode { All, Selected };

QString projectAccessModeValue(ProjectAccessMode mode); // "all" or "selected"
std::optional<ProjectAccessMode> projectAccessModeFromValue(const QString &value);

struct Credential {
    QString id;
    QString name;
    QString createdAt;
    QString updatedAt;
    ProjectAccessMode accessMode = ProjectAccessMode::Selected;
    QList<QString> projectIds;
    QList<QString> capabilities;
    qint64 revision = 0;
    std::optional<QString> revokedAt;

    bool isRevoked() const { return revokedAt.has_value(); }
};

struct CapabilityDefinition {
    QString id;
    QString title;
    QString description;
    bool defaultEnabled = false;
};

struct ConnectionActivity {
    qint64 id = 0;
    std::optional<QString> credentialId;
    QString kind;
    QString actor;
    QString text;
    QString createdAt;
};

struct MCPSettings {
    struct Endpoint {
        QString host;
        qint64 port = 0;

        bool operator==(const Endpoint &) const = default;
    };

    bool stdioEnabled = false;
    bool httpEnabled = false;
    Endpoint http;

    bool operator==(const MCPSettings &) const = default;
};

struct MCPHTTPStatus {
    bool running = false;
    QList<QString> urls;
    std::optional<QString> error;
};

// The project scope being edited for a connection.
struct ProjectAccessSelection {
    ProjectAccessMode mode = ProjectAccessMode::Selected;
    QSet<QString> projectIDs;

    // Switching from all to selected selects every offered project; otherwise the ids stay as they are.
    void choose(ProjectAccessMode newMode, const QList<Project> &projects);
    // The "access" parameter: {"mode": "all"} or {"mode": "selected", "projectIds": [sorted ids]}.
    QJsonObject payload() const;
};

struct CapabilitySelection {
    QSet<QString> selected;
};

void decode(const JsonValue &value, ProjectAccessMode &out);
void decode(const JsonValue &value, Credential &out);
void decode(const JsonValue &value, CapabilityDefinition &out);
void decode(const JsonValue &value, ConnectionActivity &out);
void decode(const JsonValue &value, MCPSettings::Endpoint &out);
void decode(const JsonValue &value, MCPSettings &out);
void decode(const JsonValue &value, MCPHTTPStatus &out);

} // namespace kelm
