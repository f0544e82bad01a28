// Return acts on the control that has the focus, in every dialog and sheet of the application: a focused
// button runs itself and nothing else; a switch or check box, which often applies at once, never changes;
// a field runs the one button its row names (once filled so that the button is enabled) or nothing, never
// Cancel; and no action that cannot be undone is ever reached from another control. Every switch a dialog
// shows is tried. The table names every dialog class, and a second check fails when a dialog class appears
// in the sources without a row here.
#include "../schedules/schedule_json.h"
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
#include "every_dialog.h"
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
#include "screen_settled.h"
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
#include "ui/focus/opening_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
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
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kelm {
namespace {

using namespace test;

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

bool takesReturnItself(const QWidget &control) {
    auto *plain = qobject_cast<const QPlainTextEdit *>(&control);
    auto *rich = qobject_cast<const QTextEdit *>(&control);
    return (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly());
}

struct Press {
    QString control;
    enum class Kind { Button, Toggle, Field } kind = Kind::Field;
    bool changed = false;     // a switch or check box changed its state
    QStringList ran;          // the buttons whose action ran
    bool takesReturn = false; // a multi-line editor, which makes a new line of it
    bool boundLive = false;   // the button Return is bound to could be pressed
    bool openedOn = false;    // the dialog opened on the control and the keyboard never left it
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
    // A request the last press started (feedback sent through a model the rows share) may still be
    // running on a busy machine, and a sheet that waits for it refuses every press.
    EXPECT_TRUE(spinUntil([&] { return !opened.dialog || !ui::isBusy(opened.dialog.data()); }))
        << row.name << " still waits for the request the last press started";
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
                      {},
                      takesReturnItself(*control)};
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
        QPushButton *bound = ui::returnButton(*opened.dialog);
        press->boundLive = bound && bound->isEnabled() && bound->isVisible();
        press->openedOn = ui::holdsOpeningFocus(*control);
        pressReturnOn(*control);
        closePopups.stop();
    }
    closeDialog(opened);
    return press;
}

// The sheets whose Return is bound to one button wherever the focus is (their rows open with Space, their
// buttons press with Space), each with that button. A dialog may bind one where this table names none; a
// sheet named here must.
const QHash<QString, QString> &returnBoundTo() {
    static const QHash<QString, QString> bound{
        {QStringLiteral("IntakeSheet"), QStringLiteral("Done")},
        {QStringLiteral("TrashSheet"), QStringLiteral("Done")},
        {QStringLiteral("HistorySheet"), QStringLiteral("Done")},
        {QStringLiteral("KnowledgeHistorySheet"), QStringLiteral("Close")},
        {QStringLiteral("OccurrenceDetail"), QStringLiteral("Done")},
        {QStringLiteral("EntryPlanningView"), QStringLiteral("Save")},
        {QStringLiteral("StepsSheet"), QStringLiteral("Save steps")},
    };
    return bound;
}

// The button Return presses wherever the focus is in `dialog`, by name; empty when it binds none.
QString boundButtonOf(QDialog &dialog) {
    QPushButton *button = ui::returnButton(dialog);
    return button ? controlName(*button) : QString();
}

