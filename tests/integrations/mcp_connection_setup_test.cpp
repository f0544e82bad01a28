/*
 * Pins the exact text a user pastes into an agent's setup, along with the small rules around it:
 * ports, exposure, endpoint URLs, transport choice, readiness notes, capabilities and form saving.
 * The setup tests share one sample builder and compare commands and JSON as literal text, so a
 * change of spacing, quoting or key order fails them. Two of them also hand the text to a real
 * /bin/sh, to see how a shell splits it. The rule tests pass hand-filled settings and status
 * values straight to free functions.
 */
#include "integrations/model/agent_connection_rules.h"
#include "integrations/model/mcp_connection_setup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace kelm;

namespace {

// Both paths hold a space, so the command has words that must be quoted, and the id mixes case and
// has a hyphen, which the HTTP token variable has to change. Leaving out the data directory gives
// nullopt, not an empty path.
MCPConnectionSetup setupFor(MCPConnectionTransport transport, std::optional<QString> dataDirectory = {}) {
    MCPConnectionSetup setup;
    setup.credentialID = QStringLiteral("a1B2-c3d4");
    setup.node = QStringLiteral("/opt/Corvanta Kelm.app/Contents/Helpers/node");
    setup.adapter = QStringLiteral("/opt/Corvanta Kelm.app/Contents/Resources/mcp.cjs");
    setup.dataDirectory = std::move(dataDirectory);
    setup.transport = transport;
    setup.httpURL = QStringLiteral("http://127.0.0.1:37375/mcp");
    return setup;
}

// What a POSIX shell makes of one quoted word.
QString shellEcho(const QString &quoted) {
    // The quoted text is joined raw onto the script, so the shell itself undoes the quoting. A
    // lost quote shows: an unquoted a b would come back as ab, because printf repeats %s for each
    // argument.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted});
    // EXPECT is needed here because the ASSERT macros return void and this function returns a
    // string.
    EXPECT_TRUE(shell.waitForFinished(10000));
    return QString::fromUtf8(shell.readAllStandardOutput());
}

} // namespace

TEST(MCPConnectionSetup, StdioTextsAreGolden) {
    const MCPConnectionSetup plain = setupFor(MCPConnectionTransport::Stdio);
    // Nothing can be escaped inside POSIX single quotes, so the quote in the token closes the
    // word, adds a double-quoted ' and opens it again. The server name is a plain word and stays
    // bare.
    EXPECT_EQ(plain.command(QStringLiteral("tok'en")),
              QStringLiteral("codex mcp add corvanta-kelm-a1B2-c3d4 --env 'KELM_TOKEN=tok'\"'\"'en' -- "
                             "'/opt/Corvanta Kelm.app/Contents/Helpers/node' "
                             "'/opt/Corvanta Kelm.app/Contents/Resources/mcp.cjs'"));
    // Here only JSON escaping applies: the double quote in the token becomes \" and no shell
    // quoting is added.
    EXPECT_EQ(plain.configuration(QStringLiteral("t\"k")), QStringLiteral(R"({
  "mcpServers" : {
    "corvanta-kelm-a1B2-c3d4" : {
      "args" : [
        "/opt/Corvanta Kelm.app/Contents/Resources/mcp.cjs"
      ],
      "command" : "/opt/Corvanta Kelm.app/Contents/Helpers/node",
      "env" : {
        "KELM_TOKEN" : "t\"k"
      }
    }
  }
})"));

    const MCPConnectionSetup development =
        setupFor(MCPConnectionTransport::Stdio, QStringLiteral("/data/dev"));
    // An empty token still gives its own KELM_TOKEN= word. The data directory adds a second --env
    // pair after the token's, ahead of the -- that ends the options.
    EXPECT_EQ(development.command(QString()),
              QStringLiteral("codex mcp add corvanta-kelm-a1B2-c3d4 --env 'KELM_TOKEN=' --env "
                             "'KELM_DATA_DIR=/data/dev' -- '/opt/Corvanta Kelm.app/Contents/Helpers/node' "
                             "'/opt/Corvanta Kelm.app/Contents/Resources/mcp.cjs'"));
    const QString json = development.configuration(QStringLiteral("tok"));
    // In the JSON the order is the reverse of the command's, because QJsonObject keeps its keys
    // sorted and KELM_D comes before KELM_T.
    EXPECT_LT(json.indexOf(QStringLiteral("\"KELM_DATA_DIR\" : \"/data/dev\",")),
              json.indexOf(QStringLiteral("\"KELM_TOKEN\" : \"tok\"")));
    // Indented QJsonDocument output ends with a newline, so the text must have it removed. JSON
    // also allows / to be written as \/, and paths must not come out that way.
    EXPECT_FALSE(json.endsWith(u'\n'));
    EXPECT_FALSE(json.contains(QStringLiteral("\\/")));
}

