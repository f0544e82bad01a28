// Integrations and agent connections end to end, against the stand-in core, the Access stand-in and the
// keyring `npm test` unlocks: pairing, a check, an edit with a new token and a removal leave the keyring
// holding exactly the listed connection's token and write no token to the data folder or the defaults;
// an agent connection's token reaches the tool server until it is revoked.
#include "core/core_client.h"
#include "core/keychain_token_store.h"
#include "integrations/connection_editor_sheet.h"
#include "integrations/connections_sheet.h"
#include "integrations/integration_editor.h"
#include "integrations/integrations_sheet.h"
#include "integrations/mcp_access_settings.h"
#include "integrations/model/access_pairing_model.h"
#include "integrations/model/integration_credential_journal.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "team/model/team_model.h"

#include "real_core_fixture.h"
#include "test_support.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

bool accessFlowKeyringRunning() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// The Access stand-in's runs, sharing one profile folder with the runs the core starts for its checks,
// and all stopped when the test ends, however it ends.
class AccessRuns {
public:
    explicit AccessRuns(const QString &home)
        : m_profiles(home + QStringLiteral("/.local/share/corvanta-access-standin")) {}
    AccessRuns(const AccessRuns &) = delete;
    AccessRuns &operator=(const AccessRuns &) = delete;
    ~AccessRuns() {
        for (const std::unique_ptr<QProcess> &run : m_runs) {
            if (run->state() != QProcess::NotRunning) {
                run->kill();
                run->waitForFinished(5000);
            }
        }
    }

    QProcess &start(const QString &program, const QStringList &arguments) {
        auto run = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANTA_ACCESS_HOME"), m_profiles);
        run->setProcessEnvironment(environment);
        run->start(program, arguments);
        m_runs.push_back(std::move(run));
        return *m_runs.back();
    }

    // What a finished run printed; empty when it failed or ran too long.
    static QString output(QProcess &run) {
        if (run.state() != QProcess::NotRunning && !run.waitForFinished(30000))
            return {};
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return {};
        return QString::fromUtf8(run.readAllStandardOutput());
    }

private:
    QString m_profiles;
    std::vector<std::unique_ptr<QProcess>> m_runs;
};

QCoro::Task<void> openAccess(AccessRuns *runs, QProcess **opened, QString url, QString program) {
    *opened = &runs->start(program, {url, QStringLiteral("--delay"), QStringLiteral("50")});
    co_return;
}

// Whether any file under `folder` holds `secret`.
bool folderHolds(const QString &folder, const QString &secret) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            return true;
    }
    return false;
}

// The HTTP status of a "tools/list" posted to `url` with `authorization`, and the reply's body.
int postToolList(QNetworkAccessManager &network, const QString &url, const QString &authorization,
                 QByteArray *body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", authorization.toUtf8());
    QNetworkReply *reply =
        network.post(request, QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})"));
    const bool finished = spinUntil([reply] { return reply->isFinished(); }, std::chrono::seconds(20));
    if (!finished)
        reply->abort();
    *body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

qint64 accessFlowFreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

const IntegrationConnection *onlyConnection(const IntegrationsSheet &sheet) {
    return sheet.connections().size() == 1 ? &sheet.connections().first() : nullptr;
}

} // namespace

