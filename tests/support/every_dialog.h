// Every dialog class of the application, each built as its screen builds it over a started application
// model with one project and one collection, and the dialog classes the sources declare: the tables that
// go through every dialog (Return, accessibility) take their rows from here, and fail for a class missing.
#pragma once

#include "../storage/storage_json.h"
#include "../work/run_detail_fixture.h"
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
#include "services/feedback/views/feedback_sheet.h"
#include "services/team_notifications.h"
#include "services/update_controller.h"
#include "services/views/companion_setup.h"
#include "services/views/team_notification_settings.h"
#include "services/views/update_dialog.h"
#include "state/app_model.h"
#include "storage/git_setup_sheet.h"
#include "storage/storage_view.h"
#include "storage/team_workspace_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/composer/team_conversation_rename_sheet.h"
#include "team/composer/team_image_attachments_view.h"
#include "team/composer/team_saved_prompts_row.h"
#include "team/conversation/team_unread_view.h"
#include "team/dock/workspace_problem_sheet.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/members/team_runtime_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "work/run_detail.h"
#include "work/task_batch_sheet.h"
#include "work/task_closure_sheet.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/views/steps_sheet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kelm::test {

// Builds dialogs on demand from a table, and collects the dialog classes declared in the sources
// so that the table can be checked against them. A row's make runs over a world that already holds
// project p1, collection c1 and entry e1; the caller shows the dialog, then may run the row's fill
// and after it grow. Typing skips hidden fields, so showing comes first. What rows change, such as
// the scripted core's replies, stays in the world, which has to outlive its dialogs. This
// notification centre reports itself unavailable and drops whatever is posted.
class DialogReturnCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return false; }
    void post(const DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
};

// The names the world's records carry; a sweep over long names passes its own.
struct DialogNames {
    QString project = QStringLiteral("Website");
    // Qt reads a single & in a button or menu text as the mark of a shortcut, so this name also
    // exercises captions that have to escape it.
    QString collection = QStringLiteral("R&D");
    QString entry = QStringLiteral("Ship it");
    QString member = QStringLiteral("Ada");
    QString conversation = QStringLiteral("Launch");
    QString occurrence = QStringLiteral("Tidy up");
    QString space = QStringLiteral("Docs");
    QString document = QStringLiteral("Guide");
    QString prompt = QStringLiteral("Hi");
    QString file = QStringLiteral("shot.png");
};

// What the dialogs are built over: a started application model with one project and one collection.
struct DialogReturnWorld {
    DialogNames names;
    // Declared before the journal and the notifications because both take its defaults while they
    // are constructed; being destroyed in reverse order, they go before the defaults they refer
    // to.
    RunDetailHarness harness;
    MaintenanceRunState runState;
    IntegrationCredentialJournal journal{harness.defaults(), QStringLiteral("normal")};
    // The lambda runs at once, during member initialisation, so it may only touch members declared
    // above it; it uses harness alone. The environment keeps a pointer to the harness's defaults,
    // and each call of makeCenter returns a new centre.
    TeamNotifications notifications{[this] {
        TeamNotificationsEnvironment environment;
        environment.makeCenter = [] { return std::make_shared<DialogReturnCenter>(); };
        environment.defaults = &harness.defaults();
        environment.fromBundle = [] { return true; };
        environment.applicationActive = [] { return false; };
        return environment;
    }()};
    UpdateController updates{UpdateSettings{}, false};
    // Links that the image preview asks to open, in the order asked; its row appends them here
    // instead of handing them to the desktop.
    QList<QUrl> revealed;

