// Every screen and every sheet shows the names people gave exactly as written, over a workspace on the real
// core whose every name holds "&". Two readings, so that no kind of control escapes: what is painted, read
// from the painter's own text items whatever draws them (a style, a delegate, a control's own paintEvent);
// and the text of every control that takes "&" for a keyboard mnemonic (buttons, check boxes, radio
// buttons, tool buttons, group boxes, tab bars, labels with a buddy), read as Qt draws it, so that a name
// that would answer to Alt fails even where it is not shown yet. The menus have a table of their own.
#include "collections/entry_detail_sheet.h"
#include "collections/entry_history.h"
#include "collections/entry_planning_view.h"
#include "collections/milestones_view.h"
#include "collections/name_sheet.h"
#include "collections/new_entry_sheet.h"
#include "collections/remove_collection_sheet.h"
#include "collections/trash_sheet.h"
#include "integrations/access_pairing_sheet.h"
#include "integrations/connection_editor_sheet.h"
#include "integrations/connections_sheet.h"
#include "integrations/integration_editor.h"
#include "integrations/integrations_sheet.h"
#include "integrations/model/integration_credential_journal.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_access_sheet.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_history_sheet.h"
#include "model/json_decoder.h"
#include "platform/notification_center.h"
#include "projects/manage_projects_sheet.h"
#include "projects/project_action_sheet.h"
#include "projects/project_group_editor.h"
#include "projects/team_deliveries_sheet.h"
#include "releases/release_editor.h"
#include "schedules/intake_sheet.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/member_maintenance_view.h"
#include "schedules/occurrence_detail.h"
#include "schedules/schedule_editor.h"
#include "screen_settled.h"
#include "services/feedback/views/feedback_sheet.h"
#include "services/team_notifications.h"
#include "services/update_controller.h"
#include "services/views/companion_setup.h"
#include "services/views/team_notification_settings.h"
#include "services/views/update_dialog.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "state/detail_route.h"
#include "state/sheets.h"
#include "storage/git_setup_sheet.h"
#include "storage/storage_view.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/composer/team_conversation_rename_sheet.h"
#include "team/composer/team_image_attachments_view.h"
#include "team/composer/team_saved_prompts_row.h"
#include "team/conversation/team_unread_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/workspace_problem_sheet.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/members/team_runtime_sheet.h"
#include "test_support.h"
#include "work/run_detail.h"
#include "work/task_batch_sheet.h"
#include "work/task_closure_sheet.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/views/steps_sheet.h"

#include "ampersand_workspace.h"
#include "close_sheet.h"
#include "painted_text.h"
#include "window_screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QToolBox>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kelm {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A text as Qt draws it on a control that reads "&" as a mnemonic mark: "&&" shows one "&", a single "&"
// marks the next letter and is not shown.
QString asDrawn(const QString &text) {
    // Worked through: "R&D" gives "RD", "R&&D" gives "R&D", and "R&D chat & notes" gives "RD chat
    // notes" with two spaces, because the mark before the space is dropped as well. A lone "&" at
    // the end of the text matches neither branch and disappears.
    QString drawn;
    // The index moves on once more inside the "&&" branch, so the second half of a pair is
    // consumed and cannot start another pair: "&&&D" gives "&D", one "&" from the pair and nothing
    // from the third.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            drawn.append(text.at(i));
        else if (i + 1 < text.size() && text.at(i + 1) == u'&')
            drawn.append(text.at(++i));
    }
    return drawn;
}

// Builds the path for failure messages by climbing from the widget to its parents and prepending,
// so the outermost class comes first. It stops after adding the nearest window, so a dialog's path
// does not run on into the window that owns it. A null widget gives an empty string, which matters
// to the caller that passes QApplication::focusWidget().
QString describe(const QWidget *widget) {
    QString path;
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        path.prepend(QStringLiteral("/") + QString::fromLatin1(at->metaObject()->className()));
        if (at->isWindow())
            break;
    }
    return path;
}

// The texts of the controls of `top` (shown or not) that take "&" for a mnemonic, each as it is drawn.
QStringList mnemonicTexts(QWidget &top) {
    QStringList read;
    // Empty texts are dropped here, so icon-only buttons and untitled groups leave no line. The
    // widget's path follows the text on the same line, so a failed check says which control to
    // look at.
    const auto add = [&](const QWidget *widget, const QString &text) {
        if (!text.isEmpty())
            read.append(asDrawn(text) + QStringLiteral("  \u2190 ") + describe(widget));
    };
    // findChildren searches the whole subtree whatever is visible, which is how pages and panels
    // not shown yet are read too. It does not return the widget it is called on, so that one is
    // put in front by hand.
    QList<QWidget *> widgets = top.findChildren<QWidget *>();
    widgets.prepend(&top);
    for (QWidget *widget : widgets) {
        // Push, tool, check and radio buttons all derive from QAbstractButton, so the first branch
        // reads them all. Tab bars and tool boxes keep their texts per item and need a loop. A
        // QLabel treats "&" as a mark only when it has a buddy, so a plain label showing "R&D" is
        // left out here and is judged by its painting alone.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(widget, button->text());
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            add(widget, group->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, tabs->tabText(i));
        else if (auto *box = qobject_cast<QToolBox *>(widget))
            for (int i = 0; i < box->count(); ++i)
                add(widget, box->itemText(i));
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            add(widget, label->text());
    }
    return read;
}

