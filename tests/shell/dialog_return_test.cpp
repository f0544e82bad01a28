// Return acts on the control that has the focus, in every dialog and sheet of the application: a focused
// button runs itself and nothing else; a switch or check box, which often applies at once, never changes;
// a field runs the one button its row names (once filled so that the button is enabled) or nothing, never
// Cancel; and no action that cannot be undone is ever reached from another control. Every switch a dialog
// shows is tried. The table names every dialog class, and a second check fails when a dialog class appears
// in the sources without a row here.
#include "../work/return_key_cases.h"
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
#include "work/run_detail.h"
#include "work/task_batch_sheet.h"
#include "work/task_closure_sheet.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/views/steps_sheet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kelm {
namespace {

using namespace test;

class DialogReturnCenter : public NotificationCenter {
public:
    QCoro::Task<bool> available() override { co_return false; }
    void post(const DesktopNotification &) override {}
    void remove(const QStringList &) override {}
    void removeAll() override {}
};

// What the dialogs are built over: a started application model with one project and one collection.
struct DialogReturnWorld {
    RunDetailHarness harness;
    MaintenanceRunState runState;
    IntegrationCredentialJournal journal{harness.defaults(), QStringLiteral("normal")};
    TeamNotifications notifications{[this] {
        TeamNotificationsEnvironment environment;
        environment.makeCenter = [] { return std::make_shared<DialogReturnCenter>(); };
        environment.defaults = &harness.defaults();
        environment.fromBundle = [] { return true; };
        environment.applicationActive = [] { return false; };
        return environment;
    }()};
    UpdateController updates{UpdateSettings{}, false};
    QList<QUrl> revealed;

    // The offscreen platform the tests run on opens no link: no browser or file manager starts.
    DialogReturnWorld() {
        SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = {projectJson("p1", "Website")};
        snapshot.collections = {collectionJson("c1", "p1", "R&D", 0)};
        snapshot.entries = {entryJson("e1", "c1", "Ship it")};
        harness.fixture.serve(snapshot);
        await(harness.model().refresh());
    }

    AppModel &app() { return harness.model(); }
    TeamModel &team() { return harness.model().team(); }

