// Every switch and check box that applies at once, over the stand-in core: Space on it sends the change,
// the control shows what the core stored, the press is heard once as the new state, and the keyboard is
// still on it once the request is over (on its counterpart where the row around it was built anew),
// without visiting anything on the way: a screen reader hears the switch alone. Such a control waits for
// its request, and its row may be built again from the core's answer: disabled, or hidden with its row, it
// would hand the keyboard on. Every check box and switch the sources make is either in the table or named
// as one that waits for a Save or filters a view.
#include "accessible_events.h"
#include "integrations/integrations_sheet.h"
#include "real_window_world.h"
#include "services/team_notifications.h"
#include "services/views/team_notification_settings.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "state/app_model.h"
#include "state/note_review_setting.h"
#include "state/sheets.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "storage/team_workspace_sheet.h"
#include "team/dock/team_activity_dock.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include "owner_git.h"
#include "real_core_fixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QJsonArray>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class InstantApplyCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return true; }
    void post(const DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
};

QString instantControlName(const QWidget *widget) {
    if (!widget)
        return QStringLiteral("nothing");
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
        button && !button->text().isEmpty())
        return button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

// The shown control of `top` a person knows by `name`: its text or the name it is read by.
QWidget *instantControl(QWidget *top, const QString &name) {
    if (!top)
        return nullptr;
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->window() == top->window() &&
            (button->text() == name || button->accessibleName() == name))
            return button;
    }
    return nullptr;
}

// What a control shows after its request, where that is not what it should.
std::string unsettled(QWidget *control, bool before) {
    if (!control)
        return "gone";
    if (static_cast<QAbstractButton *>(control)->isChecked() == before)
        return "did not toggle";
    if (!control->isEnabled())
        return "stayed disabled";
    if (ui::isBusy(control))
        return "stayed busy";
    return "the keyboard went to " + instantControlName(QApplication::focusWidget()).toStdString();
}

// The buttons of a screen, each shown or hidden, enabled or not, checked or not.
std::string shownButtons(QWidget *top) {
    QStringList seen;
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>())
        seen.append(instantControlName(button) + (button->isVisible() ? " (shown" : " (hidden") +
                    (button->isEnabled() ? "" : ", disabled") + (button->isChecked() ? ", checked)" : ")"));
    return seen.join(" | ").toStdString();
}

