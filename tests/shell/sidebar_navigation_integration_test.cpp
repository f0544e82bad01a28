// The main window over the stand-in core: each way of moving about (a click in the sidebar, the project
// menu, the organization dashboard, the toolbar's counts) ends where it asked to, and stays there while
// the sidebar's rows are rebuilt around it by the refreshes that follow.
#include "core/core_client.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "projects/team_input_details.h"
#include "projects/team_status_indicator.h"
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "shell/sidebar_view.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QString optionalText(const std::optional<QString> &value) {
    return value.value_or(QStringLiteral("(none)"));
}

// Every navigation value the window takes, in order.
class NavigationLog : public QObject {
public:
    explicit NavigationLog(AppModel &app) {
        connect(&app, &AppModel::navigationChanged, this,
                [this, &app] { values.append(optionalText(app.navigation())); });
    }
    QStringList values;
};

QAction *menuAction(QMenu &menu, const QString &text) {
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

TEST(SidebarNavigationIntegration, EveryWayOfMovingEndsWhereItAskedAndStaysThere) {
    KELM_NODE_OR_SKIP(node);
    QTemporaryDir repositories;
    RealCore real(node);
    AppModel app(real.client, nullptr, real.appSettings());
    await(app.start());
    createWebsiteProject(app, *real.client);
    const QString websiteID = app.snapshot().projectId.value_or(QString());
    const QString mobileID =
        QJsonDocument::fromJson(
            await(real.client->call(QStringLiteral("project.create"),
                                    QJsonObject{{"name", "Mobile"}, {"timezone", "Europe/Berlin"}})))
            .object()
            .value("id")
            .toString();
    await(app.refresh());
    ASSERT_FALSE(mobileID.isEmpty());
    ASSERT_NE(websiteID, mobileID);
    const QString memberID =
        saveMember(*real.client, {.projectId = websiteID, .repositoryPath = repositories.path()});
    ASSERT_FALSE(memberID.isEmpty());
    await(real.client->call("team.send",
                            QJsonObject{{"memberId", memberID}, {"text", "Please ask me a question"}}));

    {
        auto window = std::make_unique<MainWindow>(app, false, MenuActions{});
        window->resize(1320, 900);
        window->show();
        auto *sidebar = window->findChild<SidebarView *>();
        ASSERT_TRUE(sidebar);
        SidebarListView *list = sidebar->list();
        auto *status = window->findChild<TeamStatusIndicator *>();
        ASSERT_TRUE(status);
        NavigationLog log(app);

        // Lets what a step set off land (a refresh started before the call comes back with the project
        // then chosen; the team's with the member), and the rows be rebuilt around the new navigation
        // more than once, before it is read.
        const auto settle = [&] {
            for (int pass = 0; pass < 3; ++pass) {
                await(app.refresh());
                await(app.team().refresh());
                EXPECT_TRUE(spinUntil([&] { return !app.projectLoading() && !app.team().loading(); }, 30s))
                    << "the project or the member never finished loading";
                ASSERT_TRUE(spinPastPosted()) << "what the refreshes handed on never ran";
                sidebar->refreshRowsNow();
            }
        };
        const auto firstCollectionOf = [&](const QString &projectID) -> std::optional<QString> {
            if (app.snapshot().projectId != projectID || app.snapshot().collections.isEmpty())
                return std::nullopt;
            return "collections:" + app.snapshot().collections.first().id;
        };
        const auto projectMenu = [&](const QString &title) {
            QMenu menu;
            sidebar->fillProjectMenu(menu);
            QAction *action = menuAction(menu, title);
            ASSERT_TRUE(action) << title.toStdString();
            action->trigger();
        };

        // Removes the project's collection at `index` at the core, as another window or an agent does;
        // the refresh that follows takes its row out of the sidebar.
        const auto removeCollection = [&](int index) {
            ASSERT_GT(app.snapshot().collections.size(), index);
            const Collection &collection = app.snapshot().collections.at(index);
            await(
                real.client->call("collection.remove", QJsonObject{{"id", collection.id},
                                                                   {"expectedRevision", collection.revision},
                                                                   {"disposition", "trash"}}));
        };

        struct Step {
            const char *what;
            std::function<void()> act;
            // The navigation asked for; read once the step has landed, as the core's ids come late.
            std::function<std::optional<QString>()> expected;
            bool organization = false;
        };
        QString secondCollection;
        const std::vector<Step> steps{
            {"click a collection row",
             [&] {
                 ASSERT_GE(app.snapshot().collections.size(), 2);
                 secondCollection = "collections:" + app.snapshot().collections.at(1).id;
                 const QModelIndex row = list->indexForTag(secondCollection);
                 ASSERT_TRUE(row.isValid());
                 list->scrollTo(row);
                 QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
             },
             [&] { return std::optional<QString>(secondCollection); }},
            // A refresh that removes the chosen row lands on the project's first collection. One that
            // removes the current row while another is chosen makes Qt move the current index, and with
            // it the selection, onto the next row, a collection too: that move is not a choice.
            {"a refresh removes the chosen row", [&] { removeCollection(1); },
             [&] { return firstCollectionOf(websiteID); }},
            {"a refresh removes another row, the current one",
             [&] {
                 await(real.client->call("collection.create",
                                         QJsonObject{{"projectId", websiteID}, {"name", "Later"}}));
                 await(app.refresh());
                 ASSERT_GE(app.snapshot().collections.size(), 3);
                 // The keyboard's focus can leave a row current that is not the one chosen.
                 const QModelIndex current =
                     list->indexForTag("collections:" + app.snapshot().collections.at(1).id);
                 ASSERT_TRUE(current.isValid());
                 list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
                 removeCollection(1);
             },
             [&] { return firstCollectionOf(websiteID); }},
            {"switch project from a collection", [&] { projectMenu("Mobile"); },
             [&] { return firstCollectionOf(mobileID); }},
            {"switch back", [&] { projectMenu("Website"); }, [&] { return firstCollectionOf(websiteID); }},
            {"click the member's row",
             [&] {
                 const QModelIndex row = list->indexForTag("team:" + memberID);
                 ASSERT_TRUE(row.isValid());
                 list->scrollTo(row);
                 QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
             },
             [&] { return std::optional<QString>("team:" + memberID); }},
            {"Organization from the project menu, in a conversation", [&] { projectMenu("Organization"); },
             [] { return std::optional<QString>("orgTeam:all"); }, true},
            {"the dashboard's member row",
             [&] {
                 auto *dashboard = window->findChild<OrganizationTeamView *>();
                 ASSERT_TRUE(dashboard);
                 const int row = dashboard->rows()->indexOfKey("member:" + memberID);
                 ASSERT_GE(row, 0);
                 dashboard->activate(row, OrganizationTeamDelegate::Part::Main);
             },
             [&] { return std::optional<QString>("team:" + memberID); }},
            {"the toolbar's Needs input",
             [&] {
                 ASSERT_TRUE(spinUntil(
                     [&] {
                         app.team().scheduleRefresh();
                         QToolButton *input = status->countButton(TeamOverviewFilter::Input);
                         return input && input->text().endsWith("1");
                     },
                     30s));
                 status->countButton(TeamOverviewFilter::Input)->click();
             },
             [] { return std::optional<QString>("orgTeam:all"); }, true},
            {"the popup's Open conversation",
             [&] {
                 auto *dashboard = window->findChild<OrganizationTeamView *>();
                 ASSERT_TRUE(dashboard);
                 const int row = dashboard->rows()->indexOfKey("member:" + memberID);
                 ASSERT_GE(row, 0);
                 dashboard->activate(row, OrganizationTeamDelegate::Part::InputBadge);
                 ASSERT_TRUE(dashboard->inputDetails());
                 for (QPushButton *button : dashboard->inputDetails()->findChildren<QPushButton *>()) {
                     if (button->text() == "Open conversation") {
                         button->click();
                         return;
                     }
                 }
                 FAIL() << "no Open conversation";
             },
             [&] { return std::optional<QString>("team:" + memberID); }},
            {"Organization from the project menu, in a conversation again",
             [&] { projectMenu("Organization"); }, [] { return std::optional<QString>("orgTeam:all"); },
             true},
            {"a project from the menu, in the organization views", [&] { projectMenu("Mobile"); },
             [&] { return firstCollectionOf(mobileID); }},
        };

        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            settle();
            log.values.clear();
            step.act();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            settle();
            const std::optional<QString> expected = step.expected();
            ASSERT_TRUE(expected);
            EXPECT_EQ(optionalText(app.navigation()), *expected) << log.values.join(" > ").toStdString();
            EXPECT_EQ(app.organizationMode(), step.organization);
            // On the way there nothing but the destination was taken (a switch passes through none).
            for (const QString &value : std::as_const(log.values)) {
                if (value != *expected && value != optionalText(std::nullopt) &&
                    !(step.organization && value.startsWith("orgTeam:")))
                    ADD_FAILURE() << "passed through " << value.toStdString() << ": "
                                  << log.values.join(" > ").toStdString();
            }
            // The sidebar shows the destination selected, or nothing where it has no row.
            const QModelIndexList selected = list->selectionModel()->selectedIndexes();
            const QModelIndex row = list->indexForTag(*expected);
            if (row.isValid()) {
                ASSERT_EQ(selected.size(), 1);
                EXPECT_EQ(selected.first(), row);
            } else {
                EXPECT_TRUE(selected.isEmpty());
            }
        }
    }
    app.stop();
}

} // namespace