    // The offscreen platform the tests run on opens no link: no browser or file manager starts.
    explicit DialogReturnWorld(DialogNames given = {})
        : names(std::move(given)) {
        // These ids are repeated in project(), collection() and entry() below, so a dialog given
        // one of those records finds the same one in the model. Change an id in both places.
        SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = {projectJson("p1", names.project)};
        snapshot.collections = {collectionJson("c1", "p1", names.collection, 0)};
        snapshot.entries = {entryJson("e1", "c1", names.entry)};
        // The reply has to be scripted before the refresh asks for it, and the refresh is awaited
        // so that a dialog built right after construction already finds the records in the model.
        harness.fixture.serve(snapshot);
        await(harness.model().refresh());
    }

    AppModel &app() { return harness.model(); }
    TeamModel &team() { return harness.model().team(); }

    // This and the builders after it return plain values and are static, so a row can make a
    // record without asking the model. They take the names as an argument so that a sweep over
    // long names reaches these records too.
    static Project project(const DialogNames &names = {}) {
        Project project;
        project.id = QStringLiteral("p1");
        project.name = names.project;
        project.timezone = QStringLiteral("UTC");
        return project;
    }
    static Collection collection(const DialogNames &names = {}) {
        Collection collection;
        collection.id = QStringLiteral("c1");
        collection.projectId = QStringLiteral("p1");
        collection.name = names.collection;
        collection.roadmapMode = QStringLiteral("list");
        return collection;
    }
    static Entry entry(const DialogNames &names = {}) {
        Entry entry;
        entry.id = QStringLiteral("e1");
        entry.collectionId = QStringLiteral("c1");
        entry.title = names.entry;
        entry.origin = QStringLiteral("human");
        entry.placement = QStringLiteral("backlog");
        return entry;
    }
    // Belongs to p1, the world's project. The id m1 is what conversation() and the rows with a
    // member and conversation pair refer to.
    static TeamMember member(const DialogNames &names = {}) {
        TeamMember member;
        member.id = QStringLiteral("m1");
        member.projectId = QStringLiteral("p1");
        member.name = names.member;
        member.status = QStringLiteral("active");
        member.savedPrompts = QList<TeamSavedPrompt>{};
        return member;
    }
    // Its id is the same text as the collection's, c1. In the rows, c1 next to m1 means this
    // conversation, while the schedule editor's c1 is the collection.
    static TeamConversation conversation(const DialogNames &names = {}) {
        TeamConversation conversation;
        conversation.id = QStringLiteral("c1");
        conversation.memberId = QStringLiteral("m1");
        conversation.title = names.conversation;
        return conversation;
    }
    static Occurrence occurrence(const DialogNames &names = {}) {
        Occurrence occurrence;
        occurrence.id = QStringLiteral("o1");
        occurrence.scheduleId = QStringLiteral("s1");
        occurrence.projectId = QStringLiteral("p1");
        occurrence.title = names.occurrence;
        occurrence.status = QStringLiteral("ready");
        return occurrence;
    }
    static KnowledgeSpace space(const DialogNames &names = {}) {
        KnowledgeSpace space;
        space.id = QStringLiteral("k1");
        space.scope = QStringLiteral("project");
        space.name = names.space;
        space.projectId = QStringLiteral("p1");
        return space;
    }
    // Lies in the space k1 that space() describes, so the two ids have to change together.
    static KnowledgeDocument document(const DialogNames &names = {}) {
        KnowledgeDocument document;
        document.id = QStringLiteral("d1");
        document.spaceId = QStringLiteral("k1");
        document.title = names.document;
        return document;
    }
};

// An aggregate filled by position: a row may stop after the last field it needs, but one that has
// only a grow must hold the places of submit and fill with {}. A class may have several rows, one
// for each form it takes, as NameSheet has for a project and for a collection.
struct DialogRow {
    const char *name; // the class, as the sources name it
    // Returns a new dialog that the caller owns and deletes. It may also script the core first, as
    // the row of TeamWorkspaceSheet does.
    std::function<QDialog *(DialogReturnWorld &)> make;
    // The button Return in a field runs once `fill` has filled what enables it; empty when Return in a
    // field runs nothing.
    QString submit = {};
    // Runs on a dialog that is already shown, since typeInto passes over fields that are not
    // visible.
    std::function<void(QDialog &)> fill = {};
    // Fills it as a person does who makes it tallest (many steps, an error shown); every disclosure is
    // opened besides.
    std::function<void(DialogReturnWorld &, QDialog &)> grow = {};
};