class InstantApplyFocusTest : public RealWindowTest {
public:
    void start(const QString &node) {
        startWorkspace(node);
        entryID = createEntry("Checkout");
        // A repository with a commit, whose member works in worktrees: Storage lists the conversation's.
        repository = repositories.filePath("site");
        ASSERT_TRUE(QDir().mkpath(repository));
        writeTestFile(repository + "/README.md", "# Website\n");
        ASSERT_TRUE(ownerGit(repository, {"init", "-q"}));
        ASSERT_TRUE(ownerGit(repository, {"add", "-A"}));
        ASSERT_TRUE(ownerGit(repository, {"commit", "-q", "-m", "Start"}));
        memberID = saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                              .repositoryPath = repository});
        await(app->refresh());
        TeamModel &team = app->team();
        team.selectProject(app->snapshot().projectId.value_or(QString()));
        await(team.refreshMembers());
        ASSERT_EQ(team.members().size(), 1);
        ASSERT_TRUE(await(team.configureWorktrees(team.members().first(), true)))
            << team.error().value_or(QString()).toStdString();
        conversationID =
            callObject(*real->client, "team.new", {{"memberId", memberID}}).value("id").toString();
        ASSERT_TRUE(spinUntil(
            [&] {
                const QJsonArray listed =
                    callObject(*real->client, "team.storage.list", {}).value("worktrees").toArray();
                return !listed.isEmpty() &&
                       listed.first().toObject().value("state") == QLatin1String("ready");
            },
            20s))
            << "the conversation's worktree was not made";
        // "MCP HTTP" starts the core's server: on a free port, out of the way of other tests' servers.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        callObject(*real->client, "mcp.configure",
                   {{"http", QJsonObject{{"host", "127.0.0.1"}, {"port", port}}}});
        // A connection the member can be assigned.
        callObject(*real->client, "team.integrations.save",
                   {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                    {"name", "Tracker"},
                    {"transport", "http"},
                    {"endpoint", "http://127.0.0.1:9/mcp"},
                    {"credentialRef", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        await(app->refresh());

        showWindow();
        if (HasFatalFailure())
            return;
        dock->open(memberID, conversationID, true);
        ASSERT_TRUE(spinUntil([&] { return app->team().conversationId() == conversationID; }, 20s));
    }

    // A sheet of the window, opened as the application opens it.
    QWidget *sheet(const QString &field, const std::function<void()> &open) {
        open();
        if (!spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }, 5s))
            return nullptr;
        return window->sheets()->sheet(field);
    }
    // The main window showing `navigation` ("%c" for the collection).
    QWidget *screen(QString navigation) {
        app->setNavigation(navigation.replace("%c", features));
        EXPECT_EQ(settleWindow(*window), QString()) << navigation.toStdString();
        return window.get();
    }
    // A window of its own, as its opener shows it.
    QWidget *own(QWidget *made) {
        owned.reset(made);
        made->show();
        return made;
    }
    TeamMember member() const {
        for (const TeamMember &member : app->team().members())
            if (member.id == memberID)
                return member;
        return {};
    }

    QString repository;
    std::unique_ptr<QWidget> owned;
    std::unique_ptr<TeamNotifications> notifications;
    QString entryID, memberID, conversationID;
};

using F = InstantApplyFocusTest;

// A control that applies at once. `open` shows its screen or sheet and gives the window holding it;
// `prepare` brings it up (a scope chosen first); `stored` reads what the model or core holds for it.
struct InstantControl {
    const char *name;
    const char *where;
    std::function<QWidget *(F &)> open;
    std::function<std::optional<bool>(F &)> stored;
    std::function<void(F &, QWidget &)> prepare = {};
};

// Agent notifications over a recording centre, as the application's notifications would show them.
QWidget *notificationSettings(F &f) {
    TeamNotificationsEnvironment environment;
    environment.makeCenter = [] { return std::make_shared<InstantApplyCenter>(); };
    environment.defaults = &f.real->defaults;
    environment.fromBundle = [] { return true; };
    environment.applicationActive = [] { return false; };
    f.notifications = std::make_unique<TeamNotifications>(environment);
    return f.own(new TeamNotificationSettings(*f.notifications, f.window.get()));
}

std::optional<bool> projectTracksReleases(F &f) {
    for (const Project &project : f.app->snapshot().projects)
        return project.trackReleases.value_or(true);
    return std::nullopt;
}

std::optional<bool> codexPolicy(F &f, bool agent,
                                const std::function<bool(const CodexAccountPolicy &)> &read) {
    const std::optional<TeamState> &state = f.app->team().state();
    if (!state || !state->accountPolicies)
        return std::nullopt;
    return read(agent ? state->accountPolicies->agent : state->accountPolicies->global);
}

