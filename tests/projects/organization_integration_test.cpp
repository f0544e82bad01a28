// The organization views in the main window against the stand-in core: a member's question shows in the
// toolbar's count, which leads through the filtered dashboard and the member's popup to its conversation.
#include "core/core_client.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "projects/team_input_details.h"
#include "projects/team_status_indicator.h"
#include "shell/main_toolbar_groups.h"
#include "shell/main_window.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

TEST(OrganizationIntegration, AQuestionLeadsFromTheToolbarThroughTheDashboardToTheConversation) {
    // The test is skipped where there is no Node to run the core with.
    KELM_NODE_OR_SKIP(node);
    // Locals are destroyed in reverse order, so the directory is removed after the app and the
    // core are gone and stays in place while they may still use it.
    QTemporaryDir repositories;
    RealCore real(node);
    AppModel app(real.client, nullptr, real.appSettings());
    await(app.start());
    createWebsiteProject(app, *real.client);
    const QString memberID =
        saveMember(*real.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                  .repositoryPath = repositories.path()});
    // The member reacts to this text with a question, and that is what raises the count the test
    // waits for.
    await(real.client->call("team.send",
                            QJsonObject{{"memberId", memberID}, {"text", "Please ask me a question"}}));
    {
        // The window lives in an inner block, so it is destroyed before app.stop() and no view is
        // left attached to a stopped app.
        auto window = std::make_unique<MainWindow>(app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        auto *status = window->findChild<TeamStatusIndicator *>();
        ASSERT_TRUE(status);
        // The question arrives in the core's own time, so each poll schedules another refresh and
        // looks the button up again. It is tested for null before its text is read.
        ASSERT_TRUE(spinUntil(
            [&] {
                app.team().scheduleRefresh();
                QToolButton *input = status->countButton(TeamOverviewFilter::Input);
                return input && input->text().endsWith("1");
            },
            30s));
        QToolButton *input = status->countButton(TeamOverviewFilter::Input);
        EXPECT_TRUE(input->property("highlighted").toBool()) << "orange";
        EXPECT_EQ(input->toolTip(), "1 agent \u00b7 Needs input \u00b7 all projects");

        // The count button opens the dashboard already filtered, so the member can be found there
        // and its project has no placeholder row.
        input->click();
        ASSERT_TRUE(
            spinUntil([&] { return app.organizationMode() && window->findChild<OrganizationTeamView *>(); }));
        EXPECT_EQ(app.organizationFilter(), TeamOverviewFilter::Input);
        auto *dashboard = window->findChild<OrganizationTeamView *>();
        // Rows are found by key, because their index depends on the sections and headers above
        // them. indexOfKey gives -1 for a key that is not there.
        const int row = dashboard->rows()->indexOfKey("member:" + memberID);
        ASSERT_GE(row, 0);
        EXPECT_EQ(dashboard->rows()->indexOfKey("empty:" + app.snapshot().projectId.value_or(QString())), -1);

        // The part says what was clicked in the row. The input badge opens the popup with the
        // question's details, whose button leads on to the conversation.
        dashboard->activate(row, OrganizationTeamDelegate::Part::InputBadge);
        ASSERT_TRUE(dashboard->inputDetails());
        QPushButton *open = nullptr;
        for (QPushButton *button : dashboard->inputDetails()->findChildren<QPushButton *>()) {
            if (button->text() == "Open conversation")
                open = button;
        }
        ASSERT_TRUE(open);
        open->click();
        // Opening changes the app's navigation to the key of this member's conversation view, and
        // it may take a moment, hence the wait.
        ASSERT_TRUE(spinUntil([&] { return app.navigation() == "team:" + memberID; }, 15s))
            << app.navigation().value_or("none").toStdString();
        EXPECT_EQ(app.team().memberId(), memberID);
    }
    app.stop();
}