TEST(MCPConnectionSetup, HttpTextsAreGolden) {
    const MCPConnectionSetup http = setupFor(MCPConnectionTransport::Http, QStringLiteral("/data/dev"));
    // A hyphen cannot stand in a shell variable name, so the id is upper-cased and its hyphen
    // becomes an underscore: a1B2-c3d4 gives A1B2_C3D4.
    EXPECT_EQ(http.httpTokenVariable(), QStringLiteral("KELM_TOKEN_A1B2_C3D4"));
    // The token appears only in the export line; the codex line passes the variable's name. The
    // two lines must agree on that name.
    EXPECT_EQ(http.command(QStringLiteral("secret")),
              QStringLiteral("export KELM_TOKEN_A1B2_C3D4='secret'\n"
                             "codex mcp add corvanta-kelm-a1B2-c3d4 --url 'http://127.0.0.1:37375/mcp' "
                             "--bearer-token-env-var KELM_TOKEN_A1B2_C3D4"));
    // The exact bytes: no environment, runtime or adapter even in a development workspace.
    EXPECT_EQ(http.configuration(QStringLiteral("secret")).toUtf8(),
              QByteArray("{\n"
                         "  \"mcpServers\" : {\n"
                         "    \"corvanta-kelm-a1B2-c3d4\" : {\n"
                         "      \"headers\" : {\n"
                         "        \"Authorization\" : \"Bearer secret\"\n"
                         "      },\n"
                         "      \"url\" : \"http://127.0.0.1:37375/mcp\"\n"
                         "    }\n"
                         "  }\n"
                         "}"));
}

TEST(MCPConnectionSetup, QuotedWordsComeBackWhole) {
    // Each word holds something a shell would otherwise act on or lose: a quote, an expansion,
    // backticks, quotes alone, a real newline, nothing at all. The \\n is a backslash and an n,
    // which %s prints unchanged. A null QString equals the empty output.
    for (const QString &text : {QStringLiteral("it's"), QStringLiteral("a b $HOME \\n `x`"),
                                QStringLiteral("''"), QStringLiteral("line\nbreak"), QString()}) {
        EXPECT_EQ(shellEcho(shellQuoted(text)), text);
    }
    // An id from the core that is not a plain word is quoted in the command and cannot end it early.
    MCPConnectionSetup odd = setupFor(MCPConnectionTransport::Http);
    odd.credentialID = QStringLiteral("x; rm -rf ~");
    EXPECT_TRUE(odd.command(QStringLiteral("t"))
                    .contains(QStringLiteral("codex mcp add 'corvanta-kelm-x; rm -rf ~' --url")));
    // The name itself stays raw; the quotes belong to the command alone.
    EXPECT_EQ(odd.serverName(), QStringLiteral("corvanta-kelm-x; rm -rf ~"));
}

