// A menu item that shows a name followed by its state ("Working", "3 unread", "Folder unavailable") is
// there for the state: a long name is cut with "…" and the state stays whole, the item no wider than a
// menu's text, and a screen reader still hears the whole line. The table opens every menu that takes
// names through the menu helpers, over a workspace whose names run to 250 characters with spaces and 300
// without one; a second check fails when a source file calls the helpers and no row opens its menu.
#include "../schedules/schedule_json.h"
#include "../storage/storage_json.h"
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "integrations/integrations_sheet.h"
#include "integrations/model/integration_credential_journal.h"
#include "model/integration_connection.h"
#include "projects/manage_projects_sheet.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_rows.h"
#include "projects/organization_team_view.h"
#include "schedules/member_maintenance_view.h"
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/dock/team_activity_dock.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "test_support.h"
#include "ui/text/as_written.h"
#include "ui/text/menu_text.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelm::menu_status {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QChar ellipsis(0x2026);

// Repeats the words until there is enough text, cuts it, and trims a space the cut may leave at
// the end, so a result can be slightly shorter than asked. For 250, the 7 opening characters and
// four rounds of 54 make 223, two more words make 242, and the cut falls after "migratio", giving
// exactly 250. The ampersands matter because menus read a single one as a mnemonic mark.
QString spacedName(qsizetype length) {
    QString text = QStringLiteral("Long & ");
    static const QStringList words{"quarterly", "platform", "migration", "R&D", "review", "with", "partners"};
    for (qsizetype i = 0; text.size() < length; ++i)
        text += words.at(i % words.size()) + QLatin1Char(' ');
    return text.left(length).trimmed();
}

// Without a space there is no word boundary at which to shorten the name. For 300, the 5 opening
// characters and 37 repeats of 8 make 301, and the last letter is cut off.
QString unbrokenName(qsizetype length) {
    QString text = QStringLiteral("Long&");
    while (text.size() < length)
        text += QStringLiteral("Unbroken");
    return text.left(length);
}

// How every long name of the workspace begins.
const QString nameStart = QStringLiteral("Long");

// The states the workspace's conversations are in, as the menus word them.
const QString working = QStringLiteral("Working");
// The number matches changedFiles in the team.state reply; change both together.
const QString uncommitted = QStringLiteral("3 uncommitted files");
// The reply carries a sentence about the folder in workspaceProblem, while the menu is expected to
// use this shorter wording of its own.
const QString folderProblem = QStringLiteral("Folder unavailable");
// This text is put into inputReasons as it stands, so the menu has to repeat what the core sent.
const QString needsInput = QStringLiteral("Approve running the tests");
// Matches the unreadCount of the second conversation in the team.overview reply.
const QString unread = QStringLiteral("3 unread");

// Every name is `name`: projects, their group, collections, a member, a schedule, a worktree and the
// member's conversations. Each conversation is in one state: in the conversation's own list working, with
// uncommitted files, or with its folder gone; in the overview waiting for input, with unread replies, or
// working. A tab is open on the first conversation.
struct LongMenuWorld : AppModelFixture {
    // The name and the ids are fixed before the constructor's body runs, and the replies below are
    // written with them. That is what ties the member in the team list to the one in the overview,
    // the connection and the open tab.
    const QString name;
    const QString projectID = newID();
    const QString groupID = newID();
    const QString collectionID = newID();
    const QString memberID = newID();
    const QStringList conversationIDs{newID(), newID(), newID()};
    AppModel *app = nullptr;

