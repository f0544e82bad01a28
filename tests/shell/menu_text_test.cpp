// Every menu of the application reads the names of projects, groups, members, collections and conversations
// exactly as written. A menu draws an item's title with "&" as a mnemonic mark and a section heading as it
// is, so the table reads each entry the way Qt draws it, over a workspace whose every name holds "R&D". A
// second check fails when a source file makes a menu that no row of the table reads.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "collections/entry_detail_sheet.h"
#include "integrations/connections_sheet.h"
#include "integrations/integrations_sheet.h"
#include "integrations/model/integration_credential_journal.h"
#include "model/integration_connection.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "projects/manage_projects_sheet.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "schedules/member_maintenance_view.h"
#include "screen_settled.h"
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "storage/storage_view.h"
#include "team/composer/team_saved_prompts_row.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/conversation/team_sidebar.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/members/team_runtime_sheet.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "test_support.h"
#include "ui/text/menu_text.h"
#include "workflows/views/steps_sheet.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>

namespace kelm {
namespace {

using namespace test;
using namespace std::chrono_literals;

// An item's title as Qt draws it: "&&" shows one "&", a single "&" marks the next letter and is not shown;
// a shortcut hint after a tab is drawn apart.
QString itemAsDrawn(const QString &text) {
    // Only the part before the first tab is the title, so a title such as "Copy\tCtrl+C" is read
    // as "Copy".
    const QString title = text.section(QLatin1Char('\t'), 0, 0);
    QString drawn;
    // The escaped "R&&D" comes out as "R&D", because the second "&" is taken and skipped over in
    // one step. An unescaped "R&D" loses its mark and comes out as "RD", which misread() then
    // reports. A lone "&" at the end of a title is dropped as well.
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) != u'&')
            drawn.append(title.at(i));
        else if (i + 1 < title.size() && title.at(i + 1) == u'&')
            drawn.append(title.at(++i));
    }
    return drawn;
}

// What is kept of a menu once it has been read. It holds plain strings and no pointer, so a row
// may destroy its widgets before the test looks at the result.
struct ReadMenu {
    QStringList owners; // class names of the widgets the menu belongs to, nearest first
    QStringList lines;  // what a person reads, entry by entry
};

// Walks up the parent chain, starting above the menu itself. A menu without a parent gives an
// empty list and so can never prove that a source was read. The names come from the meta-object
// and carry the namespace, which is why the table writes "kelm::SidebarView" but "QMenuBar".
QStringList ownersOf(const QObject *menu) {
    QStringList owners;
    for (const QObject *owner = menu->parent(); owner; owner = owner->parent())
        owners.append(QString::fromLatin1(owner->metaObject()->className()));
    return owners;
}

// Fills `menu` as opening it does, then reads it and its submenus.
void readMenu(QMenu &menu, QStringList &lines) {
    // Menus that are filled on demand get their entries in slots of this signal, so it must be
    // emitted before actions() is read. The menu itself is not popped up.
    emit menu.aboutToShow();
    for (QAction *action : menu.actions()) {
        // An action that is no widget action, or one without a default widget, leaves `widget`
        // null and is read further down as a separator or an item.
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        QWidget *widget = widgetAction ? widgetAction->defaultWidget() : nullptr;
        // A widget action whose widget this menu does not hold is drawn as an item.
        if (widget && widget->parentWidget() == &menu) {
            // A plain text label shows its text unchanged, so it is taken without mnemonic
            // handling. Any other widget or text format gives a placeholder that holds no name, so
            // a name expected only there is missed by the check of the row's `shown` texts.
            auto *label = qobject_cast<QLabel *>(widget);
            lines.append(label && label->textFormat() == Qt::PlainText ? label->text()
                                                                       : QStringLiteral("<not plain text>"));
        } else if (action->isSeparator()) {
            // A separator with text is a section heading and is taken raw. A heading that was
            // escaped like an item therefore stays "R&&D" here and is caught as misread. A
            // separator without text adds no line.
            if (!action->text().isEmpty())
                lines.append(action->text());
        } else {
            lines.append(itemAsDrawn(action->text()));
            // The lines of a submenu follow its title in the same list. The recursion emits the
            // submenu's own aboutToShow too, after the parent has been filled.
            if (action->menu())
                readMenu(*action->menu(), lines);
        }
    }
}