// The rows run in this order over one workspace: agent access goes off in the sidebar and on again in Agent
// connections, whose transports it enables.
const std::vector<InstantControl> &instantControls() {
    static const std::vector<InstantControl> rows = {
        {"Track releases", "Manage projects",
         [](F &f) { return f.sheet("showingProjects", [&] { f.app->setShowingProjects(true); }); },
         projectTracksReleases},
        {"Track releases", "Releases", [](F &f) { return f.screen("releases"); }, projectTracksReleases},
        {"Agent access", "the sidebar", [](F &f) { return f.screen("collections:%c"); },
         [](F &f) { return std::optional(f.app->snapshot().agentAccess); }},
        {"Allow agent access", "Agent connections",
         [](F &f) { return f.sheet("showingConnections", [&] { f.app->setShowingConnections(true); }); },
         [](F &f) { return std::optional(f.app->snapshot().agentAccess); }},
        {"MCP stdio", "Agent connections",
         [](F &f) { return f.sheet("showingConnections", [&] { f.app->setShowingConnections(true); }); },
         [](F &f) { return std::optional(f.app->snapshot().mcp.stdioEnabled); }},
        {"MCP HTTP", "Agent connections",
         [](F &f) { return f.sheet("showingConnections", [&] { f.app->setShowingConnections(true); }); },
         [](F &f) { return std::optional(f.app->snapshot().mcp.httpEnabled); }},
        {"Automatically switch on usage limits", "Codex accounts",
         [](F &f) { return f.sheet("codexAccounts", [&] { f.app->sheets().setCodexAccounts(true); }); },
         [](F &f) {
             return codexPolicy(f, false, [](const CodexAccountPolicy &p) { return p.automaticSwitch; });
         }},
        {"Use global settings", "Codex accounts, This agent",
         [](F &f) { return f.sheet("codexAccounts", [&] { f.app->sheets().setCodexAccounts(true); }); },
         [](F &f) { return codexPolicy(f, true, [](const CodexAccountPolicy &p) { return p.useGlobal; }); },
         [](F &, QWidget &top) {
             // The segment waits for the sheet's first answer.
             QAbstractButton *scope = nullptr;
             EXPECT_TRUE(spinUntil([&] {
                 scope = qobject_cast<QAbstractButton *>(instantControl(&top, "Settings scope: This agent"));
                 return scope && scope->isEnabled() && !ui::isBusy(scope);
             })) << "\"Settings scope: This agent\" never took a press";
             if (scope)
                 scope->click();
         }},
        {"Use Default automatically", "Codex accounts",
         [](F &f) { return f.sheet("codexAccounts", [&] { f.app->sheets().setCodexAccounts(true); }); },
         [](F &f) {
             return codexPolicy(f, false, [](const CodexAccountPolicy &p) {
                 for (const CodexAccountPreference &entry : p.accounts)
                     if (entry.accountId == QLatin1String("default"))
                         return entry.useAutomatically;
                 return false;
             });
         }},
        {"Pause automatic loops", "a member's loops",
         [](F &f) { return f.sheet("memberLoops", [&] { f.app->sheets().setMemberLoops(f.member()); }); },
         [](F &f) { return std::optional(f.member().maintenancePaused.value_or(false)); }},
        {"Allow paired iPhones",
         "Phone companion",
         [](F &f) { return f.sheet("showingCompanion", [&] { f.app->setShowingCompanion(true); }); },
         {}},
        {"Assigned",
         "a member's integrations",
         [](F &f) { return f.own(new IntegrationsSheet(*f.app, f.app->team(), f.member(), f.window.get())); },
         {}},
        {"Keep this worktree",
         "the worktree's workspace sheet",
         [](F &f) {
             return f.own(new TeamWorkspaceSheet(
                 f.app->team(), TeamWorkspaceTarget{f.memberID, f.conversationID}, f.window.get()));
         },
         {}},
        {"Enable desktop notifications", "Agent notifications", notificationSettings,
         [](F &f) { return f.real->defaults.boolean(TeamNotifications::enabledKey); }},
        {"Needs input or intervention", "Agent notifications", notificationSettings,
         [](F &f) { return f.real->defaults.boolean(TeamNotifications::inputSwitchKey); }},
        {"No daily limit", "the roadmap", [](F &f) { return f.screen("roadmap:%c"); },
         [](F &f) { return std::optional(f.app->snapshot().collections.first().noDailyLimit); }},
        {"Review after recording", "an entry's inspector",
         [](F &f) {
             QWidget *top = f.screen("collections:%c");
             f.app->setSelectedEntryID(f.entryID);
             EXPECT_EQ(settleWindow(*top), QString()) << "with the entry selected";
             return top;
         },
         [](F &f) { return std::optional(f.app->noteReview().enabled()); },
         [](F &, QWidget &top) {
             // The inspector pane, opened as its toolbar button opens it.
             auto *inspector = qobject_cast<QAbstractButton *>(instantControl(&top, "Inspector"));
             if (inspector && !inspector->isChecked())
                 inspector->click();
         }},
    };
    return rows;
}

