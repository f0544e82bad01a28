// The rules of the agent connection screens, kept out of the widgets: the tool server's endpoint and
// port, the URLs a new connection is offered, which transport it opens on and what it still needs, the
// colour of a project, the allowed-actions rules and the parameters of a save.
#pragma once

#include "integrations/model/mcp_connection_setup.h"
#include "model/agent_connection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelm {

inline const QString kReadCapability = QStringLiteral("project.read");

// A port typed by the owner: an optional sign, digits and nothing else, 1 to 65535; none otherwise.
std::optional<qint64> parseMcpPort(const QString &text);
// "mac" for exactly "127.0.0.1", "network" for exactly "0.0.0.0", "custom" for anything else.
QString mcpExposure(const QString &host);

// The server's own URLs, or one made from its endpoint setting ("0.0.0.0" and "::" as 127.0.0.1, an
// address with a colon in brackets). Never empty.
QStringList mcpConnectionURLs(const MCPSettings &settings, const MCPHTTPStatus &status);
// HTTP when only HTTP is on, else stdio.
MCPConnectionTransport initialConnectionTransport(const MCPSettings &settings);
// What a new connection still needs before an agent can use it, or nothing.
std::optional<QString> connectionReadinessNote(bool agentAccess, const MCPSettings &settings,
                                               const MCPHTTPStatus &status, MCPConnectionTransport transport);

// 0 to 4: the sum of the id's UTF-8 bytes modulo 5 (blue, purple, orange, teal, pink).
int projectColorIndex(const QString &projectID);

// Checking an action checks the read action too; unchecking the read action clears every action.
void setCapability(CapabilitySelection &selection, const QString &id, bool checked);
// "No actions allowed", "1 action allowed", or the count and " actions allowed".
QString allowedActionsText(qsizetype count);

// The form's starting scope and actions: the credential's own, or for a new connection the selected
// project (none when none is selected) and the actions enabled by default.
ProjectAccessSelection initialProjectAccess(const std::optional<Credential> &credential,
                                            const std::optional<QString> &selectedProjectID);
CapabilitySelection initialCapabilities(const std::optional<Credential> &credential,
                                        const QList<CapabilityDefinition> &definitions);

// Whether the form's primary button may act.
bool connectionFormSavable(const QString &name, const ProjectAccessSelection &access,
                           const CapabilitySelection &capabilities,
                           const std::optional<Credential> &credential, bool saving);

// "credential.create" and "credential.configure" parameters; capabilities sorted.
QJsonObject credentialCreateParams(const QString &name, const ProjectAccessSelection &access,
                                   const CapabilitySelection &capabilities);
QJsonObject credentialConfigureParams(const Credential &credential, const ProjectAccessSelection &access,
                                      const CapabilitySelection &capabilities);

} // namespace kelm