// The owners are those of the top menu alone. Submenus add lines to this result but get no
// ReadMenu of their own.
ReadMenu read(QMenu &menu) {
    ReadMenu result{ownersOf(&menu), {}};
    readMenu(menu, result.lines);
    return result;
}

// Every menu `host` holds, filled and read.
QList<ReadMenu> readHeld(QWidget &host) {
    // The search goes through all descendants of the host, so menus of nested widgets are found
    // too. A menu whose direct parent is a QMenu is left out, since readMenu() reaches it through
    // its action and would otherwise read it twice.
    QList<ReadMenu> menus;
    for (QMenu *menu : host.findChildren<QMenu *>())
        if (!qobject_cast<QMenu *>(menu->parent())) // submenus are read with their menu
            menus.append(read(*menu));
    return menus;
}

// A workspace whose every name holds "R&D": two projects in the group "R&D group", so that no project is
// left ungrouped; collections; a member with a conversation that waits for input; a tab open on it.
struct MenuWorld : AppModelFixture {
    // The replies, the open tab and the table rows all use these ids. They have to agree for the
    // member, its conversation and the tab to be recognised as the same ones across the different
    // answers.
    const QString projectID = newID();
    const QString otherProjectID = newID();
    const QString groupID = newID();
    const QString collectionID = newID();
    const QString memberID = newID();
    const QString conversationID = newID();
    const QString entryID = newID();
    // Null until the constructor has registered the replies and called make().
    AppModel *app = nullptr;

    // Registers every reply first, then makes the model and loads it, and opens the tab last. A
    // request sent before its reply is registered would not find the answer meant for it.
    MenuWorld() {
        SnapshotJson snapshot;
        snapshot.projectId = projectID;
        QJsonObject project = projectJson(projectID, "R&D");
        // Both projects carry the group's id. One project without it would be ungrouped and would
        // undo the premise of ThePickerShowsNoHeaderForAnEmptyGroup.
        project.insert("groupId", groupID);
        QJsonObject other = projectJson(otherProjectID, "R&D platform");
        other.insert("groupId", groupID);
        snapshot.projects = {project, other};
        snapshot.collections = {collectionJson(collectionID, projectID, "R&D", 0),
                                collectionJson(newID(), projectID, "R&D notes", 1)};
        snapshot.entries = {entryJson(entryID, collectionID, "R&D entry")};
        QJsonObject object = snapshot.object();
        // The group is added to the finished object, under the id that both projects name in
        // "groupId".
        object.insert("projectGroups",
                      QJsonArray{QJsonObject{
                          {"id", groupID}, {"name", "R&D group"}, {"position", 0}, {"revision", 1}}});
        core->reply("system.snapshot", FakeReply::ok(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        core->reply("entry.cleanup", FakeReply::ok("{}"));
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson(
                                     QJsonArray{teamMemberJson(memberID, projectID, "R&D agent")}))));
        // The conversation waits for input, and the member in the overview below counts exactly
        // one such conversation. The two values should be changed together.
        const QJsonObject conversation{
            {"id", conversationID}, {"title", "R&D launch"}, {"updatedAt", "2025-01-01T00:00:00Z"},
            {"unreadCount", 0},     {"needsInput", true},    {"inputReasons", QJsonArray{"Question"}}};
        core->reply(
            "team.overview",
            FakeReply::ok(compact(QJsonObject{{"members", QJsonArray{QJsonObject{
                                                              {"id", memberID},
                                                              {"projectId", projectID},
                                                              {"name", "R&D agent"},
                                                              {"status", "ready"},
                                                              {"revoked", false},
                                                              {"unreadCount", 0},
                                                              {"needsInputCount", 1},
                                                              {"conversations", QJsonArray{conversation}},
                                                          }}}})));
        // The title has to be set here as well, because the overview and the member's state are
        // separate answers about the same conversation. QJsonObject and QJsonArray are values, so
        // `first` and `conversations` are copies, and each must be written back or the change is
        // lost.
        QJsonObject state = teamStateJson(memberID, conversationID);
        QJsonArray conversations = state.value("conversations").toArray();
        QJsonObject first = conversations.at(0).toObject();
        first.insert("title", "R&D launch");
        conversations.replace(0, first);
        state.insert("conversations", conversations);
        state.insert("rateLimits",
                     QJsonObject{{"limitId", "R&D"},
                                 {"limitName", "R&D"},
                                 {"primary", QJsonObject{{"usedPercent", 40}, {"windowDurationMins", 300}}}});
        core->reply("team.state", FakeReply::ok(compact(state)));
        // Built as the application's own type and serialised with toJson(), so that the reply
        // keeps the field names the type itself writes.
        IntegrationConnection connection;
        connection.id = QStringLiteral("conn0");
        connection.name = QStringLiteral("R&D tracker");
        connection.provider = QStringLiteral("custom");
        connection.endpoint = QStringLiteral("https://tools.example/0");
        connection.credentialRef = QStringLiteral("ref0");
        connection.revision = 1;
        connection.transport = QStringLiteral("http");
        core->reply("team.integrations.list",
                    FakeReply::ok(compact(QJsonObject{{"connections", QJsonArray{connection.toJson()}}})));
        core->reply("team.accounts.list", FakeReply::ok("{}"));
        core->reply("team.connect", FakeReply::ok("{}"));
        core->reply("team.read", FakeReply::ok("{}"));
        core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        core->reply("team.feedback", FakeReply::ok(R"({"questions":[]})"));
        core->reply("team.workspace.display", FakeReply::ok("{}"));
        core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", projectID}})));
        app = &make();
        // Each load is awaited before the next begins. member() depends on the second one, since
        // it searches the list of members that is then in the model.
        await(app->refresh());
        await(app->team().refreshMembers());
        await(app->team().refresh());
        // The tab carries its own copies of the names, so they are written out again here with
        // "R&D". The activity dock row waits for the chip of an open conversation, which this tab
        // provides.
        app->conversationTabs().open(
            TeamTab{memberID, conversationID, "R&D agent", "R&D launch", projectID, "R&D"}, true);
    }

    // Returns a copy of the world's member. If it is missing, the failure is recorded and an empty
    // member returned, so the calling row goes on instead of stopping the test.
    TeamMember member() const {
        for (const TeamMember &member : app->team().members())
            if (member.id == memberID)
                return member;
        ADD_FAILURE() << "the member is not listed";
        return {};
    }
};

