// Quitting over the real stand-in core ends it cleanly every time: after a fresh change, the way out waits
// for the core to fold its journal into the workspace file and let its folder go, rather than killing it
// part way.
#include "platform/detached_task.h"
#include "real_core_fixture.h"
#include "shell/application.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(QuitOverTheRealCore, EveryQuitAfterAFreshChangeLeavesAFoldedWorkspaceAndNoLock) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    const QDir data(first.data.path());

    constexpr int kQuits = 20;
    for (int quit = 1; quit <= kQuits; ++quit) {
        SCOPED_TRACE(quit);
        auto client =
            std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")), data.path());
        auto kelm = std::make_unique<CorvantaKelmApp>(client, first.appSettings(), QJsonObject{},
                                                      DevelopmentContext{});
        kelm->delegate().setModel(&kelm->model());
        test::await(kelm->model().start());
        ASSERT_TRUE(kelm->model().connected())
            << kelm->model().errorMessage().value_or(QString()).toStdString();

        const QString name = QStringLiteral("Quit %1").arg(quit);
        test::await(client->call(QStringLiteral("project.create"), {{"name", name}, {"timezone", "UTC"}}));

        kelm->delegate().requestQuit();
        ASSERT_TRUE(kelm->delegate().finished());
        client.reset();
        EXPECT_TRUE(endApplication(std::move(kelm), 10s).isEmpty());

        EXPECT_FALSE(data.exists(QStringLiteral("workspace.lock")))
            << "the core's lock was left behind: it was ended before its clean exit";
        EXPECT_TRUE(readFile(data.filePath(QStringLiteral("workspace.journal"))).isEmpty())
            << "the journal was not folded into the workspace file on the way out";
        EXPECT_TRUE(readFile(data.filePath(QStringLiteral("workspace.json"))).contains(name.toUtf8()))
            << "the workspace file does not hold the change made before quitting";
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace kelm