    static Project project() {
        Project project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Website");
        project.timezone = QStringLiteral("UTC");
        return project;
    }
    static Collection collection() {
        Collection collection;
        collection.id = QStringLiteral("c1");
        collection.projectId = QStringLiteral("p1");
        collection.name = QStringLiteral("R&D");
        collection.roadmapMode = QStringLiteral("list");
        return collection;
    }
    static Entry entry() {
        Entry entry;
        entry.id = QStringLiteral("e1");
        entry.collectionId = QStringLiteral("c1");
        entry.title = QStringLiteral("Ship it");
        entry.origin = QStringLiteral("human");
        entry.placement = QStringLiteral("backlog");
        return entry;
    }
    static TeamMember member() {
        TeamMember member;
        member.id = QStringLiteral("m1");
        member.projectId = QStringLiteral("p1");
        member.name = QStringLiteral("Ada");
        member.status = QStringLiteral("active");
        member.savedPrompts = QList<TeamSavedPrompt>{};
        return member;
    }
    static TeamConversation conversation() {
        TeamConversation conversation;
        conversation.id = QStringLiteral("c1");
        conversation.memberId = QStringLiteral("m1");
        conversation.title = QStringLiteral("Launch");
        return conversation;
    }
    static Occurrence occurrence() {
        Occurrence occurrence;
        occurrence.id = QStringLiteral("o1");
        occurrence.scheduleId = QStringLiteral("s1");
        occurrence.projectId = QStringLiteral("p1");
        occurrence.title = QStringLiteral("Tidy up");
        occurrence.status = QStringLiteral("ready");
        return occurrence;
    }
    static KnowledgeSpace space() {
        KnowledgeSpace space;
        space.id = QStringLiteral("k1");
        space.scope = QStringLiteral("project");
        space.name = QStringLiteral("Docs");
        space.projectId = QStringLiteral("p1");
        return space;
    }
    static KnowledgeDocument document() {
        KnowledgeDocument document;
        document.id = QStringLiteral("d1");
        document.spaceId = QStringLiteral("k1");
        document.title = QStringLiteral("Guide");
        return document;
    }
};

struct DialogRow {
    const char *name; // the class, as the sources name it
    std::function<QDialog *(DialogReturnWorld &)> make;
    // The button Return in a field runs once `fill` has filled what enables it; empty when Return in a
    // field runs nothing.
    QString submit = {};
    std::function<void(QDialog &)> fill = {};
};

// Types `text` into the `index`th visible line edit of `dialog` that is not part of a box.
void typeInto(QDialog &dialog, qsizetype index, const QString &text) {
    qsizetype seen = 0;
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (edit->window() != &dialog || !edit->isVisible() ||
            qobject_cast<QAbstractSpinBox *>(edit->parent()) || qobject_cast<QComboBox *>(edit->parent()))
            continue;
        if (seen++ == index) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QCoreApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no line edit " << index << " in " << dialog.metaObject()->className();
}

// Every dialog class of the application, each built as its screen builds it.
const std::vector<DialogRow> &dialogRows() {
    using W = DialogReturnWorld;
    static const std::vector<DialogRow> rows = {
        {"OccurrenceDetail", [](W &w) { return new OccurrenceDetail(w.app(), w.runState, W::occurrence()); }},
        {"MemberMaintenanceView", [](W &w) { return new MemberMaintenanceView(w.app(), W::member()); }},
        {"ScheduleEditor",
         [](W &w) { return new ScheduleEditor(w.app(), ScheduleRequest::make(std::nullopt, QString("c1"))); },
         "Save task", [](QDialog &d) { typeInto(d, 0, "Tidy up"); }},
        {"IntakeSheet", [](W &w) { return new IntakeSheet(w.app(), W::collection()); }},
        {"TeamDeliveriesSheet", [](W &w) { return new TeamDeliveriesSheet(w.app(), w.team(), W::member()); }},
        {"ManageProjectsSheet", [](W &w) { return new ManageProjectsSheet(w.app()); }},
        {"ProjectGroupEditor", [](W &w) { return new ProjectGroupEditor(w.app(), std::nullopt); }, "Save",
         [](QDialog &d) { typeInto(d, 0, "R&D group"); }},
        {"ProjectActionSheet",
         [](W &w) {
             return new ProjectActionSheet(w.app(), ProjectAction{W::project(), false});
         },
         "Rename"},
        {"ProjectActionSheet",
         [](W &w) {
             return new ProjectActionSheet(w.app(), ProjectAction{W::project(), true});
         }},
        {"WorkspaceProblemSheet",
         [](W &w) {
             return new WorkspaceProblemSheet(w.team(), TeamWorkspaceTarget{"m1", "c1"});
         }},
        {"TeamSavedPromptEditor",
         [](W &w) {
             return new TeamSavedPromptEditor(w.team(), W::member(), TeamSavedPrompt{"q1", "Hi"}, false);
         }},
        {"TeamImagePreview",
         [](W &w) {
             TeamImageAttachment image;
             image.id = QStringLiteral("i1");
             image.name = QStringLiteral("shot.png");
             image.path = QStringLiteral("/nonexistent/shot.png");
             return new TeamImagePreview(image, [&w](const QUrl &url) { w.revealed.append(url); });
         }},
        {"TeamConversationRenameSheet",
         [](W &w) { return new TeamConversationRenameSheet(w.team(), W::conversation()); }, "Rename"},
        {"TeamMemberActionSheet",
         [](W &w) {
             return new TeamMemberActionSheet(w.app(), w.team(),
                                              TeamMemberAction{W::member(), TeamMemberAction::Kind::Remove});
         }},
        {"TeamRuntimeSheet", [](W &w) { return new TeamRuntimeSheet(w.team()); }},
        {"CodexAccountsSheet", [](W &w) { return new CodexAccountsSheet(w.team()); }, "Add and sign in",
         [](QDialog &d) { typeInto(d, 0, "Work"); }},
        {"TeamMemberSheet", [](W &w) { return new TeamMemberSheet(w.app(), w.team(), W::member(), false); }},
        {"TeamUnreadView", [](W &w) { return new TeamUnreadView(w.team(), "m1", "c1", TeamLinkActions{}); }},
        {"CompanionSetup", [](W &w) { return new CompanionSetup(w.team()); }},
        {"TeamNotificationSettings", [](W &w) { return new TeamNotificationSettings(w.notifications); }},
        {"UpdateDialog", [](W &w) { return new UpdateDialog(w.updates); }},
        {"FeedbackSheet", [](W &w) { return new FeedbackSheet(w.app().feedback()); }, "Send feedback",
         [](QDialog &d) {
             for (QPlainTextEdit *edit : d.findChildren<QPlainTextEdit *>())
                 edit->setPlainText(QStringLiteral("The roadmap scrolls back to the top."));
             QCoreApplication::processEvents();
         }},
        {"ReleaseEditor",
         [](W &w) {
             ReleaseBuild build;
             build.projectId = QStringLiteral("p1");
             return new ReleaseEditor(w.app(), build);
         }},
        {"SharedWorkflowNameSheet", [](W &) { return new SharedWorkflowNameSheet(); }, "Create and link",
         [](QDialog &d) { typeInto(d, 0, "Review"); }},
        {"StepsSheet", [](W &w) { return new StepsSheet(w.app(), W::collection()); }},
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
             typeInto(d, 2, "secret-token");
         }},
        {"StorageView", [](W &w) { return new StorageView(w.team(), false); }},
        {"WorkspaceGitSheet", [](W &w) { return new WorkspaceGitSheet(w.team(), "m1", "c1"); }, "Set target",
         [](QDialog &d) { typeInto(d, 0, "main"); }},
        {"GitSetupSheet", [](W &w) { return new GitSetupSheet(w.team(), W::member()); }},
        {"TeamWorkspaceSheet",
         [](W &w) {
             return new TeamWorkspaceSheet(w.team(), TeamWorkspaceTarget{"m1", "c1"});
         }},
        {"TaskClosureSheet",
         [](W &w) {
             const TaskRun run = decodeRecord<TaskRun>(QJsonDocument(runJson("r1", 5)).toJson());
             return new TaskClosureSheet(w.app(),
                                         TaskClosureRequest::make(run, TaskClosureOutcome::completed));
         }},
        {"TaskBatchSheet", [](W &w) { return new TaskBatchSheet(w.app(), w.team()); }},
        {"RunDetail", [](W &w) { return new RunDetail(w.app(), "r1", std::nullopt); }},
        {"KnowledgeEditor",
         [](W &w) { return new KnowledgeEditor(w.app().knowledge(), KnowledgeDraft::newDocument("k1")); },
         "Save", [](QDialog &d) { typeInto(d, 0, "Guide"); }},
        {"KnowledgeHistorySheet",
         [](W &w) { return new KnowledgeHistorySheet(w.app().knowledge(), W::document()); }},
        {"KnowledgeAccessSheet",
         [](W &w) { return new KnowledgeAccessSheet(w.app().knowledge(), W::space()); }, "Save access"},
        {"EntryDetailSheet", [](W &w) { return new EntryDetailSheet(w.app(), "e1"); }},
        {"RemoveCollectionSheet", [](W &w) { return new RemoveCollectionSheet(w.app(), W::collection()); }},
        {"NameSheet", [](W &w) { return new NameSheet(w.app(), NameSheet::Kind::Project); }, "Create",
         [](QDialog &d) { typeInto(d, 0, "R&D"); }},
        {"NameSheet", [](W &w) { return new NameSheet(w.app(), NameSheet::Kind::Collection); }, "Create",
         [](QDialog &d) { typeInto(d, 0, "R&D"); }},
        {"NewEntrySheet",
         [](W &w) {
             NewEntryRequest request;
             request.placement = QStringLiteral("backlog");
             return new NewEntrySheet(w.app(), W::collection(), request);
         },
         "Add entry", [](QDialog &d) { typeInto(d, 0, "Ship it"); }},
        {"TrashSheet", [](W &w) { return new TrashSheet(w.app()); }},
        {"EntryPlanningView", [](W &w) { return new EntryPlanningView(w.app(), W::entry(), false); }},
        {"HistorySheet", [](W &w) { return new HistorySheet(w.app(), {"e1"}, "Ship it"); }},
        {"MilestonesView", [](W &w) { return new MilestonesView(w.app(), W::collection()); }},
    };
    return rows;
}