TEST_F(InstantApplyFocusTest, SpaceOnAnInstantSwitchTogglesItAndTheKeyboardStaysOnIt) {
    KELM_NODE_OR_SKIP(node);
    AccessibleEventLog heard;
    start(node);
    if (HasFatalFailure())
        return;
    for (const InstantControl &row : instantControls()) {
        const std::string label = std::string("\"") + row.name + "\" in " + row.where;
        SCOPED_TRACE(label);
        QPointer<QWidget> top = row.open(*this);
        ASSERT_TRUE(top) << label << ": its screen did not open";
        top->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top->window()));
        if (row.prepare)
            row.prepare(*this, *top);
        // Enabled, and waiting for nothing, once the screen has what it shows.
        ASSERT_TRUE(spinUntil(
            [&] {
                QWidget *control = instantControl(top, row.name);
                return control && control->isEnabled() && !ui::isBusy(control);
            },
            10s))
            << label << ": not shown, or never enabled; the screen's buttons: " << shownButtons(top);
        QAbstractButton *control = nullptr;
        bool before = false;
        std::optional<bool> storedBefore;
        // A sheet gives its first control the keyboard as it shows; the control takes it after that.
        ASSERT_TRUE(spinUntil(
            [&] {
                control = qobject_cast<QAbstractButton *>(instantControl(top, row.name));
                if (control && QApplication::focusWidget() != control)
                    control->setFocus(Qt::TabFocusReason);
                return control && QApplication::focusWidget() == control;
            },
            5s))
            << label << ": takes no keyboard";
        before = control->isChecked();
        storedBefore = row.stored ? row.stored(*this) : std::nullopt;
        heard.clear();
        QTest::keyClick(control, Qt::Key_Space);
        // The request is over when the control no longer waits and shows the stored value.
        const bool settled = spinUntil(
            [&] {
                QWidget *now = instantControl(top, row.name);
                return now && now->isEnabled() && !ui::isBusy(now) &&
                       static_cast<QAbstractButton *>(now)->isChecked() != before &&
                       QApplication::focusWidget() == now;
            },
            10s);
        EXPECT_TRUE(settled) << label << ": " << unsettled(instantControl(top, row.name), before);
        // A row built anew gives its control the keyboard once; nothing else is read on the way, up to
        // the last of what the switch handed on.
        if (top) {
            EXPECT_TRUE(settleLayout(*top->window())) << label << ": the window kept changing";
        }
        QWidget *ended = instantControl(top, row.name);
        const QStringList stray = heard.focusedBesides(ended);
        EXPECT_TRUE(stray.isEmpty()) << label << ": between the press and the switch a screen reader heard: "
                                     << stray.join(", ").toStdString();
        // The press is heard once, as the new state: not the old one back while the core stores it.
        const QWidget *shownIn = top ? top->window() : nullptr;
        const QStringList changes = heard.checksOf([&](const AccessibleEventLog::Checked &change) {
            return change.window == shownIn && (change.text == row.name || change.name == row.name);
        });
        EXPECT_EQ(changes, QStringList{before ? QStringLiteral("unchecked") : QStringLiteral("checked")})
            << label << ": one press was heard as " << changes.join(", ").toStdString();
        if (row.stored) {
            EXPECT_TRUE(spinUntil([&] { return row.stored(*this) && row.stored(*this) != storedBefore; }, 5s))
                << label << ": the model holds no change";
        }
        // Back to the main window for the next row.
        if (top && top->window() != window.get()) {
            if (auto *dialog = qobject_cast<QDialog *>(top->window()))
                dialog->reject();
            EXPECT_TRUE(spinUntil([&] { return top.isNull() || !top->isVisible(); }, 5s))
                << label << ": its window stayed open for the next row";
        }
        owned.reset();
        notifications.reset();
        EXPECT_TRUE(spinPastPosted()) << "what closing the row's window handed on never ran";
    }
}