TEST(MCPConnectionSetup, PastedHttpCommandRunsOnlyWhatItSays) {
    // Each id's command pasted into a shell in an empty folder, with codex printing its words. A name
    // the shell cannot take stops it at the export: nothing registers, and nothing else runs.
    const struct {
        const char *id;
        bool registers;
    } cases[] = {
        {"a1B2-c3d4", true},    {"x>y", false}, {"x;touch z", false},
        {"a$(touch q)", false}, {"x y", false}, {"\u00e9t\u00e9", false},
    };
    for (const auto &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        SCOPED_TRACE(id.toStdString());
        // A new folder for each case makes a stray file visible. Were the shell to act on them,
        // ids such as x>y or a$(touch q) would leave one here.
        QTemporaryDir folder;
        MCPConnectionSetup setup = setupFor(MCPConnectionTransport::Http);
        setup.credentialID = id;
        QProcess shell;
        shell.setWorkingDirectory(folder.path());
        // The function is defined in the same script, so it is found before any installed codex.
        // It prints one argument per line, which shows where the shell split the words.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("codex() { printf '%s\\n' \"$@\"; }\n") +
                                               setup.command(QStringLiteral("secret"))});
        ASSERT_TRUE(shell.waitForFinished(10000));
        // Skipping empty parts drops the piece after the last newline, and turns no output into an
        // empty list, which is what a refused id expects.
        const QStringList words =
            QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList expected = c.registers ? QStringList{"mcp",
                                                               "add",
                                                               setup.serverName(),
                                                               "--url",
                                                               setup.httpURL,
                                                               "--bearer-token-env-var",
                                                               setup.httpTokenVariable()}
                                                 : QStringList();
        EXPECT_EQ(words, expected);
        // Empty output alone could also come from a command that succeeded silently, so a refused
        // id must end with a nonzero exit code too.
        EXPECT_EQ(shell.exitCode() == 0, c.registers);
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "the command wrote a file";
    }
}

// A port is ASCII digits with an optional leading plus, from 1 to 65535. Leading zeros are
// decimal, so 080 is 80. Spaces are not trimmed, digits of other scripts are refused, and a number
// too long for the integer type gives nullopt instead of wrapping round.
TEST(AgentConnectionRules, PortTable) {
    const struct {
        const char *text;
        std::optional<qint64> port;
    } cases[] = {
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"80a", std::nullopt},
        {"", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"+", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"+80", 80},
        {"080", 80},
        {"1", 1},
        {"65535", 65535},
        {"\u0661\u0662", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseMcpPort(QString::fromUtf8(c.text)), c.port) << c.text;
}

TEST(AgentConnectionRules, ExposureAndURLs) {
    EXPECT_EQ(mcpExposure(QStringLiteral("127.0.0.1")), QStringLiteral("mac"));
    EXPECT_EQ(mcpExposure(QStringLiteral("0.0.0.0")), QStringLiteral("network"));
    EXPECT_EQ(mcpExposure(QStringLiteral("127.0.0.1 ")), QStringLiteral("custom"));
    EXPECT_EQ(mcpExposure(QString()), QStringLiteral("custom"));

    const struct {
        const char *host;
        const char *url;
    } cases[] = {
        {"0.0.0.0", "http://127.0.0.1:37375/mcp"},
        {"::", "http://127.0.0.1:37375/mcp"},
        {"::1", "http://[::1]:37375/mcp"},
        {"192.168.1.9", "http://192.168.1.9:37375/mcp"},
    };
    for (const auto &c : cases) {
        MCPSettings settings;
        settings.http = {QString::fromLatin1(c.host), 37375};
        EXPECT_EQ(mcpConnectionURLs(settings, {}), QStringList{QString::fromLatin1(c.url)}) << c.host;
    }
    // Once the server runs, the URLs it reports replace those derived from the settings, in the
    // order reported: b stays before a.
    MCPHTTPStatus running;
    running.running = true;
    running.urls = {QStringLiteral("http://b/mcp"), QStringLiteral("http://a/mcp")};
    EXPECT_EQ(mcpConnectionURLs(MCPSettings{}, running), running.urls);
}