    // Scripts the replies first and creates the application afterwards, because its loading reads
    // them. A reply added after the loads at the end would come too late for what they have
    // already fetched.
    explicit LongMenuWorld(QString longName)
        : name(std::move(longName)) {
        SnapshotJson snapshot;
        snapshot.projectId = projectID;
        QJsonObject project = projectJson(projectID, name);
        project.insert("groupId", groupID);
        // A second project in the same group. Its short name does not contain the marker that the
        // long names begin with, so the checks on cut names pass over it.
        QJsonObject other = projectJson(newID(), "Beta");
        other.insert("groupId", groupID);
        snapshot.projects = {project, other};
        snapshot.collections = {collectionJson(collectionID, projectID, name, 0)};
        snapshot.schedules = {withValue(scheduleJson(newID(), name), "projectId", projectID)};
        // The groups are added to the JSON made from the snapshot, so later changes to `snapshot`
        // itself would not reach the reply.
        QJsonObject object = snapshot.object();
        object.insert(
            "projectGroups",
            QJsonArray{QJsonObject{{"id", groupID}, {"name", name}, {"position", 0}, {"revision", 1}}});
        core->reply("system.snapshot", FakeReply::ok(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        core->reply("entry.cleanup", FakeReply::ok("{}"));
        core->reply(
            "team.list",
            FakeReply::ok(compact(teamMembersJson(QJsonArray{teamMemberJson(memberID, projectID, name)}))));
        // Begins with a quiet conversation and lays the given state over it. Inserting an existing
        // key replaces its value: {"unreadCount", 3} turns the 0 into 3 and leaves needsInput
        // false, while "status" is a new key for the third conversation.
        const auto overviewConversation = [&](int index, const QJsonObject &state) {
            QJsonObject conversation{{"id", conversationIDs[index]},
                                     {"title", name},
                                     {"updatedAt", "2025-01-01T00:00:00Z"},
                                     {"unreadCount", 0},
                                     {"needsInput", false},
                                     {"inputReasons", QJsonArray{}}};
            for (auto it = state.begin(); it != state.end(); ++it)
                conversation.insert(it.key(), it.value());
            return conversation;
        };
        const QJsonArray overviewConversations{
            overviewConversation(0, {{"needsInput", true}, {"inputReasons", QJsonArray{needsInput}}}),
            overviewConversation(1, {{"unreadCount", 3}}),
            overviewConversation(2, {{"status", "working"}}),
        };
        // The member's totals agree with the conversations: 0 + 3 + 0 unread replies, and one
        // conversation waiting for input.
        core->reply("team.overview", FakeReply::ok(compact(
                                         QJsonObject{{"members", QJsonArray{QJsonObject{
                                                                     {"id", memberID},
                                                                     {"projectId", projectID},
                                                                     {"name", name},
                                                                     {"status", "ready"},
                                                                     {"revoked", false},
                                                                     {"unreadCount", 3},
                                                                     {"needsInputCount", 1},
                                                                     {"conversations", overviewConversations},
                                                                 }}}})));
        // Here the conversations differ in a single key, passed in by name, so that each one has
        // exactly one state to show.
        const auto stateConversation = [&](int index, const QString &key, const QJsonValue &value) {
            return QJsonObject{{"id", conversationIDs[index]},
                               {"memberId", memberID},
                               {"title", name},
                               {"createdAt", "2025-01-01T00:00:00Z"},
                               {"updatedAt", "2025-01-01T00:00:00Z"},
                               {key, value}};
        };
        QJsonObject state = teamStateJson(memberID, conversationIDs[0]);
        // Replaces the list that teamStateJson made with the three conversations of this world,
        // while the rest of that state is kept.
        state.insert("conversations",
                     QJsonArray{stateConversation(0, "status", "working"),
                                stateConversation(1, "git",
                                                  QJsonObject{{"status", "ready"},
                                                              {"changedFiles", 3},
                                                              {"files", QJsonArray{}},
                                                              {"detail", ""}}),
                                stateConversation(2, "workspaceProblem", "The folder was removed.")});
        core->reply("team.state", FakeReply::ok(compact(state)));
        // Filled in as the application's own type and written with its toJson, so the reply has
        // the form that type produces. The member is already assigned to it under the long name.
        IntegrationConnection connection;
        connection.id = QStringLiteral("conn0");
        connection.name = QStringLiteral("Tracker");
        connection.provider = QStringLiteral("custom");
        connection.endpoint = QStringLiteral("https://tools.example/0");
        connection.credentialRef = QStringLiteral("ref0");
        connection.revision = 1;
        connection.transport = QStringLiteral("http");
        connection.members = {IntegrationConnection::Member{memberID, name, name, projectID}};
        core->reply("team.integrations.list",
                    FakeReply::ok(compact(QJsonObject{{"connections", QJsonArray{connection.toJson()}}})));
        QJsonObject worktree = storedWorktreeJson("w1");
        worktree.insert("title", name);
        core->reply("team.storage.list", FakeReply::ok(storageBytes(storageListJson({worktree}))));
        // These requests get an empty object, so they bring no names or states of their own into
        // the menus.
        for (const char *method :
             {"team.accounts.list", "team.connect", "team.read", "team.workspace.display"})
            core->reply(method, FakeReply::ok("{}"));
        core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        core->reply("team.feedback", FakeReply::ok(R"({"questions":[]})"));
        core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", projectID}})));
        app = &make();
        // Each load is awaited before the next begins. Once they are done, member() can find the
        // member in the team's list, and views that read the model on creation have something to
        // show.
        await(app->refresh());
        await(app->team().refreshMembers());
        await(app->team().refresh());
        app->conversationTabs().open(TeamTab{memberID, conversationIDs[0], name, name, projectID, name},
                                     true);
    }

    // Returns a copy. A function that returns a value cannot use gtest's ASSERT macros, so a
    // member that isn't found is recorded as a failure and an empty one is handed back; the test
    // then runs on.
    TeamMember member() const {
        for (const TeamMember &member : app->team().members())
            if (member.id == memberID)
                return member;
        ADD_FAILURE() << "the member is not listed";
        return {};
    }
};

// One item of a menu as a person sees it and as a screen reader hears it.
struct ReadItem {
    // `shown` is the title as drawn, without its shortcut, and `heard` is the accessible name.
    // `tip` is filled only when the menu displays tool tips, and `width` is that of `shown` in the
    // menu's font, in pixels. The values are plain copies, so they stay valid after the menu is
    // gone.
    QString shown;
    QString heard;
    QString tip;
    int width = 0;
};

// The items of `menu`, filled as opening it fills them; headings and separators left out.
QList<ReadItem> readItems(QMenu &menu) {
    // Menus that fill themselves on opening do so on this signal, which is sent here without
    // popping the menu up. The actions must therefore be read after it.
    emit menu.aboutToShow();
    QList<ReadItem> items;
    QAccessibleInterface *menuInterface = QAccessible::queryAccessibleInterface(&menu);
    const QList<QAction *> actions = menu.actions();
    // The index runs over all the actions, including those skipped below, because the accessible
    // children of a menu are numbered by action. Counting just the items kept would pair a title
    // with the wrong accessible name after the first separator.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *action = actions[i];
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        // A widget action with a default widget is drawn as that widget, here a heading. One
        // without it is an ordinary item and is read.
        if (action->isSeparator() || (widgetAction && widgetAction->defaultWidget()))
            continue;
        QAccessibleInterface *item = menuInterface ? menuInterface->child(int(i)) : nullptr;
        // In an action's text, whatever follows a tab is the shortcut column: "Rename\tF2" gives
        // "Rename". What is left is then turned into the text as drawn, which matters for the
        // ampersands in the names.
        const QString shown = ui::asShown(action->text().section(QLatin1Char('\t'), 0, 0));
        // QMenu does not display its actions' tool tips unless told to. The tip is left empty in
        // that case, so a tip that a person could not see fails the check instead of passing it.
        // An item without an accessible interface likewise counts as heard as nothing.
        items.append(ReadItem{shown, item ? item->text(QAccessible::Name) : QString(),
                              menu.toolTipsVisible() ? action->toolTip() : QString(),
                              QFontMetrics(menu.font()).horizontalAdvance(shown)});
    }
    return items;
}

// One row of the table. `open` builds the screen, waits until its menus can be filled, and returns
// what it read; the widgets may be destroyed when it returns, since the items are copies. `files`
// feeds the scan of the sources further down, and `states` may be empty for menus that list names
// alone.
struct MenuSite {
    const char *site;
    QStringList files; // the sources whose menus the row opens
    std::function<QList<ReadItem>(LongMenuWorld &)> open;
    QStringList states; // each shown whole after a cut name by some item of the row
    // The item is made through the helper that keeps the whole line for a screen reader; the rest take
    // the title alone (menuItemText) and are read as drawn.
    bool heardWhole = true;
};

QList<ReadItem> readAll(const QList<QMenu *> &menus) {
    QList<ReadItem> items;
    for (QMenu *menu : menus)
        items += readItems(*menu);
    return items;
}

// Built on first use and shared by the two tests that need it: one opens each row, the other
// compares the files with the sources.
const QList<MenuSite> &menuSites() {
    static const QList<MenuSite> sites = {
        {"the conversation switcher",
         {"src/team/conversation/team_conversation_bar.cpp"},
         [](LongMenuWorld &w) {
             // Empty until the callback runs, so the wait ends on an answer of either kind. The
             // view is created after that, when the session is open, and then has its own wait for
             // the three conversations.
             std::optional<bool> opened;
             w.app->openTeamSession("kelm://team/" + w.memberID + "/" + w.conversationIDs[0], false,
                                    [&](bool result) { opened = result; });
             EXPECT_TRUE(spinUntil([&] { return opened.has_value(); })) << "the conversation never opened";
             TeamChatView view(*w.app, w.app->team(), w.member());
             view.resize(1000, 700);
             view.show();
             EXPECT_TRUE(spinUntil([&] {
                 return w.app->team().state() && w.app->team().state()->conversations.size() == 3;
             })) << "the member's three conversations never loaded";
             auto *bar = view.findChild<TeamConversationBar *>();
             EXPECT_TRUE(bar) << "the conversation screen has no conversation bar";
             // A failed EXPECT does not stop the lambda, and ASSERT cannot be used where a value
             // is returned, so the pointer is tested again here and in the return.
             EXPECT_TRUE(bar && spinUntil([&] { return bar->switcher()->menu()->actions().size() == 3; }))
                 << "the switcher never listed the three conversations";
             return bar ? readAll(bar->findChildren<QMenu *>()) : QList<ReadItem>();
         },
         {working, uncommitted, folderProblem}},
        {"Organization: a member's conversations",
         {"src/projects/organization_team_view.cpp"},
         [](LongMenuWorld &w) {
             OrganizationTeamView view(*w.app, w.app->team(), std::nullopt);
             view.resize(1000, 700);
             view.show();
             EXPECT_TRUE(spinUntil([&] { return view.rows()->rowCount() > 0; }))
                 << "the organization never listed its members";
             // The test does not work out which row holds the member, so it activates the menu
             // part of the first twenty row numbers and collects whatever menus appear.
             QList<ReadItem> items;
             for (int row = 0; row < 20; ++row) {
                 view.activate(row, OrganizationTeamDelegate::Part::Menu);
                 for (QMenu *menu :
                      view.findChildren<QMenu *>(QStringLiteral("organization.conversations"))) {
                     items += readItems(*menu);
                     // Deleted as soon as it has been read. Otherwise the search on the next row
                     // would find it again and its items would be counted twice. findChildren
                     // returned a separate list, so deleting during the loop is allowed.
                     delete menu;
                 }
             }
             return items;
         },
         {needsInput, unread}},
        {"the activity dock's overview",
         {"src/team/dock/team_activity_dock.cpp"},
         [](LongMenuWorld &w) {
             QWidget window;
             auto *dock = new TeamActivityDock(*w.app, w.app->team(), w.app->conversationTabs(), &window);
             window.resize(1000, 200);
             window.show();
             EXPECT_TRUE(spinUntil([&] { return w.app->team().overviewLoaded(); }))
                 << "the team's overview never loaded";
             // The caller takes over the menu. It is declared after the window and so is destroyed
             // before it, which avoids a second deletion should the menu be the window's child.
             std::unique_ptr<QMenu> menu(dock->overviewMenu(&window));
             return readItems(*menu);
         },
         {needsInput, unread, working}},
        {"Integrations: Assign to member",
         {"src/integrations/integrations_sheet.cpp"},
         [](LongMenuWorld &w) {
             // Declared before the sheet that is given its address, so that it outlives the sheet.
             IntegrationCredentialJournal journal(*w.defaults, "normal");
             IntegrationsSheet sheet(*w.app, w.app->team(), std::nullopt, nullptr, &journal);
             sheet.show();
             // The items that assign members depend on the connections, so reading waits until
             // these are listed and the sheet is idle.
             EXPECT_TRUE(spinUntil([&] { return !sheet.connections().isEmpty() && !sheet.busy(); }));
             return readAll(sheet.findChildren<QMenu *>());
         },
         {}},
        {"a member's loops: Assign to member",
         {"src/schedules/member_maintenance_view.cpp"},
         [](LongMenuWorld &w) {
             MemberMaintenanceView view(*w.app, w.member());
             view.show();
             return readAll(view.findChildren<QMenu *>());
         },
         {}},
        {"Manage projects: Move to",
         {"src/projects/manage_projects_sheet.cpp"},
         [](LongMenuWorld &w) {
             // Nothing to wait for here: the projects and their group came with the snapshot,
             // which the world loaded in its constructor.
             ManageProjectsSheet sheet(*w.app);
             sheet.show();
             return readAll(sheet.findChildren<QMenu *>());
         },
         {}},
        {"Storage: a worktree's menu",
         {"src/storage/storage_view.cpp"},
         [](LongMenuWorld &w) {
             StorageView view(w.app->team(), false);
             // Storage is fetched on request, so it is refreshed before the rows are used. If the
             // refresh throws, that is recorded as a failure and the row goes on.
             EXPECT_NO_THROW(await(view.model().refresh(true)));
             view.show();
             // The menu key on the first row, as the platform sends it.
             auto *rows = view.findChild<QListView *>(QStringLiteral("worktrees"));
             EXPECT_TRUE(rows) << "Storage has no list of worktrees";
             if (!rows)
                 return QList<ReadItem>();
             // A menu asked for by keyboard concerns the current row, not a position, so focus and
             // current index are set before the event is sent.
             rows->setFocus(Qt::TabFocusReason);
             rows->setCurrentIndex(view.listModel().index(0));
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                     rows->mapToGlobal(QPoint(0, 0)));
             // sendEvent delivers at once, so the menu can be looked for on the next line without
             // spinning the event loop.
             QApplication::sendEvent(rows, &event);
             EXPECT_TRUE(view.rowMenu()) << "the worktree's menu did not open";
             // Reads before closing, since closing may make the view give up the menu. rowMenu()
             // is asked again before the close for the same reason.
             QList<ReadItem> items = view.rowMenu() ? readItems(*view.rowMenu()) : QList<ReadItem>();
             if (view.rowMenu())
                 view.rowMenu()->close();
             return items;
         },
         {}},
        {"the project picker and a sidebar section's shortcut menu",
         {"src/shell/sidebar_view.cpp", "src/shell/sidebar_actions.cpp"},
         [](LongMenuWorld &w) {
             MainWindow window(*w.app, false, MenuActions{});
             window.show();
             // The navigation and the processed events let the window settle on the long-named
             // collection before its menus are collected.
             w.app->setNavigation(QStringLiteral("collections:") + w.collectionID);
             QCoreApplication::processEvents();
             QList<ReadItem> items = readAll(window.findChildren<QMenu *>());
             auto *list = window.findChild<SidebarListView *>();
             // Goes through every row of the sidebar. Rows without a shortcut menu return null and
             // are passed over; a menu that does open belongs to the unique_ptr, and is closed
             // before being destroyed at the end of the block.
             for (int row = 0; list && row < list->model()->rowCount(); ++row) {
                 if (std::unique_ptr<QMenu> menu{list->openShortcutMenu(list->model()->index(row, 0))}) {
                     items += readItems(*menu);
                     menu->close();
                 }
             }
             return items;
         },
         {}},
    };
    return sites;
}

