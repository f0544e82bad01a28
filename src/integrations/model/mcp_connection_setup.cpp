/*
 * Builds the texts that connect an agent to the server: a shell command and a JSON configuration,
 * each for HTTP or stdio. Both take their names from credentialID and contain the token in plain
 * text, so they need the same care as the token. command() quotes its values with shellQuoted(),
 * while configuration() builds a PrintedJson tree that appendJson() escapes as it prints. Fields
 * therefore have to hold raw text; a value quoted beforehand would be quoted twice.
 */
#include "integrations/model/mcp_connection_setup.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <variant>
#include <vector>

namespace kelm {

namespace {

// A JSON value of only the kinds these texts need: strings, arrays of values and objects whose members
// come out in ascending key order. The printer is ours because the texts must match byte for byte what
// agents are documented to expect: two-space indent, " : " between key and value, "/" left as it is.
struct PrintedJson {
    using Object = std::map<QString, PrintedJson>;
    using Array = std::vector<PrintedJson>;
    // appendJson tests for the first two kinds and takes the rest as an Object, so a further kind
    // needs a branch there or std::get throws.
    std::variant<QString, Array, Object> value;
};

void appendJsonString(QString &out, const QString &text) {
    out.append(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out.append(QStringLiteral("\\\""));
            break;
        case u'\\':
            out.append(QStringLiteral("\\\\"));
            break;
        case u'\n':
            out.append(QStringLiteral("\\n"));
            break;
        case u'\r':
            out.append(QStringLiteral("\\r"));
            break;
        case u'\t':
            out.append(QStringLiteral("\\t"));
            break;
        case u'\b':
            out.append(QStringLiteral("\\b"));
            break;
        case u'\f':
            out.append(QStringLiteral("\\f"));
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

// depth is the level of the line the value starts on. The opening bracket gets no indent because
// it may follow a key; at depth 1 the members get four spaces and the closing bracket two.
void appendJson(QString &out, const PrintedJson &json, int depth) {
    const QString inner(2 * (depth + 1), u' ');
    const QString closing(2 * depth, u' ');
    if (const auto *text = std::get_if<QString>(&json.value)) {
        appendJsonString(out, *text);
    } else if (const auto *array = std::get_if<PrintedJson::Array>(&json.value)) {
        // An empty array has a blank line between its brackets, which the general path below would
        // not print.
        if (array->empty()) {
            out.append(QStringLiteral("[\n\n") + closing + u']');
            return;
        }
        out.append(QStringLiteral("[\n"));
        for (size_t i = 0; i < array->size(); ++i) {
            out.append(inner);
            appendJson(out, (*array)[i], depth + 1);
            out.append(i + 1 < array->size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        }
        out.append(closing + u']');
    } else {
        const auto &object = std::get<PrintedJson::Object>(json.value);
        if (object.empty()) {
            out.append(QStringLiteral("{\n\n") + closing + u'}');
            return;
        }
        out.append(QStringLiteral("{\n"));
        // Counted by hand, as map iteration gives no position; the count shows which member is
        // last and takes no comma.
        size_t index = 0;
        for (const auto &[key, value] : object) {
            out.append(inner);
            appendJsonString(out, key);
            out.append(QStringLiteral(" : "));
            appendJson(out, value, depth + 1);
            out.append(++index < object.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        }
        out.append(closing + u'}');
    }
}

} // namespace

QString shellQuoted(const QString &text) {
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each one closes the text, adds a quote in
    // double quotes and opens it again: it's becomes 'it'"'"'s'.
    quoted.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + quoted + u'\'';
}

QString MCPConnectionSetup::serverName() const {
    return QStringLiteral("corvanta-kelm-") + credentialID;
}

QString MCPConnectionSetup::httpTokenVariable() const {
    QString id = credentialID;
    // A shell variable name cannot contain "-": the id "ab-12" gives KELM_TOKEN_AB_12.
    id.replace(u'-', u'_');
    return QStringLiteral("KELM_TOKEN_") + id.toUpper();
}

QString MCPConnectionSetup::commandServerName() const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Quotes are for the shell alone; configuration() uses serverName() directly, where they would
    // become part of the key.
    const QString name = serverName();
    return plain.match(name).hasMatch() ? name : shellQuoted(name);
}

QString MCPConnectionSetup::commandTokenVariable() const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString variable = httpTokenVariable();
    return plain.match(variable).hasMatch() ? variable : shellQuoted(variable);
}

QString MCPConnectionSetup::command(const QString &token) const {
    if (transport == MCPConnectionTransport::Http) {
        const QString variable = httpTokenVariable();
        // An unchanged name means commandTokenVariable() found no need for quotes.
        const bool plain = commandTokenVariable() == variable;
        // A name the shell cannot take is quoted with its value: export then refuses it, and runs nothing.
        const QString assignment =
            plain ? variable + u'=' + shellQuoted(token) : shellQuoted(variable + u'=' + token);
        // The codex line names the variable and not the token, so it depends on the export line
        // having run in the same shell.
        return QStringLiteral("export ") + assignment + u'\n' + QStringLiteral("codex mcp add ") +
               commandServerName() + QStringLiteral(" --url ") + shellQuoted(httpURL) +
               QStringLiteral(" --bearer-token-env-var ") + commandTokenVariable();
    }
    // Each value is quoted as one word before the join, so a path with a space stays a single
    // argument.
    QStringList words{QStringLiteral("codex"), QStringLiteral("mcp"),
                      QStringLiteral("add"),   commandServerName(),
                      QStringLiteral("--env"), shellQuoted(QStringLiteral("KELM_TOKEN=") + token)};
    // Without a directory no --env is written for it, and the same goes for the socket directory.
    if (dataDirectory) {
        words << QStringLiteral("--env") << shellQuoted(QStringLiteral("KELM_DATA_DIR=") + *dataDirectory);
    }
    if (socketDirectory) {
        words << QStringLiteral("--env")
              << shellQuoted(QStringLiteral("KELM_SOCKET_DIR=") + *socketDirectory);
    }
    // "--" ends the options; what follows is the command that starts the server.
    words << QStringLiteral("--") << shellQuoted(node) << shellQuoted(adapter);
    return words.join(u' ');
}

QString MCPConnectionSetup::configuration(const QString &token) const {
    PrintedJson::Object server;
    if (transport == MCPConnectionTransport::Http) {
        server[QStringLiteral("url")] = {httpURL};
        // The token goes straight into the header here, whereas command() passes it through an
        // environment variable.
        server[QStringLiteral("headers")] = {
            PrintedJson::Object{{QStringLiteral("Authorization"), {QStringLiteral("Bearer ") + token}}}};
    } else {
        PrintedJson::Object environment{{QStringLiteral("KELM_TOKEN"), {token}}};
        if (dataDirectory)
            environment[QStringLiteral("KELM_DATA_DIR")] = {*dataDirectory};
        if (socketDirectory)
            environment[QStringLiteral("KELM_SOCKET_DIR")] = {*socketDirectory};
        server[QStringLiteral("command")] = {node};
        // An array even for its single argument, the adapter's path; node stands alone as the
        // command.
        server[QStringLiteral("args")] = {PrintedJson::Array{{adapter}}};
        server[QStringLiteral("env")] = {std::move(environment)};
    }
    // One server under its own name. Members print in key order whatever the order of assignment,
    // so a stdio server shows args, command, env.
    const PrintedJson root{PrintedJson::Object{
        {QStringLiteral("mcpServers"), {PrintedJson::Object{{serverName(), {std::move(server)}}}}}}};
    QString out;
    appendJson(out, root, 0);
    return out;
}

} // namespace kelm