// One screen or group of sheets. `files` serves two tests: the class names prove that a menu of
// each source was really read, and the paths tell the source scan which files are covered.
struct MenuRow {
    const char *site;
    // The sources whose menus the row reads, each with the class of a widget that holds one of them.
    QList<QPair<QString, QString>> files;
    // Opens the screen and returns what was read. The rows of a test run on one shared world, so
    // navigation and opened conversations carry over from one row to the next.
    std::function<QList<ReadMenu>(MenuWorld &)> open;
    // Matched as a part of a line, so "R&D" is also met by "R&D group".
    QStringList shown; // texts that must be read somewhere in the row's menus
};

// Built once and shared by the tests. The functions capture nothing and get their world as an
// argument, so no row keeps hold of a world that is gone. The main window must stay the first row,
// because the picker test takes it by index.
const QList<MenuRow> &menuRows() {
    static const QList<MenuRow> rows = {
        {"main menu, project switcher and sidebar rows",
         {{"src/shell/menu_commands.cpp", "QMenuBar"},
          {"src/shell/sidebar_view.cpp", "kelm::SidebarView"},
          {"src/shell/sidebar_list_view.cpp", "kelm::SidebarListView"},
          {"src/shell/sidebar_actions.cpp", "kelm::SidebarListView"},
          {"src/shell/edit_commands.cpp", "QMenuBar"},
          {"src/outline/views/native_outline_rows.cpp", "kelm::NativeOutline"},
          {"src/work/work_view.cpp", "kelm::WorkView"},
          {"src/work/work_legend.cpp", "kelm::WorkLegend"}},
         [](MenuWorld &w) {
             MainWindow window(*w.app, false, MenuActions{});
             window.show();
             w.app->setNavigation(QStringLiteral("collections:") + w.collectionID);
             // Lets pending events run, so that the menus are read after the change of navigation
             // has been handled.
             QCoreApplication::processEvents();
             QList<ReadMenu> menus = readHeld(window);
             auto *list = window.findChild<SidebarListView *>();
             for (int row = 0; list && row < list->model()->rowCount(); ++row) {
                 const QModelIndex index = list->model()->index(row, 0);
                 // Either call may return null for a row that has no such menu. The menus are
                 // deleted after reading, since one left under the window would be found again by
                 // the later readHeld(window).
                 for (QMenu *menu : {list->openRowMenu(index, QPoint()), list->openShortcutMenu(index)}) {
                     if (!menu)
                         continue;
                     menus.append(read(*menu));
                     menu->close();
                     delete menu;
                 }
             }
             // The checks in these functions are EXPECT and not ASSERT, because gtest allows
             // ASSERT only in functions that return void. The code after a failed wait still runs,
             // hence the second lookup of the outline below.
             EXPECT_TRUE(spinUntil([&] { return window.findChild<NativeOutline *>() != nullptr; }))
                 << "the collection screen never showed its outline";
             if (auto *outline = window.findChild<NativeOutline *>()) {
                 // Without an entry, index(0, 0) would be invalid and the menu would not be that
                 // of an entry.
                 EXPECT_TRUE(spinUntil([&] { return outline->view()->model()->rowCount() > 0; }))
                     << "the outline never showed its entries";
                 // The outline is given as parent so that ownersOf() finds kelm::NativeOutline.
                 // The menu leaves the block before the window is destroyed, so the outline never
                 // deletes an object on the stack.
                 QMenu menu(outline);
                 outline->fillContextMenu(menu, outline->view()->model()->index(0, 0));
                 menus.append(read(menu));
             }
             w.app->setNavigation(QStringLiteral("work:all"));
             QString waiting;
             // The lambda stores the latest reason for waiting and succeeds once it is empty.
             // After a timeout the message therefore names what was still missing.
             EXPECT_TRUE(spinUntil([&] {
                 return (waiting = screenNotSettled(window, DetailScreen::AllWork)).isEmpty();
             })) << "the overview of all work never settled: "
                 << waiting.toStdString();
             // Reads the whole window a second time, now with the work screen in it. Menus from
             // the first pass may appear twice, which is harmless because the checks look at each
             // line alone or ask whether some line matches.
             menus.append(readHeld(window));
             return menus;
         },
         {"R&D group", "R&D", "R&D platform", "R&D notes"}},
        {"conversation screen: switcher of conversations, usage, session menu, member menu",
         {{"src/team/conversation/team_conversation_bar.cpp", "kelm::TeamConversationBar"},
          {"src/team/conversation/team_usage_view.cpp", "kelm::TeamUsageView"},
          {"src/team/conversation/team_chat_header.cpp", "kelm::TeamChatHeader"},
          {"src/team/conversation/team_chat_view.cpp", "kelm::TeamChatHeader"},
          {"src/team/conversation/team_sidebar.cpp", "kelm::TeamChatView"},
          {"src/team/composer/team_saved_prompts_row.cpp", "kelm::TeamSavedPromptsRow"}},
         [](MenuWorld &w) {
             // The optional tells "not answered yet" apart from an answer of false. Either answer
             // ends the wait.
             std::optional<bool> opened;
             w.app->openTeamSession("kelm://team/" + w.memberID + "/" + w.conversationID, false,
                                    [&](bool result) { opened = result; });
             EXPECT_TRUE(spinUntil([&] { return opened.has_value(); })) << "the conversation never opened";
             TeamChatView view(*w.app, w.app->team(), w.member());
             view.resize(1000, 700);
             view.show();
             // The view reads its conversations from the team model, so its menus are read only
             // after the state has arrived with at least one conversation.
             EXPECT_TRUE(spinUntil([&] {
                 return w.app->team().state() && !w.app->team().state()->conversations.isEmpty();
             })) << "the member's conversations never loaded";
             auto *bar = view.findChild<TeamConversationBar *>();
             // A missing bar fails at once, because the wait behind "&&" is then not evaluated and
             // the null pointer is not used.
             EXPECT_TRUE(bar && spinUntil([&] { return !bar->switcher()->menu()->actions().isEmpty(); }))
                 << "the switcher never listed the conversation";
             QList<ReadMenu> menus = readHeld(view);
             // Made after readHeld(), so that it is read just once. It is a child of the view but
             // declared later, so it is destroyed first.
             QMenu member(&view);
             TeamSidebar::fillMemberMenu(member, *w.app, w.app->team(), w.member());
             menus.append(read(member));
             TeamSavedPromptsRow prompts(w.app->team(), &view);
             // The unique_ptr owns the returned menu and is declared after `prompts`, so the menu
             // is gone before the row it belongs to.
             std::unique_ptr<QMenu> prompt(prompts.promptMenu(TeamSavedPrompt{"q1", "R&D"}));
             menus.append(read(*prompt));
             return menus;
         },
         {"R&D launch", "R&D"}},
        {"activity dock: the \u26a0 menu and a chip's menu",
         {{"src/team/dock/team_activity_dock.cpp", "kelm::TeamActivityDock"},
          {"src/team/dock/team_dock_chip.cpp", "kelm::TeamDockChip"}},
         [](MenuWorld &w) {
             QWidget window;
             // The window owns the dock and deletes it when the function returns.
             auto *dock = new TeamActivityDock(*w.app, w.app->team(), w.app->conversationTabs(), &window);
             window.resize(1000, 200);
             window.show();
             // The overview and the chips must both be there: the overview brings the
             // conversations waiting for input, and the chips are looped over below.
             EXPECT_TRUE(spinUntil([&] {
                 return w.app->team().overviewLoaded() && !dock->chips().isEmpty();
             })) << "the dock never showed the open conversation's chip";
             QList<ReadMenu> menus = readHeld(window);
             for (TeamDockChip *chip : dock->chips()) {
                 // The chip is passed to its own menu, and the table expects a kelm::TeamDockChip
                 // among the owners. The unique_ptr deletes the menu before the next chip's turn.
                 std::unique_ptr<QMenu> menu(chip->contextMenu(chip));
                 menus.append(read(*menu));
             }
             return menus;
         },
         {"R&D launch \u00b7 R&D agent \u00b7 R&D", "R&D agent \u00b7 R&D"}},
        {"Manage projects: Move to and group actions",
         {{"src/projects/manage_projects_sheet.cpp", "kelm::ManageProjectsSheet"}},
         [](MenuWorld &w) {
             ManageProjectsSheet sheet(*w.app);
             sheet.show();
             return readHeld(sheet);
         },
         {"R&D group"}},
        {"Integrations: Assign to member",
         {{"src/integrations/integrations_sheet.cpp", "kelm::IntegrationsSheet"}},
         [](MenuWorld &w) {
             // Declared before the sheet, which is given a pointer to it, so that the journal
             // outlives the sheet.
             IntegrationCredentialJournal journal(*w.defaults, "normal");
             IntegrationsSheet sheet(*w.app, w.app->team(), std::nullopt, nullptr, &journal);
             sheet.show();
             // Waits for the connection list and for the sheet to be idle. After a timeout the
             // message shows the sheet's own error, if it has one.
             EXPECT_TRUE(spinUntil([&] { return !sheet.connections().isEmpty() && !sheet.busy(); }))
                 << sheet.error().value_or("no error").toStdString();
             return readHeld(sheet);
         },
         {"R&D agent"}},
        {"Agent connections: Copy URL",
         {{"src/integrations/mcp_access_settings.cpp", "kelm::MCPAccessSettings"}},
         [](MenuWorld &w) {
             ConnectionsSheet sheet(*w.app);
             sheet.show();
             return readHeld(sheet);
         },
         {}},
        {"sheets of a member: storage, accounts, runtime, emoji",
         {{"src/team/members/team_runtime_sheet.cpp", "kelm::TeamRuntimeSheet"},
          {"src/team/members/member_emoji_picker.cpp", "kelm::MemberEmojiPicker"}},
         [](MenuWorld &w) {
             // These sheets are never shown. Reading needs only the menus that exist after
             // construction, since readMenu() sends the signal that fills them. The row claims
             // just the runtime sheet and the emoji picker as covered; the storage and accounts
             // views are listed as unread in the source scan.
             QList<ReadMenu> menus;
             StorageView storage(w.app->team(), false);
             menus.append(readHeld(storage));
             CodexAccountsSheet accounts(w.app->team());
             menus.append(readHeld(accounts));
             TeamRuntimeSheet runtime(w.app->team());
             menus.append(readHeld(runtime));
             TeamMemberSheet member(*w.app, w.app->team(), w.member(), false);
             menus.append(readHeld(member));
             return menus;
         },
         {}},
        {"entry details and a collection's steps",
         {{"src/collections/entry_inspector.cpp", "kelm::EntryInspector"},
          {"src/workflows/views/steps_sheet.cpp", "kelm::StepsSheet"},
          {"src/outline/views/entry_title_field.cpp", "kelm::EntryTitleField"}},
         [](MenuWorld &w) {
             QList<ReadMenu> menus;
             EntryDetailSheet entry(*w.app, w.entryID);
             entry.show();
             // Shared by both sheets below. Each wait overwrites it, so a failure message names
             // the reason of its own sheet.
             QString waiting;
             EXPECT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(entry)).isEmpty(); }))
                 << "the entry's details never settled: " << waiting.toStdString();
             menus.append(readHeld(entry));
             // Filled by hand with the ids of the world's snapshot, so the steps belong to a
             // collection the model knows.
             Collection collection;
             collection.id = w.collectionID;
             collection.projectId = w.projectID;
             collection.name = QStringLiteral("R&D");
             StepsSheet steps(*w.app, collection);
             steps.show();
             EXPECT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(steps)).isEmpty(); }))
                 << "the steps never settled: " << waiting.toStdString();
             menus.append(readHeld(steps));
             EntryTitleField title(w.entryID);
             title.setText(QStringLiteral("R&D entry"));
             // Declared after `title` so that it is deleted first. In the other order the field
             // would delete a menu that is its child, and the unique_ptr would delete it again.
             std::unique_ptr<QMenu> edit(title.createTitleContextMenu());
             menus.append(read(*edit));
             return menus;
         },
         {}},
        {"organization: a member's conversations",
         {{"src/projects/organization_team_view.cpp", "kelm::OrganizationTeamView"}},
         [](MenuWorld &w) {
             OrganizationTeamView view(*w.app, w.app->team(), std::nullopt);
             view.resize(1000, 700);
             view.show();
             EXPECT_TRUE(spinUntil([&] { return view.rows()->rowCount() > 0; }))
                 << "the organization never listed its members";
             QList<ReadMenu> menus;
             // Twenty is a fixed reach and not the number of rows, so activate() is also called
             // for rows without a conversation menu. Those add nothing, as the search by object
             // name then finds none.
             for (int row = 0; row < 20; ++row) {
                 view.activate(row, OrganizationTeamDelegate::Part::Menu);
                 for (QMenu *menu :
                      view.findChildren<QMenu *>(QStringLiteral("organization.conversations"))) {
                     menus.append(read(*menu));
                     // A menu left alive would be found by the same name on the next pass and be
                     // read again.
                     delete menu;
                 }
             }
             return menus;
         },
         {"R&D launch"}},
        {"a member's loops: Assign to member",
         {{"src/schedules/member_maintenance_view.cpp", "kelm::MemberMaintenanceView"}},
         [](MenuWorld &w) {
             MemberMaintenanceView view(*w.app, w.member());
             view.show();
             return readHeld(view);
         },
         {}},
    };
    return rows;
}

