// The main window over the stand-in core with the "Website" project, as an owner meets the Team area; each
// test adds its members between starting the workspace and showing the window.
#pragma once

#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QString>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

struct StandInTeamWindow {
    ~StandInTeamWindow() {
        window.reset();
        if (app)
            app->stop();
    }

    // The application over a new stand-in core, on the "Website" project. A fatal failure where node is
    // missing: the caller wraps it in ASSERT_NO_FATAL_FAILURE.
    void startWorkspace() {
        const QString node = nodeProgram();
        ASSERT_FALSE(node.isEmpty()) << "node is in scripts/packages.txt";
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        createWebsiteProject(*app, *real->client);
    }

    QString projectID() const { return app->snapshot().projectId.value_or(QString()); }

    // The members read again, and the main window shown over them.
    void showWindow() {
        await(app->refresh());
        await(app->team().refreshMembers());
        window = std::make_unique<MainWindow>(*app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
    }

    QTemporaryDir folder; // where the members work
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MainWindow> window;
};

} // namespace kelm::test