// Types `text` into the `index`th visible line edit of `dialog` that is not part of a box.
inline void typeInto(QDialog &dialog, qsizetype index, const QString &text) {
    // Counts only the edits that pass the test below, from 0, in the order findChildren returns
    // them. A new visible field ahead of the wanted one therefore shifts the index that rows have
    // to pass.
    qsizetype seen = 0;
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        // Leaves out edits in another window that is a child of the dialog, hidden ones, and the
        // inner edit of a spin box or an editable combo box, which is an ordinary QLineEdit child
        // of that box.
        if (edit->window() != &dialog || !edit->isVisible() ||
            qobject_cast<QAbstractSpinBox *>(edit->parent()) || qobject_cast<QComboBox *>(edit->parent()))
            continue;
        // Compares before it counts: for index 2 the first two eligible edits raise seen to 1 and
        // 2, and the third one matches.
        if (seen++ == index) {
            edit->setFocus();
            // Selecting what is there makes the keys replace it. When grow types into field 0
            // after fill has put "Tidy up" there, the field ends with the new text alone.
            edit->selectAll();
            // Key events go through the edit's validator and emit textEdited, which setText would
            // not do.
            QTest::keyClicks(edit, text);
            // Lets queued work that follows from the typing run before the caller looks at the
            // dialog.
            QCoreApplication::processEvents();
            return;
        }
    }
    // Marks the test as failed but does not stop it, so the caller carries on with the field
    // unfilled.
    ADD_FAILURE() << "no line edit " << index << " in " << dialog.metaObject()->className();
}