// The parameter is the length of the name, and it also selects the kind: 250 means words with
// spaces, any other value one unbroken word.
class MenuStatusTest : public ::testing::TestWithParam<qsizetype> {};

TEST_P(MenuStatusTest, ALongNameIsCutAndItsStateStaysWhole) {
    const QString name = GetParam() == 250 ? spacedName(250) : unbrokenName(GetParam());
    // One world serves all the rows, so what a row changes in the model, such as the open session
    // or the navigation, is still in place for the rows after it.
    LongMenuWorld world(name);
    const QString separator = QStringLiteral(" \u00b7 ");
    for (const MenuSite &site : menuSites()) {
        const QList<ReadItem> items = site.open(world);
        QStringList read;
        qsizetype named = 0;
        for (const ReadItem &item : items) {
            read.append(item.shown);
            // Items without a long name are the application's own titles or the short project.
            // They take no part in the checks but stay in `read`, which the failure messages
            // print.
            if (!item.shown.contains(nameStart))
                continue;
            ++named;
            const std::string shown = item.shown.toStdString();
            EXPECT_LE(item.width, ui::menuTextWidth())
                << site.site << ": an item is " << item.width << " px wide, wider than a menu's "
                << ui::menuTextWidth() << ": \"" << shown << "\"";
            // Takes what stands before the first separator: "Long & quart… · Working" gives "Long
            // & quart…". Had the whole line been cut at its right edge, the ellipsis would sit in
            // the state and this part would not end in one.
            const QString namePart = item.shown.section(separator, 0, 0);
            EXPECT_TRUE(namePart.endsWith(ellipsis))
                << site.site << ": the name is not cut with \"…\" where it ends: \"" << shown << "\"";
            if (!site.heardWhole)
                continue;
            // Tests for containment, because the accessible name may carry the state after the
            // full name.
            EXPECT_TRUE(item.heard.contains(name))
                << site.site << ": a screen reader hears \"" << item.heard.toStdString()
                << "\" for the item showing \"" << shown << "\", not the whole name";
            EXPECT_TRUE(item.tip.contains(name))
                << site.site << ": the item showing \"" << shown << "\" has no tool tip with the whole name";
        }
        // Without this count, a menu that listed no long names would pass, as the loop above would
        // have checked nothing.
        EXPECT_GT(named, 0) << site.site << ": no item shows the name; read "
                            << read.join(" | ").toStdString();
        // The state has to be the end of the line both as drawn and as heard, and on the same
        // item. Looking for it together with the separator rules out a state that has lost its
        // beginning.
        for (const QString &state : site.states) {
            const bool whole = std::any_of(items.begin(), items.end(), [&](const ReadItem &item) {
                return item.shown.contains(nameStart) && item.shown.endsWith(separator + state) &&
                       item.heard.endsWith(separator + state);
            });
            EXPECT_TRUE(whole) << site.site << ": no item shows \"" << state.toStdString()
                               << "\" whole after the name; read " << read.join(" | ").toStdString();
        }
    }
}