// Reads `top` both ways and checks that no name is misread; returns the painted lines.
QStringList readAndCheck(QWidget &top, const std::string &site) {
    // Pending events are handled first, so layout and text changes already queued take effect
    // before anything is read.
    QCoreApplication::processEvents();
    const QStringList painted = paintedLines(top);
    for (const QString &line : painted)
        EXPECT_FALSE(AmpersandWorkspace::misread(line))
            << site << ": paints \"" << line.toStdString() << "\"";
    // This pass catches a raw name on a control even when nothing paints it: a button on a hidden
    // page with the text "R&D" is read as "RD".
    for (const QString &text : mnemonicTexts(top))
        EXPECT_FALSE(AmpersandWorkspace::misread(text)) << site << ": shows \"" << text.toStdString() << "\"";
    // A shown button whose text holds a name paints that name whole, whoever paints it.
    for (QAbstractButton *button : top.findChildren<QAbstractButton *>()) {
        // Visibility is asked relative to the widget being read, so a button inside a hidden page
        // is skipped while one that would appear along with that widget is kept. A button that is
        // not shown has no painting to compare with its text.
        if (!button->isVisibleTo(&top))
            continue;
        // A button holding "R&&D" promises "R&D", and its painting must then contain "R&D"; a
        // painting that cuts the name short fails. A button holding the raw "R&D" promises "RD",
        // which contains no such name and passes this test; the mnemonic reading above is what
        // fails it.
        const QString shown = asDrawn(button->text());
        // The pieces are joined with blanks, so a name that the button wraps between two words
        // still counts as painted whole.
        const QString paints = paintedLines(*button).join(QLatin1Char(' '));
        for (const QString &name : AmpersandWorkspace::names())
            EXPECT_TRUE(!shown.contains(name) || paints.contains(name))
                << site << ": " << describe(button).toStdString() << " holds \"" << name.toStdString()
                << "\" but paints \"" << paints.toStdString() << "\"";
    }
    // These are the lines read before the checks, so a caller can hand them to expectShown and
    // judge the very same painting.
    return painted;
}

// The counterpart of the misread check: that one passes when nothing is painted at all, this one
// fails unless each wanted name appears. A name has to lie within a single painted line, possibly
// with other words around it. An empty list of names asks for nothing.
void expectShown(const QStringList &painted, const QStringList &shown, const std::string &site) {
    for (const QString &name : shown)
        EXPECT_TRUE(std::any_of(painted.begin(), painted.end(),
                                [&](const QString &line) { return line.contains(name); }))
            << site << ": nothing paints \"" << name.toStdString() << "\"; painted "
            << painted.join(" | ").toStdString();
}

// Stands in for the desktop's notification center: it reports itself unavailable at once and
// swallows posts and removals, so a test run puts nothing on the desktop of the person running it.
class NamesCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return false; }
    void post(const DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
};

class NamesAsWrittenTest : public ::testing::Test {
public:
    // An ASSERT that fails halfway leaves the test with the window still open over the model. The
    // window therefore goes first, before the workspace under it is stopped; resetting a window
    // already gone does nothing.
    void TearDown() override {
        window.reset();
        world.stop();
    }

    // Has to run before the accessors below are used, as they read the model and the ids of the
    // workspace. Within it the workspace comes first, because the journal and the notifications
    // both take its defaults store.
    void start(const QString &node) {
        world.start(node);
        journal =
            std::make_unique<IntegrationCredentialJournal>(world.real->defaults, QStringLiteral("normal"));
        // The lambda is called on the spot, so the environment is filled in before
        // TeamNotifications receives it. It passes a pointer to the workspace's defaults, not a
        // copy, so that store must outlive the notifications.
        notifications = std::make_unique<TeamNotifications>([this] {
            TeamNotificationsEnvironment environment;
            environment.makeCenter = [] { return std::make_shared<NamesCenter>(); };
            environment.defaults = &world.real->defaults;
            environment.fromBundle = [] { return true; };
            environment.applicationActive = [] { return false; };
            return environment;
        }());
    }