// Every dialog class of the application, each built as its screen builds it.
inline const std::vector<DialogRow> &dialogRows() {
    using W = DialogReturnWorld;
    // Built at the first call and then shared by all tests of the program. The rows' functions
    // capture nothing and take the world as an argument, so no row keeps hold of a world that has
    // gone.
    static const std::vector<DialogRow> rows = {
        {"OccurrenceDetail",
         [](W &w) { return new OccurrenceDetail(w.app(), w.runState, W::occurrence(w.names)); }},
        {"MemberMaintenanceView",
         [](W &w) { return new MemberMaintenanceView(w.app(), W::member(w.names)); }},
        {"ScheduleEditor",
         [](W &w) { return new ScheduleEditor(w.app(), ScheduleRequest::make(std::nullopt, QString("c1"))); },
         "Save task", [](QDialog &d) { typeInto(d, 0, "Tidy up"); },
         [](W &w, QDialog &d) {
             // Saved, and refused by the core: its message shows under the form. The core quotes a name
             // cut to 80 characters.
             typeInto(d, 0, w.names.occurrence);
             // A name of 100 characters becomes 79 and an ellipsis, 80 in all; one of exactly 80
             // stays whole.
             const QString quoted = w.names.occurrence.size() > 80 ? w.names.occurrence.left(79) + u'\u2026'
                                                                   : w.names.occurrence;
             // Scripted before the click below, so the save meets the refusal.
             w.harness.core().reply(
                 "schedule.save",
                 FakeReply::failure(
                     QStringLiteral("The scheduled task \u201c%1\u201d was changed elsewhere. Close "
                                    "the editor, then try again with the current version.")
                         .arg(quoted)));
             // Finds the button by its exact caption. If the caption changes, nothing is clicked,
             // no error arrives, and the wait below fails the test.
             for (QPushButton *button : d.findChildren<QPushButton *>())
                 if (button->text() == QLatin1String("Save task"))
                     button->click();
             // The refusal arrives through the event loop, so the test spins until the editor
             // holds it. The cast holds because this row's make returns a ScheduleEditor.
             EXPECT_TRUE(spinUntil([&] { return static_cast<ScheduleEditor &>(d).error().has_value(); }))
                 << "the schedule editor showed no error";
         }},
        {"IntakeSheet", [](W &w) { return new IntakeSheet(w.app(), W::collection(w.names)); }},
        {"TeamDeliveriesSheet",
         [](W &w) { return new TeamDeliveriesSheet(w.app(), w.team(), W::member(w.names)); }},
        {"ManageProjectsSheet", [](W &w) { return new ManageProjectsSheet(w.app()); }},
        {"ProjectGroupEditor", [](W &w) { return new ProjectGroupEditor(w.app(), std::nullopt); }, "Save",
         [](QDialog &d) { typeInto(d, 0, "R&D group"); }},
        {"ProjectActionSheet",
         [](W &w) {
             // With false the sheet renames the project, which is why the row's submit is Rename.
             return new ProjectActionSheet(w.app(), ProjectAction{W::project(w.names), false});
         },
         "Rename"},
        {"ProjectActionSheet",
         [](W &w) {
             // With true the same class asks about deleting the project. Its submit is empty:
             // Return in the name field must not delete anything.
             return new ProjectActionSheet(w.app(), ProjectAction{W::project(w.names), true});
         },
         {},
         {},
         [](W &w, QDialog &d) {
             // Checked again once the core says what the deletion would remove: the sheet asks for the name.
             const QJsonObject project{{"id", "p1"},
                                       {"name", w.names.project},
                                       {"timezone", "UTC"},
                                       {"createdAt", "2026-01-01T00:00:00Z"},
                                       {"revision", 1}};
             const QJsonObject counts{{"collections", 3},   {"entries", 12}, {"tasks", 2},
                                      {"conversations", 4}, {"members", 2},  {"schedules", 1}};
             // Has to be in place before Try again is clicked, as that click makes the sheet ask
             // anew.
             w.harness.core().reply(
                 "project.deletion",
                 FakeReply::ok(QJsonDocument(QJsonObject{{"project", project}, {"counts", counts}})
                                   .toJson(QJsonDocument::Compact)));
             auto &sheet = static_cast<ProjectActionSheet &>(d);
             // Only a visible Try again is clicked, so a sheet that is not offering it is left
             // alone.
             for (QPushButton *button : d.findChildren<QPushButton *>())
                 if (button->text() == QLatin1String("Try again") && button->isVisible())
                     button->click();
             EXPECT_TRUE(spinUntil([&] { return sheet.preview().has_value(); }))
                 << "Delete project did not show what it would delete";
             // Typed only after the preview has come: the name field is not asked for earlier, and
             // typeInto would find no visible edit. The text is the world's project name, the same
             // as in the reply above.
             typeInto(d, 0, w.names.project);
         }},
        {"WorkspaceProblemSheet",
         [](W &w) {
             return new WorkspaceProblemSheet(w.team(), TeamWorkspaceTarget{"m1", "c1"});
         }},
        {"TeamSavedPromptEditor",
         [](W &w) {
             return new TeamSavedPromptEditor(w.team(), W::member(w.names),
                                              TeamSavedPrompt{"q1", w.names.prompt}, false);
         }},
        {"TeamImagePreview",
         [](W &w) {
             TeamImageAttachment image;
             image.id = QStringLiteral("i1");
             image.name = w.names.file;
             // Points at no real file, so the preview is built for a picture it cannot read, and
             // the test needs no image on disk.
             image.path = QStringLiteral("/nonexistent/") + w.names.file;
             // The callback holds the world by reference, so the dialog must not outlive it.
             return new TeamImagePreview(image, [&w](const QUrl &url) { w.revealed.append(url); });
         }},
        {"TeamConversationRenameSheet",
         [](W &w) { return new TeamConversationRenameSheet(w.team(), W::conversation(w.names)); }, "Rename"},
        {"TeamMemberActionSheet",
         [](W &w) {
             return new TeamMemberActionSheet(
                 w.app(), w.team(), TeamMemberAction{W::member(w.names), TeamMemberAction::Kind::Remove});
         }},
        {"TeamMemberActionSheet",
         [](W &w) {
             // Moved from another project to this one, chosen by its name.
             TeamMember member = W::member(w.names);
             // Differs from the world's p1, which leaves p1 as a project the member can be moved
             // to.
             member.projectId = QStringLiteral("p0");
             return new TeamMemberActionSheet(w.app(), w.team(),
                                              TeamMemberAction{member, TeamMemberAction::Kind::Move});
         }},
        {"TeamRuntimeSheet", [](W &w) { return new TeamRuntimeSheet(w.team()); }},
        {"CodexAccountsSheet", [](W &w) { return new CodexAccountsSheet(w.team()); }, "Add and sign in",
         [](QDialog &d) { typeInto(d, 0, "Work"); }},
        {"TeamMemberSheet",
         [](W &w) { return new TeamMemberSheet(w.app(), w.team(), W::member(w.names), false); }},
        {"TeamUnreadView", [](W &w) { return new TeamUnreadView(w.team(), "m1", "c1", TeamLinkActions{}); }},
        {"CompanionSetup", [](W &w) { return new CompanionSetup(w.team()); }},
        {"TeamNotificationSettings", [](W &w) { return new TeamNotificationSettings(w.notifications); }},
        {"UpdateDialog", [](W &w) { return new UpdateDialog(w.updates); }},
        {"FeedbackSheet", [](W &w) { return new FeedbackSheet(w.app().feedback()); }, "Send feedback",
         [](QDialog &d) {
             // Sets the text directly in every plain text edit, because typeInto only knows line
             // edits.
             for (QPlainTextEdit *edit : d.findChildren<QPlainTextEdit *>())
                 edit->setPlainText(QStringLiteral("The roadmap scrolls back to the top."));
             QCoreApplication::processEvents();
         }},
        {"ReleaseEditor",
         [](W &w) {
             ReleaseBuild build;
             // Only the project is set; the editor opens on a build whose other fields have their
             // defaults.
             build.projectId = QStringLiteral("p1");
             return new ReleaseEditor(w.app(), build);
         }},
        {"SharedWorkflowNameSheet", [](W &) { return new SharedWorkflowNameSheet(); }, "Create and link",
         [](QDialog &d) { typeInto(d, 0, "Review"); }},
        {"StepsSheet", [](W &w) { return new StepsSheet(w.app(), W::collection(w.names)); }},
        {"IntegrationsSheet",
         [](W &w) { return new IntegrationsSheet(w.app(), w.team(), std::nullopt, nullptr, &w.journal); }},
        {"ConnectionsSheet", [](W &w) { return new ConnectionsSheet(w.app()); }},
        {"AccessPairingSheet", [](W &w) { return new AccessPairingSheet(w.app().client(), [] {}); },
         "Open Access and pair"},
        {"ConnectionEditorSheet",
         [](W &w) { return new ConnectionEditorSheet(w.app(), std::nullopt, QString("p1"), {}); },
         "Create token", [](QDialog &d) { typeInto(d, 0, "Laptop"); }},
        {"IntegrationEditor",
         [](W &w) {
             return new IntegrationEditor(
                 w.app().client(), std::nullopt, [] {}, w.journal);
         },
         "Save",
         [](QDialog &d) {
             typeInto(d, 0, "Tracker");
             // Index 2 is the third eligible line edit; the one between it and the name is left as
             // it opened.
             typeInto(d, 2, "secret-token");
         }},
        {"StorageView", [](W &w) { return new StorageView(w.team(), false); }},
        {"WorkspaceGitSheet", [](W &w) { return new WorkspaceGitSheet(w.team(), "m1", "c1"); }, "Set target",
         [](QDialog &d) { typeInto(d, 0, "main"); }},
        {"GitSetupSheet", [](W &w) { return new GitSetupSheet(w.team(), W::member(w.names)); }},
        {"TeamWorkspaceSheet",
         [](W &w) {
             // A worktree in a folder of a long name, with files that freeing the space removes.
             QJsonObject worktree = storedWorktreeJson("c1");
             // Replaces the sample record's texts with the world's names, so that long names reach
             // this sheet through the core's reply.
             worktree.insert("title", w.names.conversation);
             worktree.insert("memberName", w.names.member);
             // One folder name of 200 characters without a space, so a label that wraps only
             // between words finds no place to break inside it.
             worktree.insert("path",
                             "/home/" + QString(200, u'd') + "/.local/share/corvanta-kelm/worktrees/c1");
             worktree.insert("excluded", QJsonArray{".env", "node_modules/", "build/", "dist/", ".cache/",
                                                    "coverage/", "tmp/", w.names.file});
             // Scripted in make and not in grow, so the answer is ready even if the sheet asks
             // while it opens. The reply stays with the core for later dialogs over the same
             // world.
             w.harness.core().reply("team.storage.list",
                                    FakeReply::ok(storageBytes(storageListJson(QJsonArray{worktree}))));
             return new TeamWorkspaceSheet(w.team(), TeamWorkspaceTarget{"m1", "c1"});
         },
         {},
         {},
         [](W &, QDialog &d) {
             // May be null if no label has that object name; the wait below checks for it, so the
             // test then fails with its message instead of crashing.
             auto *folder = d.findChild<QLabel *>(QStringLiteral("folder"));
             EXPECT_TRUE(spinUntil([&] { return folder && !folder->text().isEmpty(); }))
                 << "Free up space did not show the worktree";
             // The list of what freeing the space removes, open.
             for (QToolButton *toggle : d.findChildren<QToolButton *>())
                 if (toggle->text() == QLatin1String("Folders and files to remove") && !toggle->isChecked())
                     toggle->click();
         }},
        {"TaskClosureSheet",
         [](W &w) {
             QJsonObject json = runJson("r1", 5);
             json.insert("title", w.names.entry);
             // Decoded from JSON, so the run is filled by the same kind of decoding as a record in
             // a reply, and only the title is changed from the sample.
             const TaskRun run = decodeRecord<TaskRun>(QJsonDocument(json).toJson());
             return new TaskClosureSheet(w.app(),
                                         TaskClosureRequest::make(run, TaskClosureOutcome::completed));
         }},
        {"TaskBatchSheet", [](W &w) { return new TaskBatchSheet(w.app(), w.team()); }},
        {"RunDetail",
         [](W &w) { return new RunDetail(w.app(), "r1", std::nullopt); },
         {},
         {},
         [](W &w, QDialog &) {
             // The task in Work with a dozen steps, the first done with a closing note.
             QJsonObject run = runJson("r1", 5);
             // The changed run goes into both the details and the summary below, so the two agree
             // on its title and checkpoint.
             run.insert("title", w.names.entry);
             run.insert("checkpoint", w.names.entry);
             QJsonArray steps;
             // Gives s1 to s12: s1 is completed and the other eleven are pending.
             for (int i = 1; i <= 12; ++i)
                 steps.append(stepJson(QStringLiteral("s%1").arg(i), "r1", i,
                                       i == 1 ? "completed" : "pending", w.names.prompt));
             // A summary names the steps only once the run's details have come.
             w.harness.core().reply("system.workDetail", FakeReply::ok(detailJson(run, steps)));
             // Comes after the details are scripted, so a request for them that the summary sets
             // off already finds its answer.
             w.harness.setWork(summaryWork({run}, steps));
         }},
        {"KnowledgeEditor",
         [](W &w) { return new KnowledgeEditor(w.app().knowledge(), KnowledgeDraft::newDocument("k1")); },
         "Save", [](QDialog &d) { typeInto(d, 0, "Guide"); }},
        {"KnowledgeHistorySheet",
         [](W &w) { return new KnowledgeHistorySheet(w.app().knowledge(), W::document(w.names)); }},
        {"KnowledgeAccessSheet",
         [](W &w) { return new KnowledgeAccessSheet(w.app().knowledge(), W::space(w.names)); },
         "Save access"},
        {"EntryDetailSheet", [](W &w) { return new EntryDetailSheet(w.app(), "e1"); }},
        {"RemoveCollectionSheet",
         [](W &w) { return new RemoveCollectionSheet(w.app(), W::collection(w.names)); }},
        {"NameSheet", [](W &w) { return new NameSheet(w.app(), NameSheet::Kind::Project); }, "Create",
         [](QDialog &d) { typeInto(d, 0, "R&D"); }},
        {"NameSheet", [](W &w) { return new NameSheet(w.app(), NameSheet::Kind::Collection); }, "Create",
         [](QDialog &d) { typeInto(d, 0, "R&D"); }},
        {"NewEntrySheet",
         [](W &w) {
             NewEntryRequest request;
             // The same placement as the world's entry().
             request.placement = QStringLiteral("backlog");
             return new NewEntrySheet(w.app(), W::collection(w.names), request);
         },
         "Add entry", [](QDialog &d) { typeInto(d, 0, "Ship it"); }},
        {"TrashSheet", [](W &w) { return new TrashSheet(w.app()); }},
        {"EntryPlanningView", [](W &w) { return new EntryPlanningView(w.app(), W::entry(w.names), false); }},
        {"HistorySheet", [](W &w) { return new HistorySheet(w.app(), {"e1"}, w.names.entry); }},
        {"MilestonesView", [](W &w) { return new MilestonesView(w.app(), W::collection(w.names)); }},
    };
    return rows;
}