// Words of the actions that cannot be undone.
bool irreversible(const QString &label) {
    static const QRegularExpression words(
        QStringLiteral(
            R"(\b(delete|remove|revoke|trash|clean|approve|archive|close task|mark as removed|free)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(label).hasMatch();
}

QString controlName(const QWidget &control) {
    if (auto *button = qobject_cast<const QAbstractButton *>(&control)) {
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        if (!text.isEmpty())
            return text;
    }
    if (!control.accessibleName().isEmpty())
        return control.accessibleName();
    if (!control.objectName().isEmpty())
        return control.objectName();
    return QString::fromLatin1(control.metaObject()->className());
}

bool isField(const QWidget &widget) {
    return qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QComboBox *>(&widget) ||
           qobject_cast<const QAbstractSpinBox *>(&widget) || qobject_cast<const QPlainTextEdit *>(&widget) ||
           qobject_cast<const QTextEdit *>(&widget) || qobject_cast<const QAbstractItemView *>(&widget);
}

// The controls a person can Tab to in `dialog`, in a stable order: buttons and check boxes, then fields.
QList<QWidget *> focusableControls(QDialog &dialog) {
    QList<QWidget *> controls;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (widget->window() != &dialog || !widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // A line edit inside a combo or spin box is the box's own.
        if (qobject_cast<QLineEdit *>(widget) && widget->parentWidget() && isField(*widget->parentWidget()))
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || isField(*widget))
            controls.append(widget);
    }
    return controls;
}

struct Press {
    QString control;
    enum class Kind { Button, Toggle, Field } kind = Kind::Field;
    bool changed = false; // a switch or check box changed its state
    QStringList ran;      // the buttons whose action ran
};

bool isToggle(const QWidget &widget) {
    auto *button = qobject_cast<const QAbstractButton *>(&widget);
    return button && button->isCheckable();
}

// The switches and check boxes `dialog` shows a person, whatever their focus policy: each must be tried.
QStringList togglesOf(QDialog &dialog) {
    QStringList toggles;
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        if (button->window() == &dialog && button->isCheckable() && button->isVisibleTo(&dialog) &&
            button->isEnabled())
            toggles.append(controlName(*button));
    return toggles;
}

struct Opened {
    QPointer<QDialog> dialog;
    QList<QWidget *> controls;
};

Opened openDialog(DialogReturnWorld &world, const DialogRow &row) {
    Opened opened{row.make(world), {}};
    opened.dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    opened.dialog->show();
    QCoreApplication::processEvents();
    if (row.fill)
        row.fill(*opened.dialog);
    opened.controls = focusableControls(*opened.dialog);
    return opened;
}

void closeDialog(Opened &opened) {
    delete opened.dialog.data();
    QCoreApplication::processEvents();
}

// Builds the dialog afresh, presses Return on its `index`th control and reports what ran; nullopt once
// there is no such control.
std::optional<Press> pressReturnOnControl(DialogReturnWorld &world, const DialogRow &row, qsizetype index) {
    Opened opened = openDialog(world, row);
    const QList<QWidget *> &controls = opened.controls;
    std::optional<Press> press;
    if (index < controls.size()) {
        QWidget *control = controls.at(index);
        press = Press{controlName(*control),
                      isToggle(*control)                                    ? Press::Kind::Toggle
                      : qobject_cast<QAbstractButton *>(control) != nullptr ? Press::Kind::Button
                                                                            : Press::Kind::Field,
                      false,
                      {}};
        for (QAbstractButton *button : opened.dialog->findChildren<QAbstractButton *>()) {
            QObject::connect(button, &QAbstractButton::clicked, opened.dialog,
                             [&press, name = controlName(*button)] { press->ran.append(name); });
            if (button == control)
                QObject::connect(button, &QAbstractButton::toggled, opened.dialog,
                                 [&press] { press->changed = true; });
        }
        // A button with a menu opens it in a loop of its own: close it as soon as it is up.
        QTimer closePopups;
        closePopups.setInterval(0);
        QObject::connect(&closePopups, &QTimer::timeout, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        closePopups.start();
        pressReturnOn(*control);
        closePopups.stop();
    }
    closeDialog(opened);
    return press;
}

TEST(DialogReturnTest, EveryDialogRunsOnlyTheFocusedControl) {
    DialogReturnWorld world;
    for (const DialogRow &row : dialogRows()) {
        QStringList toggles;
        {
            Opened opened = openDialog(world, row);
            toggles = togglesOf(*opened.dialog);
            closeDialog(opened);
        }
        qsizetype pressed = 0;
        bool submitted = false;
        QStringList tried;
        for (qsizetype index = 0;; ++index) {
            const std::optional<Press> press = pressReturnOnControl(world, row, index);
            if (!press)
                break;
            ++pressed;
            const QString where = QString::fromLatin1(row.name) + QStringLiteral(" · ") + press->control;
            switch (press->kind) {
            case Press::Kind::Button:
                EXPECT_EQ(press->ran, QStringList{press->control}) << where.toStdString();
                break;
            case Press::Kind::Toggle:
                tried.append(press->control);
                EXPECT_FALSE(press->changed) << where.toStdString() << ": Return changed it";
                EXPECT_TRUE(press->ran.isEmpty())
                    << where.toStdString() << " ran " << press->ran.join(", ").toStdString();
                break;
            case Press::Kind::Field:
                // A field submits its dialog or does nothing: never Cancel, never another action.
                if (!press->ran.isEmpty()) {
                    EXPECT_EQ(press->ran, QStringList{row.submit}) << where.toStdString();
                    submitted = submitted || press->ran == QStringList{row.submit};
                }
                for (const QString &ran : press->ran)
                    EXPECT_FALSE(irreversible(ran)) << where.toStdString() << " ran " << ran.toStdString();
                break;
            }
        }
        EXPECT_GT(pressed, 0) << row.name << " shows no control to press Return on";
        if (!row.submit.isEmpty()) {
            EXPECT_TRUE(submitted) << row.name << ": Return in no field ran " << row.submit.toStdString();
        }
        for (const QString &toggle : toggles)
            EXPECT_TRUE(tried.contains(toggle))
                << row.name << " holds the switch or check box \"" << toggle.toStdString()
                << "\" and the table never pressed Return on it";
    }
}

TEST(DialogReturnTest, EveryDialogClassOfTheSourcesIsInTheTable) {
    QSet<QString> listed;
    for (const DialogRow &row : dialogRows())
        listed.insert(QString::fromLatin1(row.name));
    // Every "class X : public Y" of the sources, then the classes that derive a dialog, directly or not.
    const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))"));
    QMultiHash<QString, QString> derived; // base -> class
    QDirIterator files(QStringLiteral(KELM_SOURCE_DIR "/src"),
                       {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = declaration.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            derived.insert(found.captured(2), found.captured(1));
        }
    }
    QStringList pending{"QDialog", "QMessageBox", "QInputDialog", "QFileDialog", "QWizard"};
    QSet<QString> dialogs;
    while (!pending.isEmpty()) {
        const QString base = pending.takeLast();
        for (const QString &name : derived.values(base))
            if (!dialogs.contains(name)) {
                dialogs.insert(name);
                pending.append(name);
            }
    }
    EXPECT_GT(dialogs.size(), 20) << "the scan found too few dialogs to be looking in the right place";
    for (const QString &name : dialogs) {
        // A base that only its subclasses make is covered by theirs.
        bool covered = listed.contains(name);
        for (const QString &subclass : derived.values(name))
            covered = covered || listed.contains(subclass);
        EXPECT_TRUE(covered) << name.toStdString() << " derives a dialog and is not in the table";
    }
    for (const QString &name : listed)
        EXPECT_TRUE(dialogs.contains(name))
            << name.toStdString() << " is in the table but no dialog of the sources";
}

} // namespace
} // namespace kelm
