// The two texts that let an outside coding agent use an agent connection: a Codex registration command
// and an MCP client configuration, for the adapter script over stdio or for the core's HTTP tool server.
// A plain value with no input or output of its own, built afresh for each copy.
#pragma once

#include <QString>

#include <optional>

namespace kelm {

enum class MCPConnectionTransport { Stdio, Http };

struct MCPConnectionSetup {
    QString credentialID;
    QString node;    // the bundle's script runtime
    QString adapter; // the bundle's tool-server adapter script
    std::optional<QString> dataDirectory;
    std::optional<QString> socketDirectory; // where the core was told to make its socket
    MCPConnectionTransport transport = MCPConnectionTransport::Stdio;
    QString httpURL;

    // "corvanta-kelm-" and the id as stored.
    QString serverName() const;
    // The server name as a shell word: bare when it is only letters, digits, "_" and "-", else quoted,
    // so an id from the core can never end the command early.
    QString commandServerName() const;
    // "KELM_TOKEN_" and the id with "-" made "_", then upper-cased.
    QString httpTokenVariable() const;
    // The token variable as a shell word: bare when it is a plain variable name, else quoted, so an
    // odd id cannot add a word, a redirection or a command to the pasted text.
    QString commandTokenVariable() const;

    // One line for stdio; for HTTP an export line and the command, joined by a line feed. Never fails.
    QString command(const QString &token) const;
    // Pretty JSON with sorted keys, "/" unescaped and no final line feed.
    QString configuration(const QString &token) const;
};

// `text` in single quotes for a POSIX shell, each single quote written as '"'"'.
QString shellQuoted(const QString &text);

} // namespace kelm