// The label knows two cases only. A third length would be named "Unbroken300" as well, and gtest
// does not accept the same test name twice, so extend the label along with the values.
INSTANTIATE_TEST_SUITE_P(Names, MenuStatusTest, ::testing::Values(250, 300),
                         [](const auto &info) { return info.param == 250 ? "Spaced250" : "Unbroken300"; });

// Shares its suite name with the parameterised tests without a clash, because those run under the
// prefix "Names/". When a new source calls the helpers, this test asks for a table row that opens
// its menu, or for an entry in ownTitles if its items carry no names.
TEST(MenuStatusTest, EverySourceThatTakesNamesThroughTheMenuHelpersIsInTheTable) {
    QSet<QString> covered;
    for (const MenuSite &site : menuSites())
        for (const QString &file : site.files)
            covered.insert(file);
    // Menus whose items are the application's own titles, never a name.
    const QStringList ownTitles{"src/team/conversation/team_sidebar.cpp",    // a member's actions
                                "src/team/conversation/team_chat_view.cpp"}; // the session menu
    // The boundary lets `ui::menuItemText(` match but not a longer identifier that merely ends in
    // the same letters, and the bracket leaves out mentions of the bare name. It works on text, so
    // a call inside a comment counts too.
    const QRegularExpression calling(QStringLiteral(R"(\b(menuItemText|addMenuItem)\()"));
    QStringList callers;
    for (const test::SourceText &source : test::applicationSources()) {
        // The file that implements the helpers contains their names followed by a bracket and
        // shows no menu itself.
        if (source.path != QLatin1String("src/ui/text/menu_text.cpp") &&
            calling.match(source.text).hasMatch())
            callers.append(source.path);
    }
    // The table names nine files, so fewer callers than that means the scan did not see them. An
    // empty scan would otherwise pass the loop below without checking a single file.
    EXPECT_GE(callers.size(), covered.size())
        << "the scan found too few callers to be looking in the right place";
    for (const QString &caller : callers)
        EXPECT_TRUE(covered.contains(caller) || ownTitles.contains(caller))
            << caller.toStdString() << " shows names in a menu that no row of the table opens";
}

