// A stdio configuration copied for an agent starts the tool server it names, which answers for the
// running core.
#include "integrations/connection_editor_sheet.h"
#include "integrations/model/mcp_connection_setup.h"

#include "real_core_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <string>
#include <utility>
#include <vector>

namespace kelm {
namespace {

using namespace test;

const std::string kAgentTools = "list_projects list_collections list_entries read_entry";

// The names of the tools `command` lists when started with `arguments` in exactly `environment`, asked as
// an agent asks, one space between each.
std::string listedTools(const QString &command, const QStringList &arguments,
                        const QProcessEnvironment &environment) {
    QProcess agent;
    agent.setProcessEnvironment(environment);
    agent.start(command, arguments);
    if (!agent.waitForStarted(10000)) {
        ADD_FAILURE() << "the adapter did not start: " << agent.errorString().toStdString();
        return {};
    }
    agent.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                "\n");
    agent.closeWriteChannel();
    const bool finished = agent.waitForFinished(20000);
    if (!finished) {
        agent.kill();
        agent.waitForFinished();
        ADD_FAILURE() << "the adapter did not end with its input";
        return {};
    }
    const QByteArray answer = agent.readAllStandardOutput().trimmed();
    const QJsonObject reply = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(reply.value("id").toInt(), 1) << answer.toStdString();
    QStringList tools;
    for (const QJsonValue &tool : reply.value("result").toObject().value("tools").toArray())
        tools.append(tool.toObject().value("name").toString());
    if (tools.isEmpty())
        ADD_FAILURE() << "no tools listed: " << answer.toStdString();
    return tools.join(u' ').toStdString();
}

// The variables the official MCP SDK passes on to a server it starts (its default environment), from
// this process's.
QProcessEnvironment sdkDefaultEnvironment() {
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const char *name : {"HOME", "LOGNAME", "PATH", "SHELL", "TERM", "USER"}) {
        if (system.contains(QLatin1String(name)))
            environment.insert(QLatin1String(name), system.value(QLatin1String(name)));
    }
    return environment;
}

// This process's variables set for the length of a test, as the application would have been started with
// them; what was there is put back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char *name, const QString &value) {
        remember(name);
        qputenv(name, value.toUtf8());
    }
    void unset(const char *name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char *name) {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                   : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST(MCPStdioConfiguration, TheCopiedCommandStartsAndListsTheTools) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    const QJsonObject created =
        QJsonDocument::fromJson(
            await(real.client->call(QStringLiteral("credential.create"),
                                    QJsonObject{{"name", "Agent"},
                                                {"access", QJsonObject{{"mode", "all"}}},
                                                {"capabilities", QJsonArray{"project.read"}}})))
            .object();
    ASSERT_TRUE(created.value("token").isString());

    // The adapter sits beside the core's lib/ here as it does in the bundle's Resources.
    MCPConnectionSetup setup;
    setup.credentialID = created.value("id").toString();
    setup.node = node;
    setup.adapter = localCorePath(QStringLiteral("mcp.cjs"));
    setup.dataDirectory = real.data.path();
    setup.transport = MCPConnectionTransport::Stdio;
    const QJsonObject servers =
        QJsonDocument::fromJson(setup.configuration(created.value("token").toString()).toUtf8())
            .object()
            .value("mcpServers")
            .toObject();
    const QJsonObject server = servers.value(setup.serverName()).toObject();
    ASSERT_FALSE(server.isEmpty());

    QProcessEnvironment environment;
    const QJsonObject variables = server.value("env").toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value().toString());
    QStringList arguments;
    for (const QJsonValue &argument : server.value("args").toArray())
        arguments.append(argument.toString());
    EXPECT_EQ(listedTools(server.value("command").toString(), arguments, environment), kAgentTools);
    real.client->stop();
}

// A user whose data follows an XDG_DATA_HOME of their own starts the application, creates a connection and
// copies its stdio configuration; the agent's client starts the adapter it names with the SDK's default
// environment and the configuration's variables alone, and reaches that application's core. Also from a
// data home too deep for the socket to sit in the data folder.
TEST(MCPStdioConfiguration, TheCopiedJSONReachesTheCoreUnderAnyDataHome) {
    KELM_NODE_OR_SKIP(node);
    for (const int depth : {0, 110}) {
        SCOPED_TRACE(depth);
        QTemporaryDir home;
        QTemporaryDir base;
        QTemporaryDir config;
        const QString dataHome = depth == 0 ? base.path() : base.filePath(QString(depth, u'd'));
        ScopedEnvironment started;
        started.set("HOME", home.path());
        started.set("XDG_DATA_HOME", dataHome);
        started.unset("KELM_DATA_DIR");
        started.unset("KELM_DEV_ROOT");

        const auto client = std::make_shared<CoreClient>(node, localCorePath("core.cjs"));
        ASSERT_EQ(client->dataDirectory(), std::nullopt) << "the core is to pick its own folder";
        Defaults defaults(config.filePath(QStringLiteral("defaults.json")));
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        AppModel app(client, nullptr, settings);
        await(app.start());
        ASSERT_EQ(app.errorMessage(), std::nullopt);

        ConnectionEditorSheet editor(app, std::nullopt, std::nullopt, app.snapshot().capabilityDefinitions);
        editor.setName(QStringLiteral("Agent"));
        editor.setAccess(ProjectAccessSelection{ProjectAccessMode::All, {}});
        editor.setCapabilities(CapabilitySelection{{QStringLiteral("project.read")}});
        editor.save();
        ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(editor.created()) << editor.error().value_or(QString()).toStdString();
        editor.setTransport(MCPConnectionTransport::Stdio);
        editor.copyConfiguration();
        const QJsonObject server =
            QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8())
                .object()
                .value("mcpServers")
                .toObject()
                .value(QStringLiteral("corvanta-kelm-") + editor.created()->credential.id)
                .toObject();
        const QJsonObject variables = server.value("env").toObject();
        EXPECT_EQ(variables.value("KELM_DATA_DIR").toString().toStdString(),
                  (dataHome + QStringLiteral("/corvanta-kelm")).toStdString());
        EXPECT_TRUE(
            server.value("args").toArray().first().toString().endsWith(QStringLiteral("/Resources/mcp.cjs")));

        QProcessEnvironment environment = sdkDefaultEnvironment();
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value().toString());
        // This build's runtime and adapter stand for the bundle's Helpers/node and Resources/mcp.cjs.
        EXPECT_EQ(listedTools(node, {localCorePath(QStringLiteral("mcp.cjs"))}, environment), kAgentTools);
        editor.close();
        client->stop();
    }
}

} // namespace
} // namespace kelm
