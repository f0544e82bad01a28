// The main window over the stand-in core with the "Website" project, for the tests that walk its screens
// and sheets; each seeds what it needs between starting the workspace and showing the window.
#pragma once

#include "core/core_client.h"
#include "services/licenses/open_source_licenses_view.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/dock/team_activity_dock.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "real_core_fixture.h"
#include "screen_settled.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

class RealWindowTest : public ::testing::Test {
public:
    void TearDown() override {
        window.reset();
        if (app)
            app->stop();
    }

    // The application over the stand-in core with the "Website" project; `features` is its first collection.
    void startWorkspace(const QString &node) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        createWebsiteProject(*app, *real->client);
        features = app->snapshot().collections.first().id;
    }

    // A new entry of the backlog of `features`, by its id.
    QString createEntry(const QString &title) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        await(real->client->call("entry.create", QJsonObject{{"id", id},
                                                             {"collectionId", features},
                                                             {"title", title},
                                                             {"parentId", QJsonValue::Null},
                                                             {"beforeId", QJsonValue::Null},
                                                             {"placement", "backlog"}}));
        return id;
    }

    // The main window on the collection, active, once the team's overview has come.
    void showWindow() {
        app->setNavigation("collections:" + features);
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        dock = window->findChild<TeamActivityDock *>();
        ASSERT_TRUE(dock);
        ASSERT_TRUE(
            spinUntil([&] { return !app->team().overviewMembers().isEmpty(); }, std::chrono::seconds(20)))
            << "the Team overview brought no members";
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
    TeamActivityDock *dock = nullptr;
    QString features;
};

// The licence notices, in a plain window of their own, as the application shows them.
inline void showLicenceNotices(QWidget &notices) {
    notices.setWindowTitle(QStringLiteral("Open Source Licenses"));
    auto *layout = new QVBoxLayout(&notices);
    layout->addWidget(new OpenSourceLicensesView(std::nullopt, &notices));
    notices.resize(700, 500);
    notices.show();
    notices.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&notices));
    EXPECT_EQ(settleWindow(notices), QString()) << "the licence notices as they opened";
}

} // namespace kelm::test