// A read text that shows a fixture name otherwise than as written.
bool misread(const QString &line) {
    // Three wrong readings are matched. "R&&D" is a name escaped where it is drawn as it is, or
    // escaped twice. "RD" is a name whose "&" was taken as a mnemonic mark. "R_D" is one with an
    // underscore in its place. The word boundaries keep "RD" inside a longer word from matching.
    static const QRegularExpression wrong(QStringLiteral(R"(R&&D|\bR_?D\b)"));
    return wrong.match(line).hasMatch();
}

// Checks three things for each row: no line misreads a name, every expected text was read, and
// every listed source had a menu among those read. The last two keep a row from passing because
// its menus were empty or never opened.
TEST(MenuTextTest, EveryMenuReadsEveryNameAsWritten) {
    MenuWorld world;
    for (const MenuRow &row : menuRows()) {
        const QList<ReadMenu> menus = row.open(world);
        QStringList lines;
        for (const ReadMenu &menu : menus) {
            // Each line is judged on its own and failures do not stop the loop, so one run reports
            // every misread entry of every row.
            for (const QString &line : menu.lines) {
                lines.append(line);
                EXPECT_FALSE(misread(line)) << row.site << ": reads \"" << line.toStdString() << "\"";
            }
        }
        for (const QString &shown : row.shown)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QString &line) { return line.contains(shown); }))
                << row.site << ": no entry reads \"" << shown.toStdString() << "\"; read "
                << lines.join(" | ").toStdString();
        // The class may stand anywhere in a menu's chain of owners, not just directly above it.
        // One menu can therefore vouch for several sources.
        for (const auto &[file, owner] : row.files) {
            const bool held = std::any_of(menus.begin(), menus.end(),
                                          [&](const ReadMenu &menu) { return menu.owners.contains(owner); });
            EXPECT_TRUE(held) << row.site << ": no menu of " << owner.toStdString() << " was read for "
                              << file.toStdString();
        }
    }
}