    AppModel &app() { return *world.app; }
    TeamModel &team() { return world.app->team(); }
    // Unlike the lookups below, a member that is not found becomes an empty TeamMember without a
    // failure being recorded here. The id list itself must not be empty, since first() requires an
    // element.
    TeamMember member() const { return world.member(world.memberIDs.first()).value_or(TeamMember{}); }
    // Searches the current snapshot on each call instead of keeping a copy. ASSERT macros return
    // void and cannot be used in a function with a result, so a missing project is recorded with
    // ADD_FAILURE and an empty one is returned; the test fails but runs on. The collection and
    // entry lookups follow the same pattern.
    Project project() const {
        for (const Project &project : world.app->snapshot().projects)
            if (project.id == world.projectIDs.first())
                return project;
        ADD_FAILURE() << "the project is not in the snapshot";
        return {};
    }
    Collection collection() const {
        for (const Collection &collection : world.app->snapshot().collections)
            if (collection.id == world.collectionIDs.first())
                return collection;
        ADD_FAILURE() << "the collection is not in the snapshot";
        return {};
    }
    Entry entry() const {
        for (const Entry &entry : world.app->snapshot().entries)
            if (entry.id == world.entryIDs.first())
                return entry;
        ADD_FAILURE() << "the entry is not in the snapshot";
        return {};
    }
    // Put together by hand: the id and the member come from the workspace, and the title is typed
    // in. It is the same title that the test waits for on the dock's chip, so the two have to
    // change together.
    TeamConversation conversation() const {
        TeamConversation conversation;
        conversation.id = world.conversationID;
        conversation.memberId = world.memberIDs.first();
        conversation.title = QStringLiteral("R&D chat & notes");
        return conversation;
    }
    // The occurrence and schedule ids are plain literals, while the project id is a real one from
    // the workspace, so the project behind the occurrence can be found there.
    Occurrence occurrence() const {
        Occurrence occurrence;
        occurrence.id = QStringLiteral("o1");
        occurrence.scheduleId = QStringLiteral("s1");
        occurrence.projectId = world.projectIDs.first();
        occurrence.title = QStringLiteral("R&D");
        occurrence.status = QStringLiteral("ready");
        return occurrence;
    }
    // The id "k1" ties three things together: this space, the document below that names it as its
    // space, and the new draft in the KnowledgeEditor row. Changing it in one place breaks the
    // link.
    KnowledgeSpace space() const {
        KnowledgeSpace space;
        space.id = QStringLiteral("k1");
        space.scope = QStringLiteral("project");
        space.name = QStringLiteral("R&D");
        space.projectId = world.projectIDs.first();
        return space;
    }
    KnowledgeDocument document() const {
        KnowledgeDocument document;
        document.id = QStringLiteral("d1");
        document.spaceId = QStringLiteral("k1");
        document.title = QStringLiteral("R&D chat & notes");
        return document;
    }
    // Goes through the record decoder instead of setting fields, so the JSON has to keep the shape
    // that TaskRun decodes from. The entry and the collection are the workspace's own, and both
    // the title and the actor's name carry "&". The RunDetail row asks for the same id, "r1".
    TaskRun run() const {
        const QJsonObject run{{"id", "r1"},
                              {"entryId", world.entryIDs.first()},
                              {"collectionId", world.collectionIDs.first()},
                              {"title", "R&D"},
                              {"status", "active"},
                              {"actorId", "agent"},
                              {"actorName", "Ops & Infra"},
                              {"startedAt", "2025-03-03T09:00:00Z"},
                              {"updatedAt", "2025-03-03T10:00:00Z"},
                              {"checkpoint", ""},
                              {"nextAction", ""},
                              {"statusSince", "2025-03-03T09:00:00Z"},
                              {"sessionUrl", ""},
                              {"revision", 1}};
        return decodeRecord<TaskRun>(QJsonDocument(run).toJson());
    }

    // Members are destroyed in reverse order of declaration. With the workspace first, it is the
    // last to go, after the journal and the notifications that were built on its defaults.
    AmpersandWorkspace world;
    std::unique_ptr<IntegrationCredentialJournal> journal;
    std::unique_ptr<TeamNotifications> notifications;
    UpdateController updates{UpdateSettings{}, false};
    MaintenanceRunState runState;
    std::unique_ptr<MainWindow> window;
};

// One way of building one dialog. The name is compared as text with the class names found in the
// sources, so it must be spelled exactly like the class, without a namespace. The same name may
// stand in several rows when a class has several forms. The factory returns a new dialog without a
// parent, and the caller deletes it.
struct DialogRow {
    const char *name; // the class, as the sources name it
    std::function<QDialog *(NamesAsWrittenTest &)> make;
    QStringList shown = {}; // names the dialog must paint
};