// Storage draws its rows: "Keep" is chosen from the row's menu, and the keyboard stays on the row.
TEST_F(InstantApplyFocusTest, KeepFromAStorageRowsMenuLeavesTheKeyboardOnTheRow) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    if (HasFatalFailure())
        return;
    QWidget *top = sheet("showingStorage", [&] { app->setShowingStorage(true); });
    ASSERT_TRUE(top);
    auto *storage = qobject_cast<StorageView *>(top);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(QTest::qWaitForWindowActive(storage));
    auto *list = storage->findChild<QListView *>("worktrees");
    ASSERT_TRUE(list);
    // A new worktree is no inactive one.
    storage->model().setOnlyInactive(false);
    ASSERT_TRUE(spinUntil([&] { return storage->listModel().rowCount() > 0 && list->isEnabled(); }, 20s))
        << "no worktree listed";
    list->setCurrentIndex(storage->listModel().index(0));
    list->setFocus(Qt::TabFocusReason);
    const bool before = storage->listModel().worktree(0).kept;
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
    QApplication::sendEvent(list, &menuKey);
    ASSERT_TRUE(spinUntil([&] { return storage->rowMenu() && storage->rowMenu()->isVisible(); }));
    QMenu *menu = storage->rowMenu();
    QAction *keep = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Keep"))
            keep = action;
    ASSERT_TRUE(keep);
    menu->setActiveAction(keep);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(spinUntil(
        [&] {
            return storage->listModel().rowCount() > 0 && storage->listModel().worktree(0).kept != before &&
                   !storage->model().busy();
        },
        10s))
        << "Keep was not stored";
    // The offscreen platform leaves no window active once a menu closed: the window's own keyboard widget
    // is what has the keyboard when it is active again.
    EXPECT_TRUE(spinUntil([&] { return storage->focusWidget() == list; }, 5s))
        << "the keyboard went to " << instantControlName(storage->focusWidget()).toStdString();
    storage->reject();
}

// Tab reads Codex accounts as the eye does: the switches, each account's row top to bottom, then the field
// for a new account. The list's scroll area is no stop of its own.
TEST_F(InstantApplyFocusTest, CodexAccountsTabReadsTheRowsBeforeTheNewAccountField) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    if (HasFatalFailure())
        return;
    QWidget *top = sheet("codexAccounts", [&] { app->sheets().setCodexAccounts(true); });
    ASSERT_TRUE(top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    ASSERT_TRUE(spinUntil([&] {
        QWidget *automatic = instantControl(top, "Automatically switch on usage limits");
        return automatic && automatic->isEnabled() && instantControl(top, "Use Second account automatically");
    }));
    QWidget *start = instantControl(top, "Automatically switch on usage limits");
    start->setFocus(Qt::TabFocusReason);
    QStringList read;
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea *>(now))
            << "Tab stops at the scroll area " << instantControlName(now).toStdString();
        read.append(instantControlName(now));
    }
    const qsizetype name = read.indexOf("New account name");
    const qsizetype firstRow = read.indexOf("Use Default automatically");
    const qsizetype lastRow = read.indexOf("Use Second account automatically");
    EXPECT_TRUE(firstRow >= 0 && lastRow > firstRow && name > lastRow)
        << "Tab read: " << read.join(" → ").toStdString();
    EXPECT_TRUE(read.value(0).startsWith("Move Default") || read.value(0) == "Actions for Default")
        << "Tab from the switch went to " << read.value(0).toStdString();
}