// Both projects of the world are in a group, so the project picker has nothing to list under
// "Ungrouped".
TEST(MenuTextTest, ThePickerShowsNoHeaderForAnEmptyGroup) {
    MenuWorld world;
    const QList<ReadMenu> menus = menuRows().at(0).open(world);
    for (const ReadMenu &menu : menus)
        if (menu.owners.contains("kelm::SidebarView")) {
            // QStringList::contains compares whole entries, so only a line that reads exactly
            // "Ungrouped" fails, not a name that contains the word.
            EXPECT_FALSE(menu.lines.contains("Ungrouped")) << menu.lines.join(" | ").toStdString();
        }
}

// Works on source text alone and opens no window. A source that makes a menu must be named either
// in a row of the table or in the `unread` list below.
TEST(MenuTextTest, EverySourceThatMakesAMenuIsInTheTable) {
    QSet<QString> covered;
    for (const MenuRow &row : menuRows())
        for (const auto &[file, owner] : row.files)
            covered.insert(file);
    // A menu is made with "new QMenu", a QMenu on the stack, QMenuBar::addMenu, or filled through a
    // "QMenu &" parameter.
    const QRegularExpression making(QStringLiteral(
        R"(new QMenu\b|\bQMenu \w+\(|\bQMenu \w+;|->addMenu\(|\.addMenu\(|\(QMenu &\w+|createStandardContextMenu)"));
    const QList<test::SourceText> sources = test::applicationSources();
    QStringList makers;
    for (const test::SourceText &source : sources) {
        // One match is enough to count a source, however many menus it makes. For example, "QMenu
        // menu(this);" matches the second alternative. The match is purely textual, so such words
        // in a comment count too.
        if (making.match(source.text).hasMatch())
            makers.append(source.path);
    }
    // If no sources were found, the loops below would have nothing to check and would pass.
    // Requiring at least eleven makers rules that out.
    EXPECT_GT(makers.size(), 10) << "the scan found too few menus to be looking in the right place";
    // The helpers themselves, and rows whose menus hold the items their users give: no user gives any, and
    // the first that does must bring a row here.
    QStringList unread{"src/ui/text/menu_text.cpp", "src/ui/lists/sidebar_row.cpp",
                       "src/ui/lists/native_order_row.cpp"};
    // Menus the table does not open yet, each with what it shows: they need data the world above lacks.
    unread << "src/storage/storage_view.cpp"              // a worktree's menu: its title through menuItemText
           << "src/team/members/codex_accounts_sheet.cpp" // an account's actions: fixed titles
           << "src/workflows/views/step_configuration.cpp" // output presets: fixed titles
           << "src/ui/text/wrapping_label.cpp"             // a selectable text's Copy and Select All
           << "src/ui/text/one_line_fields.cpp";           // a field's own edit menu, its Paste folding lines
    // Paths are compared as strings, so the table and the `unread` list must spell them just as
    // applicationSources() does, beginning with "src/".
    for (const QString &maker : makers)
        EXPECT_TRUE(covered.contains(maker) || unread.contains(maker))
            << maker.toStdString() << " makes a menu that no row reads";
    // Backs the exemption of the two row helpers above. They hold no menu entries of their own, so
    // they may stay unread only while no source calls setMenuItems() or assigns a menuBuilder.
    const QRegularExpression giving(QStringLiteral(R"(setMenuItems\(|menuBuilder\s*=)"));
    for (const test::SourceText &source : sources)
        EXPECT_FALSE(giving.match(source.text).hasMatch())
            << source.path.toStdString() << " gives a row menu items: read that menu in the table";
}

} // namespace
} // namespace kelm