// Every dialog class of the application, each built as its screen builds it over the workspace.
struct DialogRows : NamesAsWrittenTest {
    // Returns recipes and builds no dialog. Each factory reaches the workspace through the test it
    // is given, and only when called, so the second test can list the names without starting the
    // core, while the first must call start() before running any factory.
    std::vector<DialogRow> rows() {
        using T = NamesAsWrittenTest;
        return {
            {"OccurrenceDetail",
             [](T &t) { return new OccurrenceDetail(t.app(), t.runState, t.occurrence()); }},
            {"MemberMaintenanceView", [](T &t) { return new MemberMaintenanceView(t.app(), t.member()); }},
            {"ScheduleEditor",
             [](T &t) {
                 return new ScheduleEditor(t.app(), ScheduleRequest::make(std::nullopt, t.collection().id));
             }},
            {"IntakeSheet", [](T &t) { return new IntakeSheet(t.app(), t.collection()); }},
            {"TeamDeliveriesSheet",
             [](T &t) { return new TeamDeliveriesSheet(t.app(), t.team(), t.member()); }},
            {"ManageProjectsSheet", [](T &t) { return new ManageProjectsSheet(t.app()); },
             AmpersandWorkspace::names()},
            {"ProjectGroupEditor", [](T &t) { return new ProjectGroupEditor(t.app(), std::nullopt); }},
            {"ProjectActionSheet",
             [](T &t) {
                 // This row and the next build the same sheet with the flag of ProjectAction off
                 // and then on, so that both forms are read.
                 return new ProjectActionSheet(t.app(), ProjectAction{t.project(), false});
             }},
            {"ProjectActionSheet",
             [](T &t) {
                 return new ProjectActionSheet(t.app(), ProjectAction{t.project(), true});
             }},
            {"WorkspaceProblemSheet",
             [](T &t) {
                 return new WorkspaceProblemSheet(t.team(),
                                                  TeamWorkspaceTarget{t.member().id, t.world.conversationID});
             }},
            {"TeamSavedPromptEditor",
             [](T &t) {
                 return new TeamSavedPromptEditor(t.team(), t.member(), TeamSavedPrompt{"q1", "R&D"}, false);
             }},
            {"TeamImagePreview",
             [](T &) {
                 TeamImageAttachment image;
                 image.id = QStringLiteral("i1");
                 image.name = QStringLiteral("R&D chat & notes.png");
                 // No picture needs to exist for this row; what it is there for is the file name,
                 // which holds "&" twice.
                 image.path = QStringLiteral("/nonexistent/shot.png");
                 return new TeamImagePreview(image, [](const QUrl &) {});
             }},
            {"TeamConversationRenameSheet",
             [](T &t) { return new TeamConversationRenameSheet(t.team(), t.conversation()); }},
            {"TeamMemberActionSheet",
             [](T &t) {
                 return new TeamMemberActionSheet(t.app(), t.team(),
                                                  TeamMemberAction{t.member(), TeamMemberAction::Kind::Move});
             }},
            {"TeamRuntimeSheet", [](T &t) { return new TeamRuntimeSheet(t.team()); }},
            {"CodexAccountsSheet", [](T &t) { return new CodexAccountsSheet(t.team()); }},
            {"TeamMemberSheet",
             [](T &t) { return new TeamMemberSheet(t.app(), t.team(), t.member(), false); },
             {"R&D"}},
            {"TeamUnreadView",
             [](T &t) {
                 return new TeamUnreadView(t.team(), t.member().id, t.world.conversationID,
                                           TeamLinkActions{});
             }},
            {"CompanionSetup", [](T &t) { return new CompanionSetup(t.team()); }},
            {"TeamNotificationSettings", [](T &t) { return new TeamNotificationSettings(*t.notifications); }},
            {"UpdateDialog", [](T &t) { return new UpdateDialog(t.updates); }},
            {"FeedbackSheet", [](T &t) { return new FeedbackSheet(t.app().feedback()); }},
            {"ReleaseEditor",
             [](T &t) {
                 ReleaseBuild build;
                 build.projectId = t.project().id;
                 return new ReleaseEditor(t.app(), build);
             }},
            {"SharedWorkflowNameSheet", [](T &) { return new SharedWorkflowNameSheet(); }},
            {"StepsSheet", [](T &t) { return new StepsSheet(t.app(), t.collection()); }},
            {"IntegrationsSheet",
             [](T &t) {
                 return new IntegrationsSheet(t.app(), t.team(), std::nullopt, nullptr, t.journal.get());
             }},
            {"ConnectionsSheet", [](T &t) { return new ConnectionsSheet(t.app()); }, {"R&D"}},
            {"AccessPairingSheet", [](T &t) { return new AccessPairingSheet(t.app().client(), [] {}); }},
            {"ConnectionEditorSheet",
             [](T &t) { return new ConnectionEditorSheet(t.app(), std::nullopt, t.project().id, {}); },
             {"R&D"}},
            {"ConnectionEditorSheet",
             [](T &t) -> QDialog * {
                 // The return type is spelled out because the two returns have different pointer
                 // types. If the connection is missing, the failure is recorded and a bare QDialog
                 // is handed back, so the loop over the rows still gets a dialog it can show and
                 // delete.
                 for (const Credential &credential : t.app().snapshot().credentials)
                     if (credential.id == t.world.credentialID)
                         return new ConnectionEditorSheet(t.app(), credential, t.project().id, {});
                 ADD_FAILURE() << "the agent connection is not in the snapshot";
                 return new QDialog;
             },
             {"R&D", "Ops & Infra"}},
            {"IntegrationEditor",
             [](T &t) {
                 return new IntegrationEditor(
                     t.app().client(), std::nullopt, [] {}, *t.journal);
             }},
            {"StorageView", [](T &t) { return new StorageView(t.team(), false); }},
            {"WorkspaceGitSheet",
             [](T &t) { return new WorkspaceGitSheet(t.team(), t.member().id, t.world.conversationID); }},
            {"GitSetupSheet", [](T &t) { return new GitSetupSheet(t.team(), t.member()); }},
            {"TeamWorkspaceSheet",
             [](T &t) {
                 return new TeamWorkspaceSheet(t.team(),
                                               TeamWorkspaceTarget{t.member().id, t.world.conversationID});
             }},
            {"TaskClosureSheet",
             [](T &t) {
                 return new TaskClosureSheet(
                     t.app(), TaskClosureRequest::make(t.run(), TaskClosureOutcome::completed));
             }},
            {"TaskBatchSheet", [](T &t) { return new TaskBatchSheet(t.app(), t.team()); }},
            {"RunDetail", [](T &t) { return new RunDetail(t.app(), "r1", std::nullopt); }},
            {"KnowledgeEditor",
             [](T &t) {
                 return new KnowledgeEditor(t.app().knowledge(), KnowledgeDraft::newDocument("k1"));
             }},
            {"KnowledgeHistorySheet",
             [](T &t) { return new KnowledgeHistorySheet(t.app().knowledge(), t.document()); }},
            {"KnowledgeAccessSheet",
             [](T &t) { return new KnowledgeAccessSheet(t.app().knowledge(), t.space()); }},
            {"EntryDetailSheet", [](T &t) { return new EntryDetailSheet(t.app(), t.entry().id); }, {"R&D"}},
            {"RemoveCollectionSheet",
             [](T &t) { return new RemoveCollectionSheet(t.app(), t.collection()); }},
            {"NameSheet", [](T &t) { return new NameSheet(t.app(), NameSheet::Kind::Project); }},
            {"NameSheet", [](T &t) { return new NameSheet(t.app(), NameSheet::Kind::Collection); }},
            {"NewEntrySheet",
             [](T &t) {
                 NewEntryRequest request;
                 request.placement = QStringLiteral("backlog");
                 return new NewEntrySheet(t.app(), t.collection(), request);
             }},
            {"TrashSheet", [](T &t) { return new TrashSheet(t.app()); }},
            {"EntryPlanningView", [](T &t) { return new EntryPlanningView(t.app(), t.entry(), false); }},
            {"HistorySheet", [](T &t) { return new HistorySheet(t.app(), {t.entry().id}, "R&D"); }},
            {"MilestonesView", [](T &t) { return new MilestonesView(t.app(), t.collection()); }},
        };
    }
};