// Where the sources make a check box or a switch, and what each is: in the table above (by name), or one
// that waits for a Save, or one that filters what a view shows. A new one must be named here.
TEST(InstantApplyControlsTest, EveryCheckBoxAndSwitchOfTheSourcesIsKnown) {
    const std::map<QString, QStringList> known{
        {"schedules/schedule_editor.cpp", {"saved by Save task: Enabled", "saved by Save task: a target"}},
        {"schedules/member_maintenance_view.cpp", {"Pause automatic loops"}},
        {"team/members/codex_accounts_sheet.cpp",
         {"Use global settings", "Automatically switch on usage limits", "Use Default automatically"}},
        {"team/members/team_member_sheet.cpp", {"saved by Save: network", "saved by Save: a capability"}},
        {"services/views/companion_setup.cpp", {"Allow paired iPhones"}},
        {"services/views/team_notification_settings.cpp",
         {"Enable desktop notifications", "Needs input or intervention"}},
        {"ui/widgets/release_tracking_toggle.cpp", {"Track releases"}},
        {"shell/sidebar_view.cpp", {"Agent access"}},
        {"workflows/views/step_configuration.cpp", {"saved by Save: required", "saved by Save: approval"}},
        {"integrations/integration_editor.cpp", {"saved by Save: allow insecure"}},
        {"integrations/mcp_access_settings.cpp", {"Allow agent access", "MCP stdio", "MCP HTTP"}},
        {"integrations/integrations_sheet.cpp", {"Assigned"}},
        {"integrations/project_access_views.cpp",
         {"saved by Create token: a project", "saved by Save: a source"}},
        {"storage/team_workspace_sheet.cpp", {"Keep this worktree"}},
        {"storage/storage_view.cpp",
         {"filter: inactive", "filter: Show freed worktrees", "saved by Save settings: Automatic cleanup"}},
        {"work/work_view.cpp", {"filter: Needs attention"}},
        {"knowledge/views/knowledge_library_view.cpp", {"filter: Show Trash"}},
        {"collections/collection_view.cpp", {"filter: Show scheduled / completed"}},
        {"collections/entry_inspector.cpp", {"Review after recording"}},
        {"collections/pace_controls.cpp", {"No daily limit"}},
        {"collections/entry_planning_view.cpp", {"saved by Save: Milestone", "saved by Save: Target date"}},
    };
    QStringList tabled;
    for (const InstantControl &row : instantControls())
        tabled.append(QString::fromLatin1(row.name));
    const QRegularExpression made(QStringLiteral(R"(\bnew\s+(QCheckBox|SwitchButton)\b)"));
    std::map<QString, qsizetype> found;
    for (const test::SourceText &source : test::applicationSources(true)) {
        const qsizetype count = source.text.count(made);
        if (count > 0)
            found[source.path.mid(QStringLiteral("src/").size())] = count;
    }
    for (const auto &[path, count] : found) {
        const auto entry = known.find(path);
        ASSERT_TRUE(entry != known.end())
            << path.toStdString() << " makes " << count
            << " check box(es) or switch(es) not named here: put each in the table if it applies at once";
        EXPECT_EQ(entry->second.size(), count)
            << path.toStdString() << " makes " << count
            << " check box(es) or switch(es); named here: " << entry->second.join(", ").toStdString();
        for (const QString &name : entry->second)
            EXPECT_TRUE(name.startsWith("saved by ") || name.startsWith("filter: ") || tabled.contains(name))
                << name.toStdString() << " (" << path.toStdString()
                << ") applies at once and is not in the table";
    }
    for (const auto &[path, names] : known)
        EXPECT_TRUE(found.count(path)) << path.toStdString() << " makes no check box or switch any more";
}

} // namespace
