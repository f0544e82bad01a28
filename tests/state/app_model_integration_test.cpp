// AppModel against the stand-in core through the real client, in a temporary data folder.
#include "core/core_client.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

TEST(AppModelIntegrationTest, StartsRefreshesAndFollowsTheCoresChanges) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModelSettings settings = real.appSettings();
    AppModel app(client, nullptr, settings);

    await(app.start());
    // The message is read only when the check has failed, and it fails only if there is one, so
    // the dereference never meets an empty optional.
    ASSERT_EQ(app.errorMessage(), std::nullopt) << app.errorMessage()->toStdString();
    EXPECT_TRUE(app.connected());
    EXPECT_FALSE(app.loading());
    EXPECT_TRUE(app.snapshot().projects.isEmpty());
    EXPECT_EQ(app.snapshot().projectId, std::nullopt);
    // start() may return before the work summary is in, so the test waits for it separately.
    ASSERT_TRUE(spinUntil([&] { return app.workLoaded(); })) << "the work summary decodes";

    QJsonObject params{{"name", "Launch"}, {"timezone", "Europe/Berlin"}};
    // The project is made through the client and not through the model, so the model has to learn
    // of it from the core.
    const QByteArray created = await(client->call("project.create", params));
    const QString id = QJsonDocument::fromJson(created).object().value("id").toString();
    ASSERT_FALSE(id.isEmpty());

    // The core's "changed" event alone brings the new project in.
    ASSERT_TRUE(spinUntil([&] { return !app.snapshot().projects.isEmpty(); }, 10s));
    EXPECT_EQ(app.snapshot().projects.first().name, "Launch");

    // After this refresh the snapshot names a project, and the selection, its saved copy in the
    // defaults and the navigation must all agree with it.
    await(app.refresh());
    EXPECT_EQ(app.snapshot().projectId, id) << "the core describes its only project";
    EXPECT_EQ(app.selectedProjectID(), id);
    EXPECT_EQ(real.defaults.string("selectedProject"), id);
    // A wrong count ends the test here, because the next check takes the first collection and
    // needs a list that isn't empty.
    ASSERT_EQ(app.snapshot().collections.size(), 3);
    EXPECT_EQ(app.navigation(), "collections:" + app.snapshot().collections.first().id);
    EXPECT_EQ(app.errorMessage(), std::nullopt);

    app.stop();
}

} // namespace