// One stop of the walk through the window: where to navigate, which DetailScreen should then be
// there, and the names it has to paint. An empty list still has the screen settled and checked for
// misread names; it just demands none.
struct Screen {
    DetailScreen screen;
    const char *navigation; // "%c" stands for the first collection, "%m" for the first member
    QStringList shown;
};

// One start of the core serves three passes in order: the window's screens, the sheets opened
// through the window, and the dialogs built on their own. Most checks are EXPECTs so that one bad
// screen does not hide the next; the ASSERTs guard steps that later lines cannot do without.
TEST_F(DialogRows, EveryScreenAndSheetShowsEveryNameAsWritten) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    app().setNavigation("collections:" + world.collectionIDs.first());
    window = std::make_unique<MainWindow>(app(), false, MenuActions{});
    window->resize(1320, 900);
    window->show();
    // A failed load ends the wait at once and says so, rather than waiting out the time for members.
    ASSERT_TRUE(spinUntil([&] { return !team().overviewMembers().isEmpty() || team().overviewError(); }, 20s))
        << "the Team overview brought no members over the real core";
    // The wait above also ends on an error, so success has to be told from failure here. Checking
    // it first gives the core's own message instead of a later complaint about missing names.
    ASSERT_FALSE(team().overviewError())
        << "the Team overview failed over the real core: " << team().overviewError()->toStdString();
    // The conversation open in the activity dock, whose chip paints its title over the member and project.
    auto *dock = window->findChild<TeamActivityDock *>();
    ASSERT_TRUE(dock);
    dock->open(world.memberIDs.first(), world.conversationID, true);
    ASSERT_TRUE(spinUntil([&] { return !dock->chips().isEmpty() || app().errorMessage(); }, 20s))
        << "the activity dock showed no chip for the conversation it opened";
    // Comes before the chip is touched: if the wait ended on an error the list of chips may be
    // empty, and first() on an empty list is not allowed.
    ASSERT_FALSE(app().errorMessage())
        << "opening the conversation in the activity dock failed: " << app().errorMessage()->toStdString();
    // The chip can exist before its title has arrived, so its painting is polled until the title
    // turns up.
    ASSERT_TRUE(spinUntil([&] {
        return paintedLines(*dock->chips().first()).join(u' ').contains(QStringLiteral("R&D chat & notes"));
    })) << "the dock's chip never painted the conversation's title";
    // Stricter than the wait before it. That one joins the pieces with blanks and would accept a
    // title broken over two lines; this one wants the title within one line.
    expectShown(paintedLines(*dock->chips().first()), {"R&D chat & notes"}, "the dock's chip");

    // Two stops may share a DetailScreen, as the collection's "collections" and "roadmap" do. A
    // new screen needs a row here, or the check on the set of seen screens has nothing to count
    // for it.
    const QList<Screen> screens{
        {DetailScreen::Collection, "collections:%c", AmpersandWorkspace::names()},
        {DetailScreen::Collection, "roadmap:%c", {"R&D"}},
        {DetailScreen::CollectionWork, "work:%c", {"R&D"}},
        {DetailScreen::AllWork, "work:all", {"R&D"}},
        {DetailScreen::ProjectWork, "work:project", {"R&D"}},
        {DetailScreen::Team, "team:%m", {"R&D chat & notes"}},
        {DetailScreen::Maintenance, "maintenance", {"R&D"}},
        {DetailScreen::Releases, "releases", {"R&D"}},
        {DetailScreen::Knowledge, "knowledge", {"R&D"}},
        {DetailScreen::UsageDashboard, "orgUsage", {}},
        {DetailScreen::OrganizationTeam, "orgTeam:all", {"R&D", "Ops & Infra"}},
        {DetailScreen::OrganizationWork, "orgWork:all", {}},
    };
    std::set<DetailScreen> seen;
    for (const Screen &screen : screens) {
        QString navigation = QString::fromLatin1(screen.navigation);
        // replace() changes the string in place and returns it, which allows the chain. "team:%m"
        // becomes "team:" followed by the first member's id, and "work:all" has no mark and stays
        // as it is.
        navigation.replace("%c", world.collectionIDs.first()).replace("%m", world.memberIDs.first());
        app().setNavigation(navigation);
        const std::string site = navigation.toStdString();
        // The names come with the screen's loads: each painted, and nothing left saying it loads.
        QString waiting;
        // The reason for waiting is kept outside the lambda, so after a timeout it still tells
        // what the last attempt lacked. Painting is read only once the screen has settled. Lines
        // are joined with a line break, so a name cannot be matched across two of them; when
        // several names are missing, the last one is reported.
        const bool settled = spinUntil([&] {
            waiting = screenNotSettled(*window, screen.screen);
            if (!waiting.isEmpty())
                return false;
            const QString painted = paintedLines(*window).join(u'\n');
            for (const QString &name : screen.shown)
                if (!painted.contains(name))
                    waiting = QStringLiteral("nothing paints \"%1\"").arg(name);
            return waiting.isEmpty();
        });
        EXPECT_TRUE(settled) << site << " never settled: " << waiting.toStdString();
        expectShown(readAndCheck(*window, site), screen.shown, site);
        // Recorded even when the screen failed to settle, so a failure above is not reported a
        // second time as a screen nobody visited.
        seen.insert(screen.screen);
    }
    kelm::test::expectEveryScreenSeen(seen);

    // The sheets of the window, each opened as the application opens it.
    app().setNavigation("collections:" + world.collectionIDs.first());
    // A copy taken before the sheets open. The lambdas below refer to it, so it has to live as
    // long as the table does.
    const Collection first = collection();
    // Each key is the field under which the window's sheet host keeps the sheet, and the lambda
    // sets the state that should open it. The key is used to find the sheet, to close it and to
    // mark it covered, so a misspelled one shows up as a sheet that never opened.
    const QList<std::pair<QString, std::function<void()>>> sheets{
        {"showingTaskBatch", [&] { app().setShowingTaskBatch(true); }},
        {"showingCompanion", [&] { app().setShowingCompanion(true); }},
        {"showingCodexSetup", [&] { app().setShowingCodexSetup(true); }},
        {"showingStorage", [&] { app().setShowingStorage(true); }},
        {"showingNewProject", [&] { app().setShowingNewProject(true); }},
        {"showingProjects", [&] { app().setShowingProjects(true); }},
        {"showingNewCollection", [&] { app().setShowingNewCollection(true); }},
        {"showingFeedback", [&] { app().setShowingFeedback(true); }},
        {"showingIntegrations", [&] { app().setShowingIntegrations(true); }},
        {"showingConnections", [&] { app().setShowingConnections(true); }},
        {"showingTrash", [&] { app().setShowingTrash(true); }},
        {"collectionForRemoval", [&] { app().setCollectionForRemoval(first); }},
        {"stepsCollectionID", [&] { app().setStepsCollectionID(first.id); }},
        {"codexAccounts", [&] { app().sheets().setCodexAccounts(true); }},
        {"intakeCollectionID", [&] { app().sheets().setIntakeCollectionID(first.id); }},
        {"memberLoops", [&] { app().sheets().setMemberLoops(member()); }},
    };
    // Sheets about a task run, built in the table below.
    QStringList covered{"workDetail", "taskClosure"};
    for (const auto &[field, open] : sheets) {
        open();
        // An ASSERT, because the pointer fetched next is dereferenced straight away.
        ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }))
            << "the sheet " << field.toStdString() << " never opened";
        QDialog *sheet = window->sheets()->sheet(field);
        QString waiting;
        EXPECT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(*sheet)).isEmpty(); }))
            << "the sheet " << field.toStdString() << " never settled: " << waiting.toStdString();
        readAndCheck(*sheet, field.toStdString());
        // The sheet is closed before the next one opens, so each is read alone. One that will not
        // close ends the test here.
        ASSERT_TRUE(test::closeSheet(*window->sheets(), field)) << field.toStdString() << " would not close";
        covered.append(field);
    }
    // The check in the other direction: a field the host knows but that no entry above opens
    // fails. A new sheet therefore needs an entry in the table, or a place in the covered list
    // together with a row among the dialogs.
    for (const QString &field : window->sheets()->fields())
        EXPECT_TRUE(covered.contains(field)) << field.toStdString() << " is not in the table";
    // From here on the dialogs stand alone over the same model, with the main window and its
    // sheets gone.
    window.reset();

    // Every dialog class, built directly, the sheets opened from other sheets among them.
    for (const DialogRow &row : rows()) {
        // A QPointer turns null when its dialog is deleted, so a dialog that goes away while
        // events run is noticed instead of being read after its end.
        QPointer<QDialog> dialog = row.make(*this);
        // Each side takes the larger of the two sizes: a hint of 500 by 700 gives 640 by 700. A
        // small hint thus cannot squeeze the names out of the painting.
        dialog->resize(dialog->sizeHint().expandedTo(QSize(640, 480)));
        dialog->show();
        QString waiting;
        const bool settled = spinUntil([&] {
            // A dialog that has gone will never settle, so the wait ends at once and the check
            // after it moves on to the next row.
            if (!dialog)
                return true;
            waiting = sheetNotSettled(*dialog);
            if (!waiting.isEmpty())
                return false;
            const QString painted = paintedLines(*dialog).join(u'\n');
            for (const QString &name : row.shown)
                if (!painted.contains(name))
                    waiting = QStringLiteral("nothing paints \"%1\"").arg(name);
            return waiting.isEmpty();
        });
        if (!dialog)
            continue;
        EXPECT_TRUE(settled) << row.name << " never settled: " << waiting.toStdString();
        expectShown(readAndCheck(*dialog, row.name), row.shown, row.name);
        // The dialogs have no parent to delete them, so each is removed before the next is built.
        delete dialog.data();
    }
}