TEST(AgentConnectionRules, TransportAndReadinessOrder) {
    MCPSettings settings;
    // Covers all four switch settings. HTTP is the first choice only when it is on and stdio is
    // off; both on or both off gives stdio.
    for (const bool stdio : {false, true}) {
        for (const bool http : {false, true}) {
            settings.stdioEnabled = stdio;
            settings.httpEnabled = http;
            EXPECT_EQ(initialConnectionTransport(settings),
                      http && !stdio ? MCPConnectionTransport::Http : MCPConnectionTransport::Stdio);
        }
    }
    MCPHTTPStatus stopped;
    MCPHTTPStatus running;
    running.running = true;
    settings.stdioEnabled = false;
    settings.httpEnabled = true; // the switch alone does not count: the server must run
    // Agent access is checked first: with it off, its note is given even though the HTTP server is
    // running.
    EXPECT_EQ(connectionReadinessNote(false, settings, running, MCPConnectionTransport::Http),
              QStringLiteral("Enable agent access in Agent connections before connecting."));
    EXPECT_EQ(
        connectionReadinessNote(true, settings, stopped, MCPConnectionTransport::Http),
        QStringLiteral("Enable MCP HTTP and check its endpoint in Agent connections before connecting."));
    EXPECT_EQ(connectionReadinessNote(true, settings, running, MCPConnectionTransport::Http), std::nullopt);
    // Each transport is judged by its own state, so a running HTTP server does not make stdio
    // ready.
    EXPECT_EQ(connectionReadinessNote(true, settings, running, MCPConnectionTransport::Stdio),
              QStringLiteral("Enable MCP stdio in Agent connections before connecting."));
    settings.stdioEnabled = true;
    // Stdio needs only its switch; the stopped HTTP server does not matter.
    EXPECT_EQ(connectionReadinessNote(true, settings, stopped, MCPConnectionTransport::Stdio), std::nullopt);
}

TEST(AgentConnectionRules, ColoursCapabilitiesAndSaving) {
    // Fixed results keep a project's colour from changing between builds; an empty id gets index
    // 0.
    EXPECT_EQ(projectColorIndex(QString()), 0);
    EXPECT_EQ(projectColorIndex(QStringLiteral("a")), 2);
    EXPECT_EQ(projectColorIndex(QStringLiteral("abc")), 4);

    CapabilitySelection selection;
    // Other capabilities depend on reading. Turning one on leaves read selected, turning it off
    // keeps read, and turning read off clears everything, even a name the code does not list.
    setCapability(selection, QStringLiteral("entries.write"), true);
    EXPECT_EQ(selection.selected, (QSet<QString>{QStringLiteral("entries.write"), kReadCapability}));
    setCapability(selection, QStringLiteral("entries.write"), false);
    EXPECT_EQ(selection.selected, QSet<QString>{kReadCapability});
    selection.selected.insert(QStringLiteral("unlisted"));
    setCapability(selection, kReadCapability, false);
    EXPECT_TRUE(selection.selected.isEmpty());

    EXPECT_EQ(allowedActionsText(0), QStringLiteral("No actions allowed"));
    EXPECT_EQ(allowedActionsText(3), QStringLiteral("3 actions allowed"));

    // With no project to start from, the mode is Selected with nothing chosen, which cannot be
    // saved. Starting from p1 makes the same form savable.
    ProjectAccessSelection none = initialProjectAccess(std::nullopt, std::nullopt);
    EXPECT_EQ(none.mode, ProjectAccessMode::Selected);
    EXPECT_FALSE(connectionFormSavable(QStringLiteral("Agent"), none, {}, std::nullopt, false));
    const ProjectAccessSelection one = initialProjectAccess(std::nullopt, QStringLiteral("p1"));
    EXPECT_TRUE(connectionFormSavable(QStringLiteral("Agent"), one, {}, std::nullopt, false));
    EXPECT_FALSE(connectionFormSavable(QStringLiteral("  "), one, {}, std::nullopt, false));
    // A selection without the read capability is refused, while the default selection passes
    // above.
    EXPECT_FALSE(connectionFormSavable(QStringLiteral("Agent"), one,
                                       CapabilitySelection{{QStringLiteral("work.update")}}, std::nullopt,
                                       false));
    Credential revoked;
    revoked.revokedAt = QStringLiteral("2026-01-01T00:00:00Z");
    EXPECT_FALSE(connectionFormSavable(QStringLiteral("Agent"), one, {}, revoked, false));

    const QJsonObject params =
        credentialCreateParams(QStringLiteral(" Agent "), one,
                               CapabilitySelection{{QStringLiteral("work.update"),
                                                    QStringLiteral("entries.write"), kReadCapability}});
    EXPECT_EQ(params.value(QStringLiteral("name")).toString(), QStringLiteral(" Agent "));
    // QSet has no defined iteration order, so the request lists capabilities in a fixed one. The
    // name is sent with its spaces untouched.
    EXPECT_EQ(params.value(QStringLiteral("capabilities")).toArray(),
              (QJsonArray{QStringLiteral("entries.write"), kReadCapability, QStringLiteral("work.update")}));
}