// The classes of the sources that derive a dialog, directly or through another, and for each class the
// classes that derive it: every "class X : public Y" of src/.
struct DialogClasses {
    // Holds classes declared in the sources only; the Qt dialog classes that start the search are
    // not added.
    QSet<QString> dialogs;
    QMultiHash<QString, QString> derived; // base -> class
};

// Works in two passes. The first records each base and class pair, the second walks from the Qt
// dialogs down to whatever derives them. The pairs must be complete before the walk, because a
// subclass may be read before its base.
inline DialogClasses dialogClassesOfTheSources() {
    // Matches "class X : public Y" and "class X final : public Y", also across line breaks, and
    // captures X and the first base, Y. A dialog has to be declared in this form to be found; a
    // forward declaration or an enum class does not match.
    const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))"));
    DialogClasses found;
    for (const SourceText &source : applicationSources(true)) {
        for (auto match = declaration.globalMatch(source.text); match.hasNext();) {
            const QRegularExpressionMatch declared = match.next();
            // The captures are swapped on purpose: the second is the base, which is the key, so
            // one lookup gives all classes that derive it directly.
            found.derived.insert(declared.captured(2), declared.captured(1));
        }
    }
    // The Qt classes a dialog may start from. A class that derives another Qt dialog is found only
    // if that one is added here.
    QStringList pending{"QDialog", "QMessageBox", "QInputDialog", "QFileDialog", "QWizard"};
    while (!pending.isEmpty()) {
        // The order of taking names does not matter to the result. With A deriving QDialog and B
        // deriving A, taking QDialog adds A, and taking A later adds B. A name that nothing
        // derives gives an empty list and just drops out.
        const QString base = pending.takeLast();
        for (const QString &name : found.derived.values(base))
            if (!found.dialogs.contains(name)) {
                // Recorded when it is queued, so each class is queued once, even if its
                // declaration was matched several times, and the loop comes to an end.
                found.dialogs.insert(name);
                pending.append(name);
            }
    }
    return found;
}

} // namespace kelm::test