TEST(DialogReturnTest, EveryDialogRunsOnlyTheFocusedControl) {
    DialogReturnWorld world;
    for (const DialogRow &row : dialogRows()) {
        QStringList toggles;
        QString bound;
        {
            Opened opened = openDialog(world, row);
            toggles = togglesOf(*opened.dialog);
            bound = boundButtonOf(*opened.dialog);
            if (QPushButton *button = ui::returnButton(*opened.dialog)) {
                EXPECT_TRUE(button->isDefault())
                    << row.name << ": \"" << bound.toStdString() << "\" is not shown as the default";
            }
            closeDialog(opened);
        }
        if (const QString named = returnBoundTo().value(QString::fromLatin1(row.name)); !named.isEmpty()) {
            EXPECT_EQ(bound, named) << row.name << ": Return is bound to the wrong button, or to none";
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
            if (!bound.isEmpty()) {
                submitted = submitted || press->ran == QStringList{row.submit};
                if (press->kind == Press::Kind::Field && press->takesReturn)
                    EXPECT_TRUE(press->ran.isEmpty())
                        << where.toStdString() << " ran " << press->ran.join(", ").toStdString();
                else
                    EXPECT_EQ(press->ran, press->boundLive ? QStringList{bound} : QStringList())
                        << where.toStdString() << ": Return is \"" << bound.toStdString()
                        << "\" wherever the focus is";
                if (press->kind == Press::Kind::Toggle) {
                    tried.append(press->control);
                    EXPECT_FALSE(press->changed) << where.toStdString() << ": Return changed it";
                }
                continue;
            }
            switch (press->kind) {
            case Press::Kind::Button:
                // Where the dialog opened is no choice of the person's: that button does not run.
                EXPECT_EQ(press->ran, press->openedOn ? QStringList() : QStringList{press->control})
                    << where.toStdString();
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

// Each dialog opened as the application opens it, Return pressed where it opened: the keyboard's place at
// opening is no choice of the person's, so Return runs the dialog's bound button or, in a field the dialog
// chose, that field's; never a button it merely opened on.
TEST(DialogReturnTest, WhereADialogOpensNeverChangesWhatReturnDoes) {
    DialogReturnWorld world;
    QStringList faults;
    // The dialogs that opened with the keyboard elsewhere, which this checks nothing of.
    QStringList unchecked;
    // Those whose Return this did check: a table that opened none, or few, proves nothing.
    qsizetype checked = 0;
    for (const DialogRow &row : dialogRows()) {
        QPointer<QDialog> dialog = row.make(world);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList ran;
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            QObject::connect(button, &QAbstractButton::clicked, dialog,
                             [&ran, name = controlName(*button)] { ran.append(name); });
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.data())) << row.name;
        QString waiting;
        EXPECT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(*dialog)).isEmpty(); }))
            << row.name << " never settled: " << waiting.toStdString();
        ASSERT_TRUE(spinPastPosted()) << row.name << ": what its opening handed on never ran";
        QWidget *opened = QApplication::focusWidget();
        if (opened && opened->window() == dialog) {
            const QString where = QString::fromLatin1(row.name) + " opened on " + controlName(*opened);
            QPushButton *bound = ui::returnButton(*dialog);
            const bool boundLive = bound && bound->isEnabled() && bound->isVisible();
            QTimer closePopups;
            closePopups.setInterval(0);
            QObject::connect(&closePopups, &QTimer::timeout, [] {
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
            closePopups.start();
            QTest::keyClick(opened, Qt::Key_Return);
            QCoreApplication::processEvents();
            closePopups.stop();
            QStringList allowed;
            if (boundLive)
                allowed.append(controlName(*bound));
            else if (!qobject_cast<QAbstractButton *>(opened) && !row.submit.isEmpty())
                allowed.append(row.submit);
            for (const QString &name : std::as_const(ran)) {
                if (!allowed.contains(name))
                    faults.append(where + ": Return ran \"" + name + "\"");
            }
            if (boundLive && ran.isEmpty() && !takesReturnItself(*opened))
                faults.append(where + ": Return did not run \"" + controlName(*bound) + "\"");
            ++checked;
        } else {
            unchecked.append(QString::fromLatin1(row.name));
        }
        delete dialog.data();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // Every dialog opens with the keyboard in it: one that does not leaves Return to the window behind.
    EXPECT_TRUE(unchecked.isEmpty()) << unchecked.size() << " of " << dialogRows().size()
                                     << " dialogs opened with the keyboard outside them, so what Return does "
                                        "there was never checked: "
                                     << unchecked.join(", ").toStdString();
    EXPECT_EQ(checked, qsizetype(dialogRows().size())) << "Return was checked in too few of the dialogs";
    EXPECT_GT(checked, 20) << "Return was checked in " << checked
                           << " dialogs, far fewer than the application has";
}

// The sheets bound to "Done" in the states a person meets them in: Trash listing entries, and after one is
// restored; an entry's activity; a loop run that stopped or needs attention, whose sheet opens on the run's
// own buttons. Return closes the sheet from where it opened and from every control, and the run stays
// where it was.
TEST(DialogReturnTest, ReturnPressesDoneInTheSheetsThatListThings) {
    DialogReturnWorld world;
    SnapshotJson snapshot;
    snapshot.projectId = QStringLiteral("p1");
    snapshot.projects = {projectJson("p1", world.names.project)};
    snapshot.collections = {collectionJson("c1", "p1", world.names.collection, 0)};
    QJsonObject trashed = entryJson("e2", "c1", "Old idea", 1);
    trashed.insert("deletedAt", "2024-05-02T09:00:00Z");
    QJsonObject trashedToo = entryJson("e3", "c1", "Older idea", 2);
    trashedToo.insert("deletedAt", "2024-05-02T08:00:00Z");
    snapshot.entries = {entryJson("e1", "c1", world.names.entry), trashed, trashedToo};
    const auto run = [](const QString &id, const QString &state) {
        return QJsonObject{{"id", id},
                           {"scheduleId", "s1"},
                           {"projectId", "p1"},
                           {"title", "Run " + id},
                           {"notes", "Look."},
                           {"dueAt", "2026-03-02T09:00:00Z"},
                           {"coveredThrough", "2026-03-02T09:00:00Z"},
                           {"status", "ready"},
                           {"result", ""},
                           {"targets", QJsonArray{}},
                           {"revision", 1},
                           {"dispatchState", state},
                           {"assignedMemberId", "m1"}};
    };
    snapshot.occurrences = {run("o2", "stopped"), run("o3", "needs_attention")};
    QJsonObject schedule = test::scheduleJson("s1", "Docs");
    schedule.insert("projectId", "p1");
    snapshot.schedules = {schedule};
    world.harness.fixture.serve(snapshot);
    world.harness.core().reply("entry.restore", FakeReply::ok("{}"));
    await(world.app().refresh());
    ASSERT_EQ(world.app().snapshot().occurrences.size(), 2);
    const auto occurrence = [&](const QString &id) {
        for (const Occurrence &candidate : world.app().snapshot().occurrences)
            if (candidate.id == id)
                return candidate;
        return Occurrence{};
    };

    const struct {
        const char *what;
        std::function<QDialog *()> make;
        std::function<void(QDialog &)> before = {};
    } cases[] = {
        {"Trash listing entries", [&] { return new TrashSheet(world.app()); }},
        {"Trash after a restore", [&] { return new TrashSheet(world.app()); },
         [&](QDialog &sheet) {
             auto *list = sheet.findChild<QListView *>();
             ASSERT_TRUE(list);
             list->setFocus(Qt::TabFocusReason);
             list->setCurrentIndex(list->model()->index(0, 0));
             QTest::keyClick(list, Qt::Key_Space);
             ASSERT_TRUE(spinUntil([&] { return world.harness.core().count("entry.restore") > 0; }))
                 << "Space restored nothing";
             const auto *rows = qobject_cast<const TrashListModel *>(list->model());
             ASSERT_TRUE(rows) << "the trash lists no rows of its own";
             ASSERT_TRUE(spinUntil([&] { return !rows->restoring(); })) << "the restore never ended";
         }},
        {"an entry's activity", [&] { return new HistorySheet(world.app(), {"e1"}, world.names.entry); }},
        {"a stopped run",
         [&] { return new OccurrenceDetail(world.app(), world.runState, occurrence("o2")); }},
        {"a run that needs attention",
         [&] { return new OccurrenceDetail(world.app(), world.runState, occurrence("o3")); }},
    };
    const QStringList acting{"maintenance.attention", "team.maintenance.retry", "team.stop"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Once where the sheet opened, then on each control it shows.
        for (qsizetype index = -1;; ++index) {
            QPointer<QDialog> sheet = c.make();
            sheet->setAttribute(Qt::WA_DeleteOnClose, false);
            sheet->open();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
            QString waiting;
            ASSERT_TRUE(spinUntil([&] { return (waiting = sheetNotSettled(*sheet)).isEmpty(); }))
                << "the sheet never settled: " << waiting.toStdString();
            ASSERT_TRUE(spinPastPosted()) << "what the sheet's opening handed on never ran";
            if (c.before)
                c.before(*sheet);
            QStringList ran;
            for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
                QObject::connect(button, &QAbstractButton::clicked, sheet,
                                 [&ran, name = controlName(*button)] { ran.append(name); });
            QWidget *control = QApplication::focusWidget();
            if (index >= 0) {
                const QList<QWidget *> controls = focusableControls(*sheet);
                if (index >= controls.size()) {
                    delete sheet.data();
                    break;
                }
                control = controls.at(index);
                control->setFocus(Qt::TabFocusReason);
            }
            ASSERT_TRUE(control && control->window() == sheet) << "the sheet has no keyboard";
            const QString where = controlName(*control);
            const QList<FakeCore::Call> before = world.harness.core().calls();
            QTest::keyClick(control, Qt::Key_Return);
            QCoreApplication::processEvents();
            EXPECT_EQ(ran, QStringList{"Done"}) << "Return on " << where.toStdString();
            EXPECT_FALSE(sheet->isVisible()) << "Return on " << where.toStdString() << " left the sheet open";
            ASSERT_TRUE(spinPastPosted())
                << "what Return on " << where.toStdString() << " handed on never ran";
            for (const FakeCore::Call &call : world.harness.core().calls().mid(before.size()))
                EXPECT_FALSE(acting.contains(call.method))
                    << "Return on " << where.toStdString() << " sent " << call.method.toStdString();
            delete sheet.data();
            QCoreApplication::processEvents();
        }
    }
}

TEST(DialogReturnTest, EveryDialogClassOfTheSourcesIsInTheTable) {
    QSet<QString> listed;
    for (const DialogRow &row : dialogRows())
        listed.insert(QString::fromLatin1(row.name));
    const DialogClasses classes = dialogClassesOfTheSources();
    const QSet<QString> &dialogs = classes.dialogs;
    const QMultiHash<QString, QString> &derived = classes.derived;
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

// Tab in a multi-line field of a form moves on, as it does from every other field, and types no tab
// character: Shift+Tab alone was the way out of "Instructions" and "Markdown", and Escape then found
// unsaved changes. Every editable multi-line field of every dialog is tried both ways.
TEST(DialogReturnTest, EveryMultiLineFieldPassesTabOn) {
    DialogReturnWorld world;
    QStringList tried;
    for (const DialogRow &row : dialogRows()) {
        Opened opened = openDialog(world, row);
        for (QWidget *control : std::as_const(opened.controls)) {
            auto *plain = qobject_cast<QPlainTextEdit *>(control);
            auto *rich = qobject_cast<QTextEdit *>(control);
            if ((!plain || plain->isReadOnly()) && (!rich || rich->isReadOnly()))
                continue;
            const QString where =
                QString::fromLatin1(row.name) + QStringLiteral(" · ") + controlName(*control);
            tried.append(where);
            const auto text = [&] { return plain ? plain->toPlainText() : rich->toPlainText(); };
            const QString before = text();
            for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
                control->setFocus(Qt::OtherFocusReason);
                QCoreApplication::processEvents();
                ASSERT_EQ(opened.dialog->focusWidget(), control) << where.toStdString();
                QTest::keyClick(control, key);
                EXPECT_NE(opened.dialog->focusWidget(), control)
                    << where.toStdString() << ": " << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab") << " stayed";
                EXPECT_EQ(text(), before) << where.toStdString() << ": Tab typed into the field";
            }
        }
        closeDialog(opened);
    }
    for (const char *field : {"TeamMemberSheet · Instructions", "KnowledgeEditor · Markdown"})
        EXPECT_TRUE(tried.contains(QString::fromUtf8(field))) << field << " was not tried";
}

} // namespace
} // namespace kelm