// A sheet class that is neither opened by a row above nor by the window's sheets fails here.
TEST_F(DialogRows, EveryDialogClassOfTheSourcesIsInTheTable) {
    // Names that stand in several rows fall together in the set; only their presence counts.
    QSet<QString> listed;
    for (const DialogRow &row : rows())
        listed.insert(QString::fromLatin1(row.name));
    // From "class NameSheet final : public QDialog" it captures NameSheet and then QDialog. White
    // space may include line breaks, so a declaration spread over lines still matches. It reads
    // the class keyword and a first base written as public.
    const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))"));
    QMultiHash<QString, QString> derived; // base -> class
    for (const test::SourceText &source : test::applicationSources(true)) {
        for (auto match = declaration.globalMatch(source.text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            derived.insert(found.captured(2), found.captured(1));
        }
    }
    // Walks down from QDialog to classes that derive from it at any depth: with A deriving from
    // QDialog and B from A, QDialog yields A, and A yields B. A name is queued only when first
    // met, so the walk ends. QDialog itself is the starting point and does not need a row.
    QStringList pending{"QDialog"};
    QSet<QString> dialogs;
    while (!pending.isEmpty()) {
        const QString base = pending.takeLast();
        for (const QString &name : derived.values(base))
            if (!dialogs.contains(name)) {
                dialogs.insert(name);
                pending.append(name);
            }
    }
    // Without this floor, a scan that read no sources would leave the loop below with nothing to
    // check, and the test would pass. At least 21 dialogs have to be found.
    EXPECT_GT(dialogs.size(), 20) << "the scan found too few dialogs to be looking in the right place";
    for (const QString &name : dialogs) {
        // A class counts as covered by its own row or by the row of a class derived directly from
        // it, which lets a shared base go without a row. Just one level is looked at: a row for a
        // grandchild covers the class in the middle, not the base.
        bool covered = listed.contains(name);
        for (const QString &subclass : derived.values(name))
            covered = covered || listed.contains(subclass);
        EXPECT_TRUE(covered) << name.toStdString() << " derives a dialog and is not in the table";
    }
}