TEST(IntegrationAccessFlow, PairTestEditRemoveAndAnAgentTokenUntilRevoked) {
    ASSERT_TRUE(accessFlowKeyringRunning())
        << "needs an unlocked keyring on the session bus (npm test starts one)";
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "the stand-in core needs node";

    // The core, and the Access runs it starts for its checks, find Access's profiles under a home of
    // their own.
    QTemporaryDir home;
    QTemporaryDir data;
    QTemporaryDir config;
    AccessRuns access(home.path());
    CoreClientOptions options;
    Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    environment.insert(QStringLiteral("HOME"), home.path());
    // The core takes the app's data home, where its Access runs look for the profiles.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    options.environment = environment;
    const auto client =
        std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path(), std::move(options));
    Defaults defaults(config.filePath(QStringLiteral("defaults.json")));
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("normal");
    AppModel app(client, nullptr, settings);
    await(app.start());
    ASSERT_EQ(app.errorMessage(), std::nullopt);
    IntegrationCredentialJournal journal(defaults, QStringLiteral("default"));
    KeychainTokenStore keyring;
    const QString accessProgram = localCorePath("access/access.cjs");

    // Pairing: Access shows the verification the application shows, approves, and the saved connection
    // passes its first check with the token the keyring now holds.
    QProcess *opened = nullptr;
    AccessPairingModel pairing(
        [&access, &opened](QString url, QString program) {
            return openAccess(&access, &opened, std::move(url), std::move(program));
        },
        &journal);
    pairing.setPollInterval(std::chrono::milliseconds(20));
    bool savedCalled = false;
    pairing.start(*client, accessProgram, QStringLiteral("Access"), [&savedCalled] { savedCalled = true; });
    ASSERT_TRUE(spinUntil([&] { return !pairing.busy(); }, std::chrono::seconds(60)));
    EXPECT_EQ(pairing.phase(), QStringLiteral("ready")) << pairing.error().value_or(QString()).toStdString();
    EXPECT_TRUE(savedCalled);
    ASSERT_NE(opened, nullptr);
    const QString printed = AccessRuns::output(*opened);
    EXPECT_TRUE(printed.contains(QStringLiteral("Verification: ") + pairing.verification() + "\n"))
        << printed.toStdString();
    const QRegularExpressionMatch approved =
        QRegularExpression(QStringLiteral("Approved: profile (\\S+)")).match(printed);
    ASSERT_TRUE(approved.hasMatch()) << printed.toStdString();
    EXPECT_EQ(pairing.profileId(), approved.captured(1));

    IntegrationsSheet sheet(app, app.team(), std::nullopt, nullptr, &journal);
    ASSERT_TRUE(spinUntil([&] { return onlyConnection(sheet) != nullptr; }, std::chrono::seconds(20)))
        << sheet.error().value_or(QString()).toStdString();
    const IntegrationConnection paired = *onlyConnection(sheet);
    EXPECT_EQ(paired.name, QStringLiteral("Access"));
    EXPECT_EQ(paired.transport, QStringLiteral("stdio"));
    EXPECT_EQ(paired.appPath, accessProgram);
    EXPECT_EQ(paired.profileId, approved.captured(1));
    const std::optional<QString> pairedToken = await(keyring.read(paired.credentialRef));
    ASSERT_TRUE(pairedToken);
    EXPECT_TRUE(pairedToken->startsWith(QStringLiteral("cax_")));

    // Test from the list: the core fetches the token for this check and Access lists its tools.
    sheet.test(paired);
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet.error(), std::nullopt) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(sheet.notice(), QStringLiteral("Connected to Access. 3 tools discovered."));

    // Editing with a new token from Access: the new token gets a new item and the old item is gone.
    const QString newToken =
        AccessRuns::output(access.start(accessProgram, {QStringLiteral("--new-token"),
                                                        QStringLiteral("--profile"), approved.captured(1)}))
            .trimmed();
    ASSERT_TRUE(newToken.startsWith(QStringLiteral("cax_")));
    sheet.openEditor(paired);
    const QPointer<IntegrationEditor> editor = sheet.findChild<IntegrationEditor *>();
    ASSERT_TRUE(editor);
    auto *tokenField = editor->findChild<QLineEdit *>(QStringLiteral("integrationToken"));
    ASSERT_NE(tokenField, nullptr);
    tokenField->setText(QStringLiteral("  ") + newToken + QStringLiteral("  "));
    editor->save();
    ASSERT_TRUE(spinUntil(
        [&] {
            const IntegrationConnection *listed = onlyConnection(sheet);
            return !editor && listed && listed->credentialRef != paired.credentialRef;
        },
        std::chrono::seconds(30)));
    const IntegrationConnection edited = *onlyConnection(sheet);
    EXPECT_EQ(edited.id, paired.id);
    EXPECT_EQ(edited.revision, paired.revision + 1);
    EXPECT_EQ(edited.appPath, accessProgram);
    EXPECT_EQ(edited.profileId.value_or(QString()), QString()); // a new token may belong to another profile
    EXPECT_EQ(await(keyring.read(paired.credentialRef)), std::nullopt);
    EXPECT_EQ(await(keyring.read(edited.credentialRef)), std::optional<QString>(newToken));
    EXPECT_TRUE(journal.listed().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    sheet.test(edited);
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet.notice(), QStringLiteral("Connected to Access. 3 tools discovered."))
        << sheet.error().value_or(QString()).toStdString();

    // Removing it deletes its token too.
    sheet.remove(edited);
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet.error(), std::nullopt) << sheet.error().value_or(QString()).toStdString();
    EXPECT_TRUE(sheet.connections().isEmpty());
    EXPECT_EQ(await(keyring.read(edited.credentialRef)), std::nullopt);
    EXPECT_TRUE(journal.listed().isEmpty());

    // An agent connection over MCP HTTP, set up in Agent connections as the owner does.
    ConnectionsSheet connections(app);
    MCPAccessSettings &panel = *connections.accessSettings();
    const qint64 port = accessFlowFreePort();
    ASSERT_GT(port, 0);
    panel.update(QStringLiteral("access.set"), QJsonObject{{QStringLiteral("enabled"), true}});
    ASSERT_TRUE(spinUntil([&] { return !panel.saving(); }));
    panel.setHost(QStringLiteral("127.0.0.1"));
    panel.setPort(QString::number(port));
    panel.applyEndpoint();
    ASSERT_TRUE(spinUntil([&] { return !panel.saving(); }));
    panel.update(QStringLiteral("mcp.configure"), QJsonObject{{QStringLiteral("httpEnabled"), true}});
    ASSERT_TRUE(spinUntil([&] { return !panel.saving(); }));
    EXPECT_EQ(panel.error(), std::nullopt) << panel.error().value_or(QString()).toStdString();
    const QString url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(port);
    ASSERT_TRUE(spinUntil(
        [&] {
            await(app.refresh());
            return app.snapshot().mcpHttp.running && app.snapshot().mcpHttp.urls == QList<QString>{url};
        },
        std::chrono::seconds(20)));

    connections.openEditor(std::nullopt);
    const QPointer<ConnectionEditorSheet> creating =
        qobject_cast<ConnectionEditorSheet *>(connections.editor());
    ASSERT_TRUE(creating);
    creating->setName(QStringLiteral("Agent"));
    ProjectAccessSelection everyProject;
    everyProject.mode = ProjectAccessMode::All;
    creating->setAccess(everyProject);
    creating->setCapabilities(CapabilitySelection{{QStringLiteral("project.read")}});
    creating->save();
    ASSERT_TRUE(spinUntil([&] { return !creating->saving(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(creating->created()) << creating->error().value_or(QString()).toStdString();
    const QString agentToken = creating->created()->token;
    const QString credentialID = creating->created()->credential.id;
    // The MCP JSON the owner copies for an HTTP client names the server's URL and the token.
    creating->setTransport(MCPConnectionTransport::Http);
    EXPECT_EQ(creating->httpURL(), url);
    creating->copyConfiguration();
    const QJsonObject server = QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8())
                                   .object()
                                   .value(QStringLiteral("mcpServers"))
                                   .toObject()
                                   .value(QStringLiteral("corvanta-kelm-") + credentialID)
                                   .toObject();
    const QString copiedURL = server.value(QStringLiteral("url")).toString();
    const QString authorization =
        server.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Authorization")).toString();
    EXPECT_EQ(copiedURL, url);
    EXPECT_EQ(authorization, QStringLiteral("Bearer ") + agentToken);

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QByteArray body;
    EXPECT_EQ(postToolList(network, copiedURL, authorization, &body), 200) << body.toStdString();
    EXPECT_TRUE(body.contains("\"list_projects\"")) << body.toStdString();
    EXPECT_EQ(postToolList(network, copiedURL, authorization + QStringLiteral("x"), &body), 401);

    creating->close();
    await(app.refresh());
    std::optional<Credential> listed;
    for (const Credential &credential : app.snapshot().credentials) {
        if (credential.id == credentialID)
            listed = credential;
    }
    ASSERT_TRUE(listed);
    connections.revoke(*listed);
    ASSERT_TRUE(spinUntil([&] { return connections.revoking().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(connections.error(), std::nullopt);
    EXPECT_EQ(postToolList(network, copiedURL, authorization, &body), 401) << body.toStdString();

    // The core keeps references and hashes, the defaults a list of references: no token anywhere.
    for (const QString &token : {*pairedToken, newToken, agentToken}) {
        EXPECT_FALSE(folderHolds(data.path(), token));
        EXPECT_FALSE(folderHolds(config.path(), token));
    }
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("defaults.json"))));
}
