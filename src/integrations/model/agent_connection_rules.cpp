/*
 * Holds the decisions behind the agent connection screens as free functions that share no state,
 * so a result depends on the arguments alone. Settings and typed text come in; a port, a URL list,
 * a note or a JSON object goes out. For the form, initialProjectAccess and initialCapabilities
 * give the starting selections, setCapability edits the actions in place, connectionFormSavable
 * judges the whole, and the two params functions turn it into a request. Those last two check
 * nothing themselves, so the caller asks connectionFormSavable first.
 */
#include "integrations/model/agent_connection_rules.h"

#include "model/text_parts.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace kelm {

std::optional<qint64> parseMcpPort(const QString &text) {
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        start = 1;
    }
    // Covers both the empty text (0 == 0) and a lone sign (1 == 1).
    if (start == text.size())
        return std::nullopt;
    qint64 value = 0;
    // Runs to the end even after value has stopped growing, so a stray letter late in the text is
    // still found. Value stays at or below 65535 * 10 + 9 = 655359. Leading zeros do no harm:
    // "0080" gives 80.
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Past the range of a port, the exact value no longer matters; stop growing it.
        if (value <= 65535)
            value = value * 10 + (c - u'0');
    }
    // The sign counts before the range check: "-5" becomes -5 and "-0" stays 0, and both are
    // refused below, while "+80" gives 80.
    if (negative)
        value = -value;
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

QString mcpExposure(const QString &host) {
    if (host == QStringLiteral("127.0.0.1"))
        return QStringLiteral("mac");
    if (host == QStringLiteral("0.0.0.0"))
        return QStringLiteral("network");
    return QStringLiteral("custom");
}

QStringList mcpConnectionURLs(const MCPSettings &settings, const MCPHTTPStatus &status) {
    // Reported URLs win over the setting; status.running plays no part in the choice.
    if (!status.urls.isEmpty())
        return status.urls;
    QString host = settings.http.host;
    // These two mean "listen on every interface" and are no address to connect to, so the loopback
    // address stands in.
    if (host == QStringLiteral("0.0.0.0") || host == QStringLiteral("::"))
        host = QStringLiteral("127.0.0.1");
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return {QStringLiteral("http://") + host + u':' + QString::number(settings.http.port) +
            QStringLiteral("/mcp")};
}

// Both on and both off give stdio, so the answer does not prove that stdio is enabled;
// connectionReadinessNote checks that.
MCPConnectionTransport initialConnectionTransport(const MCPSettings &settings) {
    return settings.httpEnabled && !settings.stdioEnabled ? MCPConnectionTransport::Http
                                                          : MCPConnectionTransport::Stdio;
}

// Returns the first unmet need only, agent access before the transport. HTTP is judged by the
// running server, stdio by its setting.
std::optional<QString> connectionReadinessNote(bool agentAccess, const MCPSettings &settings,
                                               const MCPHTTPStatus &status,
                                               MCPConnectionTransport transport) {
    if (!agentAccess)
        return QStringLiteral("Enable agent access in Agent connections before connecting.");
    if (transport == MCPConnectionTransport::Http && !status.running)
        return QStringLiteral(
            "Enable MCP HTTP and check its endpoint in Agent connections before connecting.");
    if (transport == MCPConnectionTransport::Stdio && !settings.stdioEnabled)
        return QStringLiteral("Enable MCP stdio in Agent connections before connecting.");
    return std::nullopt;
}

int projectColorIndex(const QString &projectID) {
    int accumulator = 0;
    // The cast keeps bytes above 127 positive where char is signed, so the index cannot turn
    // negative. Taking the remainder at each step keeps the sum small for an id of any length. For
    // "ab": 97 % 5 = 2, then (2 + 98) % 5 = 0.
    for (const char byte : projectID.toUtf8())
        accumulator = (accumulator + static_cast<unsigned char>(byte)) % 5;
    return accumulator;
}

// Keeps the rule connectionFormSavable tests: a selection that is not empty contains
// kReadCapability. It holds afterwards only if it held before, as removing another action does not
// add the read action.
void setCapability(CapabilitySelection &selection, const QString &id, bool checked) {
    if (checked) {
        selection.selected.insert(id);
        selection.selected.insert(kReadCapability);
    } else if (id == kReadCapability) {
        selection.selected.clear();
    } else {
        selection.selected.remove(id);
    }
}

QString allowedActionsText(qsizetype count) {
    if (count == 0)
        return QStringLiteral("No actions allowed");
    return countText(count, QStringLiteral("action allowed"), QStringLiteral("actions allowed"));
}

ProjectAccessSelection initialProjectAccess(const std::optional<Credential> &credential,
                                            const std::optional<QString> &selectedProjectID) {
    ProjectAccessSelection access;
    // An existing credential decides alone; the selected project is ignored.
    if (credential) {
        access.mode = credential->accessMode;
        access.projectIDs = QSet<QString>(credential->projectIds.begin(), credential->projectIds.end());
        return access;
    }
    access.mode = ProjectAccessMode::Selected;
    // With no project selected the set stays empty, and connectionFormSavable refuses the form
    // until a project is added or the mode changes.
    if (selectedProjectID)
        access.projectIDs.insert(*selectedProjectID);
    return access;
}

CapabilitySelection initialCapabilities(const std::optional<Credential> &credential,
                                        const QList<CapabilityDefinition> &definitions) {
    CapabilitySelection selection;
    if (credential) {
        selection.selected = QSet<QString>(credential->capabilities.begin(), credential->capabilities.end());
        return selection;
    }
    // The read action is not added here. The definitions have to enable it by default whenever
    // they enable another, or the starting selection cannot be saved.
    for (const CapabilityDefinition &definition : definitions) {
        if (definition.defaultEnabled)
            selection.selected.insert(definition.id);
    }
    return selection;
}

bool connectionFormSavable(const QString &name, const ProjectAccessSelection &access,
                           const CapabilitySelection &capabilities,
                           const std::optional<Credential> &credential, bool saving) {
    if (saving || name.trimmed().isEmpty())
        return false;
    if (access.mode == ProjectAccessMode::Selected && access.projectIDs.isEmpty())
        return false;
    // An empty selection passes: a connection with no allowed actions may be saved.
    if (!capabilities.selected.isEmpty() && !capabilities.selected.contains(kReadCapability))
        return false;
    return !(credential && credential->isRevoked());
}

namespace {

QJsonArray sortedCapabilities(const CapabilitySelection &capabilities) {
    // A QSet has no fixed order; sorting gives the same selection the same array each time.
    QStringList ids(capabilities.selected.begin(), capabilities.selected.end());
    ids.sort();
    return QJsonArray::fromStringList(ids);
}

} // namespace

QJsonObject credentialCreateParams(const QString &name, const ProjectAccessSelection &access,
                                   const CapabilitySelection &capabilities) {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("access"), access.payload()},
                       {QStringLiteral("capabilities"), sortedCapabilities(capabilities)}};
}

QJsonObject credentialConfigureParams(const Credential &credential, const ProjectAccessSelection &access,
                                      const CapabilitySelection &capabilities) {
    // The name is not sent, unlike on creation. The revision is that of the credential passed in,
    // so an old copy sends an old revision.
    return QJsonObject{{QStringLiteral("id"), credential.id},
                       {QStringLiteral("expectedRevision"), credential.revision},
                       {QStringLiteral("access"), access.payload()},
                       {QStringLiteral("capabilities"), sortedCapabilities(capabilities)}};
}

} // namespace kelm