// The line itself, over names and states of every length: the states whole, the names sharing what room
// is left, the longest cut first.
TEST(MenuStatusTest, NamesShareTheRoomTheStatesLeave) {
    // The font Qt uses for menus. The same one goes to menuLine and to the measuring here, because
    // a width taken in another font would say nothing about the limit.
    const QFont font = QApplication::font("QMenu");
    const QFontMetrics metrics(font);
    const QString longName = unbrokenName(300);
    struct Case {
        const char *what;
        QStringList names;
        QStringList states;
        QString expected; // empty: cut, checked below
    };
    const QList<Case> cases{
        {"short name and state", {"Plans"}, {"Working"}, "Plans \u00b7 Working"},
        {"empty parts left out", {"Plans", ""}, {"", "3 unread"}, "Plans \u00b7 3 unread"},
        {"no names", {}, {"3 unread"}, "3 unread"},
        {"long name and state", {longName}, {"3 uncommitted files", "Folder unavailable", "Working"}, {}},
        {"long name among short ones", {longName, "Ada", "Website"}, {}, {}},
        {"two long names", {longName, spacedName(250)}, {"Needs input"}, {}},
    };
    for (const Case &c : cases) {
        // Cases with an expected text are compared exactly and end there. The rest depend on the
        // font, so their properties are checked instead: total width, number of parts, whole
        // states and cut names.
        const QString line = ui::menuLine(c.names, c.states, font);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(line, c.expected) << c.what;
            continue;
        }
        EXPECT_LE(metrics.horizontalAdvance(line), ui::menuTextWidth())
            << c.what << ": " << line.toStdString();
        const QStringList parts = line.split(QStringLiteral(" \u00b7 "));
        // The parts are used by index below, so their number has to be right first. One long name
        // with three states must give four parts; with fewer, at() could reach past the end.
        if (parts.size() != c.names.size() + c.states.size()) {
            ADD_FAILURE() << c.what << ": the line has lost parts: " << line.toStdString();
            continue;
        }
        // The states follow the names, so dropping as many parts as there are names must leave
        // them unchanged and in order.
        EXPECT_EQ(parts.mid(c.names.size()), c.states) << c.what << ": " << line.toStdString();
        for (qsizetype i = 0; i < c.names.size(); ++i) {
            const QString &shown = parts.at(i);
            // Twenty characters separates the short names, such as "Ada" and "Website", from the
            // long ones of 250 and 300. The short ones must survive whole while their long
            // neighbour gives up the room.
            if (c.names[i].size() < 20) {
                EXPECT_EQ(shown, c.names[i]) << c.what << ": a short name beside a long one is cut";
            } else {
                EXPECT_TRUE(shown.endsWith(ellipsis)) << c.what << ": " << shown.toStdString();
                // Without the ellipsis, what remains must be the beginning of the name, so letters
                // may be taken from the end but not from the middle.
                EXPECT_TRUE(c.names[i].startsWith(shown.chopped(1))) << c.what << ": " << shown.toStdString();
                // The ellipsis is included in this size, so at least five characters of the name
                // remain. With two long names on a line, this keeps one from taking all the room.
                EXPECT_GT(shown.size(), 5) << c.what << ": a long name is left with no room";
            }
        }
    }
}

} // namespace
} // namespace kelm::menu_status