// The connection editor's project picker: each project's name reads as written beside its box, and no
// name is a key: Alt+D in "Connection name" leaves "R&D" ticked and the focus where it was, in a new
// connection and in one being configured.
TEST_F(NamesAsWrittenTest, TheConnectionProjectPickerTakesNoKeyFromAName) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    std::optional<Credential> credential;
    for (const Credential &listed : app().snapshot().credentials)
        if (listed.id == world.credentialID)
            credential = listed;
    ASSERT_TRUE(credential) << "the agent connection is not in the snapshot";
    for (const bool configuring : {false, true}) {
        SCOPED_TRACE(configuring ? "Configure connection" : "New connection");
        // The sheet lives on the stack and is destroyed at the end of each round, so the second
        // round starts with a fresh one.
        ConnectionEditorSheet sheet(app(), configuring ? credential : std::nullopt, project().id, {});
        // Ticks the first two projects by hand. R&D has to start ticked, or a press that toggles
        // it could not be told by its being unticked.
        sheet.setAccess(ProjectAccessSelection{ProjectAccessMode::Selected,
                                               {world.projectIDs.at(0), world.projectIDs.at(1)}});
        sheet.show();
        sheet.activateWindow();
        // Qt answers mnemonics in the active window. If the sheet were not active, Alt+D would do
        // nothing whatever the names look like, and the checks below would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        QCheckBox *rd = nullptr;
        // The box is found by its accessible name, which is the plain project name, so the search
        // does not depend on how the visible text writes "&".
        for (QCheckBox *box : sheet.findChildren<QCheckBox *>())
            if (box->accessibleName() == "R&D")
                rd = box;
        ASSERT_TRUE(rd);
        ASSERT_TRUE(rd->isChecked());
        // The name field of a new connection; a configured one shows its name as a headline.
        QWidget *focus = sheet.findChild<QLineEdit *>(QStringLiteral("connectionName"));
        if (!focus)
            focus = rd;
        // In the configured round the focus is on the R&D box itself, so there the focus check
        // below means that it stays on that box. Alt+D is the key to try because D is the letter
        // after the "&" in "R&D".
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_D, Qt::AltModifier);
        // A mnemonic presses its box at once and clicks it when the press's short animation ends.
        EXPECT_FALSE(rd->isDown()) << "Alt+D pressed R&D";
        // Returns at once when nothing was pressed. After a press it waits for the click to land;
        // otherwise the tick would be read too early and still look unchanged.
        ASSERT_TRUE(spinUntil([&] { return !rd->isDown(); })) << "the press Alt+D began on R&D never ended";
        EXPECT_TRUE(rd->isChecked()) << "Alt+D unticked R&D";
        // Two names answering Alt+D would only take the focus in turn.
        EXPECT_TRUE(focus->hasFocus())
            << "Alt+D took the focus to " << describe(QApplication::focusWidget()).toStdString();
        // Counts the whole selection, so it also notices if the key unticked the other project
        // instead of R&D.
        EXPECT_EQ(sheet.access().projectIDs.size(), 2);
        expectShown(readAndCheck(sheet, "connection editor"), {"R&D", "Ops & Infra"}, "connection editor");
    }
}

} // namespace
} // namespace kelm
