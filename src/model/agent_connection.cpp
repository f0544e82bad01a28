/*
 * Turns the core's JSON into connection records and builds the access object sent back for a
 * project scope. The access mode passes through one pair of text conversions in both directions,
 * so reading and writing accept the same two words. ProjectAccessSelection holds the scope while
 * it is edited: choose() changes it and payload() writes out what it holds at that moment.
 */
#include "model/agent_connection.h"

#include <QJsonArray>

#include <algorithm>

namespace kelm {

QString projectAccessModeValue(ProjectAccessMode mode) {
    return mode == ProjectAccessMode::All ? QStringLiteral("all") : QStringLiteral("selected");
}

// Matches the exact lower-case words; other text, the empty string included, gives nothing, and
// the caller decides whether that is an error.
std::optional<ProjectAccessMode> projectAccessModeFromValue(const QString &value) {
    if (value == QLatin1String("all"))
        return ProjectAccessMode::All;
    if (value == QLatin1String("selected"))
        return ProjectAccessMode::Selected;
    return std::nullopt;
}

void ProjectAccessSelection::choose(ProjectAccessMode newMode, const QList<Project> &projects) {
    // Only the step from all to selected refills the set. With projects a and b offered, it leaves
    // {a, b}, replacing any narrower choice made before all was chosen.
    if (mode == ProjectAccessMode::All && newMode == ProjectAccessMode::Selected) {
        projectIDs.clear();
        for (const Project &project : projects)
            projectIDs.insert(project.id);
    }
    // Set last, because the test above needs the old mode.
    mode = newMode;
}

QJsonObject ProjectAccessSelection::payload() const {
    QJsonObject object{{QStringLiteral("mode"), projectAccessModeValue(mode)}};
    // The set may still hold ids while the mode is all, so they are written only for a selected
    // scope. An empty selection still sends an empty array.
    if (mode == ProjectAccessMode::Selected) {
        // A QSet has no fixed order; sorting gives equal selections the same payload.
        QList<QString> ids = projectIDs.values();
        // Code-unit order, which is byte order for ASCII ids.
        std::sort(ids.begin(), ids.end());
        object.insert(QStringLiteral("projectIds"), QJsonArray::fromStringList(ids));
    }
    return object;
}

void decode(const JsonValue &value, ProjectAccessMode &out) {
    QString text;
    decode(value, text);
    const auto mode = projectAccessModeFromValue(text);
    // fail() throws, so the optional below holds a value whenever it is read, and a refused word
    // leaves the output untouched.
    if (!mode)
        value.fail(QStringLiteral("unknown access mode \"%1\"").arg(text));
    out = *mode;
}

void decode(const JsonValue &value, Credential &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("accessMode", out.accessMode);
    object.read("projectIds", out.projectIds);
    object.read("capabilities", out.capabilities);
    object.read("revision", out.revision);
    object.read("revokedAt", out.revokedAt);
}

void decode(const JsonValue &value, CapabilityDefinition &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("description", out.description);
    object.read("defaultEnabled", out.defaultEnabled);
}

void decode(const JsonValue &value, ConnectionActivity &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("credentialId", out.credentialId);
    object.read("kind", out.kind);
    object.read("actor", out.actor);
    object.read("text", out.text);
    object.read("createdAt", out.createdAt);
}

void decode(const JsonValue &value, MCPSettings::Endpoint &out) {
    const JsonObject object(value);
    object.read("host", out.host);
    object.read("port", out.port);
}

void decode(const JsonValue &value, MCPSettings &out) {
    const JsonObject object(value);
    object.read("stdioEnabled", out.stdioEnabled);
    object.read("httpEnabled", out.httpEnabled);
    object.read("http", out.http);
}

void decode(const JsonValue &value, MCPHTTPStatus &out) {
    const JsonObject object(value);
    object.read("running", out.running);
    object.read("urls", out.urls);
    object.read("error", out.error);
}

} // namespace kelm
