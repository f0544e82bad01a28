// A token saved in the keyring by a process killed before, or after, the core recorded its connection:
// the next reconciliation deletes it in the first case and keeps it in the second.
#include "core/keychain_token_store.h"
#include "integrations/model/integration_credential_journal.h"
#include "platform/defaults.h"

#include "connection_listing_json.h"
#include "fake_core_fixture.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

using namespace kelm;
using namespace kelm::test;

namespace {

bool secretServiceRunning() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

} // namespace

// The child's half: tracks a reference, saves its token in the keyring, marks the core's save done when
// told to, and kills itself. Does nothing unless started by the test below.
TEST(IntegrationCrashChild, TrackSaveAndDie) {
    const QByteArray mode = qgetenv("KELM_CRASH_MODE");
    if (mode.isEmpty())
        return;
    Defaults defaults(QString::fromLocal8Bit(qgetenv("KELM_CRASH_DEFAULTS")));
    IntegrationCredentialJournal journal(defaults, QStringLiteral("default"));
    const QString reference = QString::fromLocal8Bit(qgetenv("KELM_CRASH_REFERENCE"));
    await(journal.track(reference));
    KeychainTokenStore store;
    await(store.save(QStringLiteral("crash-token"), reference));
    if (mode == "after") {
        QFile recorded(QString::fromLocal8Bit(qgetenv("KELM_CRASH_RECORDED")));
        recorded.open(QIODevice::WriteOnly);
    }
    std::raise(SIGKILL);
}

TEST(IntegrationCrash, ReconciliationSettlesATokenLeftByAKilledProcess) {
    ASSERT_TRUE(secretServiceRunning())
        << "needs an unlocked keyring on the session bus (npm test starts one)";
    for (const char *mode : {"before", "after"}) {
        QTemporaryDir folder;
        const QString defaultsPath = folder.filePath("defaults.json");
        const QString recordedPath = folder.filePath("recorded");
        const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELM_CRASH_MODE", mode);
        environment.insert("KELM_CRASH_DEFAULTS", defaultsPath);
        environment.insert("KELM_CRASH_REFERENCE", reference);
        environment.insert("KELM_CRASH_RECORDED", recordedPath);
        environment.remove("GTEST_TOTAL_SHARDS");
        environment.remove("GTEST_SHARD_INDEX");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=IntegrationCrashChild.TrackSaveAndDie")});
        const bool finished = child.waitForFinished(60000);
        if (!finished)
            child.kill();
        ASSERT_TRUE(finished) << mode;
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << mode;

        // The core lists the connection only when it recorded it before the kill.
        const bool recorded = QFile::exists(recordedPath);
        EXPECT_EQ(recorded, QByteArray(mode) == "after");
        Defaults defaults(defaultsPath);
        IntegrationCredentialJournal journal(defaults, QStringLiteral("default"));
        EXPECT_EQ(journal.listed(), QSet<QString>{reference}) << mode;
        FakeCore core;
        core.reply("team.integrations.list",
                   FakeReply::ok(connectionsUsing(recorded ? QStringList{reference} : QStringList{})));
        await(journal.reconcile(core));
        EXPECT_TRUE(journal.listed().isEmpty()) << mode;

        KeychainTokenStore store;
        const std::optional<QString> token = await(store.read(reference));
        EXPECT_EQ(token, recorded ? std::optional<QString>(QStringLiteral("crash-token")) : std::nullopt)
            << mode;
        await(store.remove(reference));
    }
}
