// A stdio configuration copied for an agent starts the tool server it names, which answers for the
// running core.
#include "integrations/model/mcp_connection_setup.h"

#include "real_core_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace kelm {
namespace {

using namespace test;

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

    QProcess agent;
    QProcessEnvironment environment;
    const QJsonObject variables = server.value("env").toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value().toString());
    agent.setProcessEnvironment(environment);
    QStringList arguments;
    for (const QJsonValue &argument : server.value("args").toArray())
        arguments.append(argument.toString());
    agent.start(server.value("command").toString(), arguments);
    ASSERT_TRUE(agent.waitForStarted(10000)) << agent.errorString().toStdString();
    agent.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                "\n");
    agent.closeWriteChannel();
    const bool finished = agent.waitForFinished(20000);
    if (!finished)
        agent.kill();
    ASSERT_TRUE(finished) << "the adapter did not end with its input";
    const QJsonObject reply = QJsonDocument::fromJson(agent.readAllStandardOutput().trimmed()).object();
    EXPECT_EQ(reply.value("id").toInt(), 1);
    QStringList tools;
    for (const QJsonValue &tool : reply.value("result").toObject().value("tools").toArray())
        tools.append(tool.toObject().value("name").toString());
    EXPECT_EQ(tools, (QStringList{"list_projects", "list_collections", "list_entries", "read_entry"}))
        << QString::fromUtf8(QJsonDocument(reply).toJson()).toStdString();
    real.client->stop();
}

} // namespace
} // namespace kelm
