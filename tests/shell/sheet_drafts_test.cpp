// What a person types into a sheet is written as it is typed to a file only the user can read, and offered
// again only to the sheet of the same thing: every dialog says what it edits or that it keeps nothing;
// confirmations, filters and text the program fills are never kept; a draft older than what was saved
// since is offered beside it. Ctrl+Q quits from every dialog, and what was typed comes back after a restart.
#include "every_dialog.h"
#include "main_window_fixture.h"
#include "platform/draft_store.h"
#include "services/feedback/feedback_model.h"
#include "shell/main_window.h"
#include "ui/sheets/sheet_drafts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelm {
namespace {

using test::DialogReturnWorld;
using test::DialogRow;

// Reads the text of the three kinds of field the tests type into. A null pointer or any other
// widget gives an empty string, so the result of QHash::value() for an absent name can be passed
// straight in: a comparison with an expected text then fails instead of crashing.
QString textOf(const QWidget *field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return QString();
}

// Names a field in failure messages by its class and its accessible name, or its object name where
// that is empty, such as QLineEdit "secret" for a field with an object name alone. The field must
// not be null.
QString nameOf(const QWidget *field) {
    const QString name = field->accessibleName().isEmpty() ? field->objectName() : field->accessibleName();
    return QString::fromLatin1(field->metaObject()->className()) + QStringLiteral(" \"") + name +
           QStringLiteral("\"");
}

// Types `text` over what the field holds, key by key, as a person would.
void typeOver(QWidget *field, const QString &text) {
    // The whole content is selected by hand once the field has focus, so the first key replaces
    // it. An empty `text` sends no key at all and so leaves the old content in place, selected.
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->selectAll();
    // Line breaks are sent as Return keys between the pieces: "a\nb" becomes a, Return, b. In a
    // QLineEdit Return does not insert anything and may press a dialog's default button, so text
    // with several lines belongs in the multi-line fields.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
    // Lets work that the key presses queued run before the caller reads the field or destroys its
    // sheet.
    QCoreApplication::processEvents();
}

// A file that can't be opened reads as empty, so a test can poll with contains() before the file
// has been written for the first time.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application ending without a word (kill -9) once what was typed reached the disk, and starting
// again: a new store reads the file and takes the place of the one before.
class Restarts {
public:
    Restarts() = default;
    // Takes back just the store this object attached itself. If restart() never ran, m_store is
    // null and the store that was attached before stays as it was.
    ~Restarts() {
        if (m_store)
            SheetDrafts::detach(m_store.get());
    }
    // A copy would share m_store, and both destructors would then detach the same store.
    Restarts(const Restarts &) = delete;
    Restarts &operator=(const Restarts &) = delete;

    // Reads path and workspace from the attached store, flushes it, and attaches a new store over
    // the same file, so what a sheet shows afterwards has been through the disk. The two strings
    // are copied first because `before` may be gone once m_store is replaced. A failing ASSERT
    // leaves only this function; the calling test carries on.
    void restart() {
        DraftStore *before = SheetDrafts::store();
        ASSERT_NE(before, nullptr) << "no draft store is attached: the application keeps no sheet's text";
        const QString path = before->filePath();
        const QString workspace = before->workspace();
        // What the writer puts on the disk by itself within its delay (the test of the file shows it does).
        ASSERT_TRUE(before->flush());
        // Detached while m_store still holds it, since the assignment that follows gives up this
        // object's share. On the first restart m_store is null, and the store attached by others
        // is replaced by attach() alone.
        if (m_store)
            SheetDrafts::detach(m_store.get());
        m_store = std::make_shared<DraftStore>(path, workspace);
        SheetDrafts::attach(m_store);
    }
    // Asks SheetDrafts on every call instead of using m_store, so it also works before the first
    // restart. A store must be attached, and a reference kept across restart() is no longer the
    // current one.
    DraftStore &store() { return *SheetDrafts::store(); }

private:
    // Null until the first restart(), then the store of the latest one, shared with SheetDrafts
    // through attach().
    std::shared_ptr<DraftStore> m_store;
};

// Rows the shared table builds otherwise: the member sheets that add, the rename of a member and the
// edit of a document.
const std::vector<DialogRow> &moreRows() {
    using W = DialogReturnWorld;
    // Built once and shared by all sweeps. The builders capture nothing and take the world as an
    // argument, so the table can outlive each test's world. Each call makes a new dialog, which
    // the caller has to delete.
    static const std::vector<DialogRow> rows = {
        {"TeamMemberSheet (add)",
         [](W &w) { return new TeamMemberSheet(w.app(), w.team(), std::nullopt, false); }},
        {"TeamMemberSheet (Chief of Staff)",
         [](W &w) { return new TeamMemberSheet(w.app(), w.team(), std::nullopt, true); }},
        {"TeamMemberActionSheet (rename)",
         [](W &w) {
             return new TeamMemberActionSheet(
                 w.app(), w.team(), TeamMemberAction{W::member(w.names), TeamMemberAction::Kind::Rename});
         }},
        {"KnowledgeEditor (edit)",
         [](W &w) {
             // The body is set so that the field opens with saved text: the sweep of older drafts
             // compares the field with what it held before typing, and an empty field would tell
             // it less.
             KnowledgeDocument document = W::document(w.names);
             document.body = QStringLiteral("The guide as saved.");
             return new KnowledgeEditor(w.app().knowledge(), KnowledgeDraft::editing(document));
         }},
        {"ScheduleEditor (edit)",
         [](W &w) {
             // A task as it would come back from the core, with an id and a revision. The sweep of
             // older drafts passes over a sheet whose target names no revision, and it lists this
             // row among those it must have reached.
             ScheduledTask task;
             task.id = QStringLiteral("s1");
             task.projectId = QStringLiteral("p1");
             task.title = QStringLiteral("Tidy up");
             task.notes = QStringLiteral("The instructions as saved.");
             task.recurrence = QStringLiteral("daily");
             task.localTime = QStringLiteral("09:00");
             task.startDate = QStringLiteral("2026-01-05");
             task.timezone = QStringLiteral("UTC");
             task.enabled = true;
             task.revision = 3;
             task.targets = {QStringLiteral("c1")};
             return new ScheduleEditor(w.app(), ScheduleRequest::make(task));
         }},
        {"ReleaseEditor (edit build record)",
         [](W &w) {
             // Starts from a fresh draft and turns it into a recorded build. The fixed id matters:
             // the row is built several times in one test, and each opening has to be the same
             // build for its draft to be found again.
             ReleaseBuild build = ReleaseBuild::draft(QStringLiteral("p1"));
             build.id = QStringLiteral("B1");
             build.title = QStringLiteral("The build as saved");
             build.revision = 2;
             return new ReleaseEditor(w.app(), build);
         }},
        {"ConnectionEditorSheet (configure)",
         [](W &w) {
             Credential credential;
             credential.id = QStringLiteral("cr1");
             credential.name = QStringLiteral("Laptop agent");
             credential.projectIds = {QStringLiteral("p1")};
             credential.revision = 4;
             return new ConnectionEditorSheet(w.app(), credential, QStringLiteral("p1"), {});
         }},
        {"ProjectGroupEditor (rename)",
         [](W &w) {
             return new ProjectGroupEditor(
                 w.app(), ProjectGroup{QStringLiteral("g1"), QStringLiteral("Clients"), 0, 2});
         }},
    };
    return rows;
}

// Joins the shared table and the rows above into a new vector. The insert takes begin() and end()
// from two calls of moreRows(), which is valid only because both return a reference to the same
// static vector.
std::vector<DialogRow> everyDialog() {
    std::vector<DialogRow> rows = test::dialogRows();
    rows.insert(rows.end(), moreRows().begin(), moreRows().end());
    return rows;
}

// Every dialog of the sources: it says what it edits or that it keeps nothing; an edit of a saved thing
// names the revision it opened (or a draft would come back over newer work); each kept field has a name of
// its own (a text comes back to the field of its name, wherever that field now stands); no search is kept.
TEST(SheetDrafts, EveryDialogWithAFieldSaysWhatItEditsOrThatItKeepsNothingAndKeepsNoSearch) {
    DialogReturnWorld world;
    // Offenders are collected over the whole sweep and checked after the loop, so one run names
    // all the dialogs at fault for a rule and not just the first.
    QStringList silent;
    QStringList keptSearches;
    QStringList noRevision;
    QStringList unnamed;
    int declaring = 0;
    for (const DialogRow &row : everyDialog()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> dialog(row.make(world));
        dialog->show();
        QCoreApplication::processEvents();
        // editableFields() is the wider question, whether there is anything to type into; fields()
        // below gives those whose text is kept. A dialog without an editable field has nothing to
        // declare and is left out.
        const QList<QWidget *> fields = SheetDrafts::editableFields(*dialog);
        if (fields.isEmpty())
            continue;
        // Counts how many kept fields answer to each name. An empty name is reported even when it
        // occurs once, and a shared one from the second field on: two fields called notes are
        // listed as ("notes" x2).
        QHash<QString, int> names;
        for (QWidget *field : SheetDrafts::fields(*dialog))
            ++names[SheetDrafts::fieldName(*field)];
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            // The arg() call belongs to the last literal alone, so a percent sign in a field's
            // name is not taken for a placeholder.
            if (it.key().isEmpty() || it.value() > 1)
                unnamed.append(QString::fromLatin1(row.name) + QStringLiteral(" (\"") + it.key() +
                               QStringLiteral("\" x%1)").arg(it.value()));
        }
        // A search or a filter is never a draft: a field named so must be marked so.
        for (QWidget *field : SheetDrafts::fields(*dialog)) {
            const auto *line = qobject_cast<QLineEdit *>(field);
            // Object name, accessible name and placeholder are joined with blanks, so no word is
            // formed across two of them. The blank after "find " matters as well: "Find a task"
            // matches, while "findings" does not.
            const QString said = (field->objectName() + QLatin1Char(' ') + field->accessibleName() +
                                  QLatin1Char(' ') + (line ? line->placeholderText() : QString()))
                                     .toLower();
            if (said.contains(QStringLiteral("search")) || said.contains(QStringLiteral("filter")) ||
                said.contains(QStringLiteral("find ")))
                keptSearches.append(QString::fromLatin1(row.name) + QStringLiteral(" (") + nameOf(field) +
                                    QStringLiteral(")"));
        }
        // Three cases: not declared at all goes into `silent`; declared without a target means the
        // dialog keeps nothing, and nothing further is asked of it; declared with a target is
        // checked for its kind and revision.
        if (!SheetDrafts::declared(*dialog)) {
            silent.append(QString::fromLatin1(row.name) + QStringLiteral(" (") + nameOf(fields.first()) +
                          QStringLiteral(")"));
        } else if (const std::optional<DraftTarget> target = SheetDrafts::target(*dialog)) {
            ++declaring;
            EXPECT_FALSE(target->kind.isEmpty()) << row.name;
            // A sheet that starts empty has no saved text that a draft could cover, so it may go
            // without a revision. For the others the revision is what tells an older draft from a
            // current one.
            if (!target->startsEmpty && !target->revision)
                noRevision.append(QString::fromLatin1(row.name) + QStringLiteral(" (") + target->kind +
                                  QStringLiteral(")"));
        }
    }
    EXPECT_TRUE(silent.isEmpty()) << "dialogs with fields that say neither what they edit nor that they keep "
                                     "nothing: "
                                  << silent.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(keptSearches.isEmpty()) << "search and filter fields kept as drafts: "
                                        << keptSearches.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(noRevision.isEmpty()) << "sheets that edit a saved thing and name no revision it opened: "
                                      << noRevision.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(unnamed.isEmpty()) << "kept fields without a name of their own (name, fields so named): "
                                   << unnamed.join(QStringLiteral(", ")).toStdString();
    // Keeps the sweep from passing with nothing checked: if dialogs stopped declaring a target the
    // lists above would stay empty too. At least eleven have to declare one.
    EXPECT_GT(declaring, 10) << "the sweep opened too few sheets that keep drafts to mean anything";
}

// The world showing project `projectID` of two, each with one collection and two conversations.
void showProject(DialogReturnWorld &world, const QString &projectID) {
    test::SnapshotJson snapshot;
    snapshot.projectId = projectID;
    snapshot.projects = {test::projectJson("p1", "Website"), test::projectJson("p2", "Shop")};
    snapshot.collections = {test::collectionJson("c1", "p1", "R&D", 0),
                            test::collectionJson("c2", "p2", "Ops", 0)};
    snapshot.entries = {test::entryJson("e1", "c1", "Ship it")};
    // The snapshot has to be in place before refresh() asks for it, and the refresh is awaited so
    // that project() already answers with the new project when the caller builds its sheet. With
    // no project shown the check compares against an empty string and fails.
    world.harness.fixture.serve(snapshot);
    test::await(world.app().refresh());
    ASSERT_EQ(world.app().project() ? world.app().project()->id : QString(), projectID);
}

// For each row the sheet of thing 0 is typed into and destroyed without being ended, then the
// store is restarted. The sheet of thing 1 must not show that text, and cancelling it must not
// harm the draft. The sheet of thing 0 then shows the text again if the row is kept, and doesn't
// if it is not.
TEST(SheetDrafts, ADraftIsOfferedOnlyToTheSheetOfTheSameThingAndConfirmationsAndFiltersNever) {
    using W = DialogReturnWorld;
    struct Row {
        const char *name;
        // The sheet for thing 0 or thing 1 (a project, a conversation), the world showing it.
        std::function<QDialog *(W &, int)> make;
        // Chooses both the fields and the expectation. True: the fields SheetDrafts keeps, whose
        // text must come back. False: all editable fields, whose text must reach neither the disk
        // nor the next opening.
        bool kept;
    };
    const auto project = [](int thing) { return thing == 0 ? QStringLiteral("p1") : QStringLiteral("p2"); };
    const QList<Row> rows = {
        // Each opening makes its build afresh, with an id of its own, as Releases does.
        {"Record build",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             return new ReleaseEditor(w.app(), ReleaseBuild::draft(project(thing)));
         },
         true},
        {"Use as baseline",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             ReleaseBuild recorded = ReleaseBuild::draft(project(thing));
             recorded.version = QStringLiteral("1.2");
             recorded.status = QStringLiteral("available");
             recorded.revision = 3;
             return new ReleaseEditor(w.app(), recorded.baselineDraft());
         },
         true},
        {"New collection",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             return new NameSheet(w.app(), NameSheet::Kind::Collection);
         },
         true},
        {"Start selected tasks",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             return new TaskBatchSheet(w.app(), w.team());
         },
         true},
        {"Rename conversation, both titled alike",
         [](W &w, int thing) {
             // Only the id tells the two conversations apart, c1 for thing 0 and c2 for thing 1. A
             // draft found by its title would turn up in both.
             TeamConversation conversation = W::conversation();
             conversation.id = thing == 0 ? QStringLiteral("c1") : QStringLiteral("c2");
             conversation.title = QStringLiteral("New conversation");
             return new TeamConversationRenameSheet(w.team(), conversation);
         },
         true},
        {"Milestones' filter",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             // The ids follow showProject(): c1 lies in p1 and c2 in p2, so the collection belongs
             // to the project being shown.
             Collection collection = W::collection();
             collection.id = thing == 0 ? QStringLiteral("c1") : QStringLiteral("c2");
             collection.projectId = project(thing);
             return new MilestonesView(w.app(), collection);
         },
         false},
        {"Delete project's typed name",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             // Both projects carry the same name here, so the id is the only difference between
             // the two sheets.
             Project which = W::project();
             which.id = project(thing);
             which.name = QStringLiteral("Website");
             return new ProjectActionSheet(w.app(), ProjectAction{which, true});
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // World and restarts are made anew for each row, so no draft passes from one row to the
        // next. The order counts: `run` is destroyed first and detaches its store while the world
        // still exists.
        DialogReturnWorld world;
        Restarts run;
        // A field never kept is typed into as much as the others.
        const auto fieldsOf = [&row](const QDialog &dialog) {
            return row.kept ? SheetDrafts::fields(dialog) : SheetDrafts::editableFields(dialog);
        };
        // Maps a field's position in the list to the text it held after typing. The positions are
        // used again for the later openings, so the same sheet has to list its fields in the same
        // order each time.
        QHash<qsizetype, QString> typed;
        {
            std::unique_ptr<QDialog> first(row.make(world, 0));
            first->show();
            QCoreApplication::processEvents();
            const QList<QWidget *> fields = fieldsOf(*first);
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (!fields[i]->isEnabled())
                    continue;
                typeOver(fields[i], QStringLiteral("%1 typed for the first %2").arg(row.name).arg(i));
                // The text is read back from the field instead of taken from what was sent,
                // because a field may shorten or reshape its input. In the first row the first
                // field is sent "Record build typed for the first 0".
                typed.insert(i, textOf(fields[i]));
            }
            ASSERT_FALSE(typed.isEmpty()) << "no field to type into";
        } // gone without ending, as at a kill
        run.restart();
        // Read after restart() has flushed, so text that was wrongly kept would be in the file by
        // now and its absence means something.
        const QByteArray disk = fileBytes(run.store().filePath());
        if (!row.kept) {
            for (const QString &text : std::as_const(typed))
                EXPECT_FALSE(disk.contains(text.toUtf8())) << "what is never kept reached the disk";
        }
        {
            std::unique_ptr<QDialog> other(row.make(world, 1));
            other->show();
            QCoreApplication::processEvents();
            const QList<QWidget *> fields = fieldsOf(*other);
            for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
                // The other thing's sheet may have fewer fields. Positions it lacks are passed
                // over here, whereas the reopened sheet of the same thing must have them all.
                if (it.key() < fields.size()) {
                    EXPECT_NE(textOf(fields[it.key()]), it.value())
                        << nameOf(fields[it.key()]).toStdString()
                        << " of the other thing was given its draft";
                }
            }
            other->reject(); // cancelling the other thing's sheet leaves this one's draft
        }
        std::unique_ptr<QDialog> same(row.make(world, 0));
        same->show();
        QCoreApplication::processEvents();
        const QList<QWidget *> fields = fieldsOf(*same);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            ASSERT_LT(it.key(), fields.size());
            if (row.kept) {
                EXPECT_EQ(textOf(fields[it.key()]).toStdString(), it.value().toStdString())
                    << nameOf(fields[it.key()]).toStdString() << " did not offer again what was typed for it";
            } else {
                EXPECT_NE(textOf(fields[it.key()]), it.value())
                    << nameOf(fields[it.key()]).toStdString() << " was filled again with what was typed";
            }
        }
        // Both sheets of the row have now been cancelled, so the store must hold no draft of this
        // kind at all, neither for thing 0 nor for thing 1.
        same->reject();
        EXPECT_TRUE(run.store().ids(QString::fromLatin1(SheetDrafts::kind)).isEmpty())
            << "a cancelled sheet's draft stayed";
    }
}

// A small sheet of every kind of field, declared for `target`.
QDialog *fixtureSheet(const DraftTarget &target) {
    // The dialog has no parent and belongs to the caller. It is declared while still empty and
    // gets its fields afterwards, each under an object name of its own by which field() finds it.
    auto *dialog = new QDialog;
    dialog->setWindowTitle(QStringLiteral("Fixture"));
    SheetDrafts::declare(*dialog, target);
    auto *layout = new QVBoxLayout(dialog);
    for (const char *name : {"line", "filled"}) {
        auto *line = new QLineEdit(dialog);
        line->setObjectName(QString::fromLatin1(name));
        layout->addWidget(line);
    }
    auto *plain = new QPlainTextEdit(dialog);
    plain->setObjectName(QStringLiteral("plain"));
    layout->addWidget(plain);
    auto *secret = new QLineEdit(dialog);
    secret->setObjectName(QStringLiteral("secret"));
    // Apart from its name, the echo mode is all that sets this field off from "line". What is
    // typed here must never be written to the drafts file.
    secret->setEchoMode(QLineEdit::Password);
    layout->addWidget(secret);
    return dialog;
}

// Looks a field up by type and object name together. Asking for "plain" as a QLineEdit gives null,
// and the callers use the result unchecked.
template <typename Field> Field *field(QDialog &dialog, const char *name) {
    return dialog.findChild<Field *>(QString::fromLatin1(name));
}

// Works in two halves on one target. First, after a restart only the typed text may be in the
// file, not what setText(), setPlainText() or the password field put into the sheet. Then the
// restored text is declared saved, which must empty the draft, and later typing must start a new
// one without the saved text.
TEST(SheetDrafts, OnlyWhatThePersonTypedIsKeptNotWhatTheProgramPutInOrSavedInPlace) {
    DialogReturnWorld world;
    Restarts run;
    const DraftTarget target{QStringLiteral("fixture"), QStringLiteral("x1")};
    {
        std::unique_ptr<QDialog> sheet(fixtureSheet(target));
        sheet->show();
        typeOver(field<QLineEdit>(*sheet, "line"), QStringLiteral("Typed by the person"));
        // Filled by the program once the sheet showed: an inspection's answer, a chosen candidate.
        field<QLineEdit>(*sheet, "filled")->setText(QStringLiteral("Filled by the program"));
        field<QPlainTextEdit>(*sheet, "plain")->setPlainText(QStringLiteral("Loaded text"));
        typeOver(field<QLineEdit>(*sheet, "secret"), QStringLiteral("hunter2"));
        QCoreApplication::processEvents();
    }
    run.restart();
    const QByteArray disk = fileBytes(run.store().filePath());
    // The typed text is looked for first: it shows that the file was written and read, without
    // which the absences checked next would prove nothing.
    EXPECT_TRUE(disk.contains("Typed by the person"));
    for (const char *never : {"Filled by the program", "Loaded text", "hunter2"})
        EXPECT_FALSE(disk.contains(never)) << never << " was kept as if typed";

    // Saved where it stands: nothing of it is a draft any more, and what is typed after it is.
    std::unique_ptr<QDialog> sheet(fixtureSheet(target));
    sheet->show();
    EXPECT_EQ(field<QLineEdit>(*sheet, "line")->text(), QStringLiteral("Typed by the person"));
    EXPECT_EQ(field<QLineEdit>(*sheet, "filled")->text(), QString());
    // The "line" field goes on showing the restored text after this call. It just no longer counts
    // as typed, so the store must have no draft for the target although nothing in the sheet
    // changed.
    SheetDrafts::savedInPlace(*sheet);
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.store().draft(QString::fromLatin1(SheetDrafts::kind), SheetDrafts::draftID(target)))
        << "text saved in place stayed a draft";
    typeOver(field<QPlainTextEdit>(*sheet, "plain"), QStringLiteral("Typed after the save"));
    const std::optional<QJsonObject> after =
        run.store().draft(QString::fromLatin1(SheetDrafts::kind), SheetDrafts::draftID(target));
    ASSERT_TRUE(after.has_value()) << "what was typed after the save was not kept";
    // One member is kept per typed field. Only "plain" was typed into after the save, so a size of
    // 2 would mean that the text of "line", already saved, had been gathered up again.
    const QJsonObject typedAfter = after->value(QStringLiteral("typed")).toObject();
    EXPECT_EQ(typedAfter.size(), 1) << "the saved text came back into the draft";
}

// Works without Restarts, whose restart() flushes: here the store has to write by itself while the
// sheet stays open. The file must then be closed to other users, and the shared defaults must not
// contain the text.
TEST(SheetDrafts, WhatIsTypedReachesAFileOnlyTheUserCanReadWhileTheSheetIsOpen) {
    DialogReturnWorld world;
    std::unique_ptr<QDialog> sheet(new NameSheet(world.app(), NameSheet::Kind::Collection));
    sheet->show();
    const QList<QWidget *> fields = SheetDrafts::fields(*sheet);
    ASSERT_FALSE(fields.isEmpty());
    typeOver(fields.first(), QStringLiteral("Quarterly plans"));
    DraftStore *store = SheetDrafts::store();
    ASSERT_NE(store, nullptr);
    // Written by the store's own writer, with no quit and no flush asked for.
    EXPECT_LE(DraftStore::kWriteDelay, std::chrono::milliseconds(1000));
    EXPECT_TRUE(test::spinUntil([&] { return fileBytes(store->filePath()).contains("Quarterly plans"); }))
        << "the typed name never reached the disk while the sheet was open";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(store->filePath()).constData(), &status), 0);
    // st_mode also carries the type of the file, and the mask 0777 leaves just the permission
    // bits. 0600 is read and write for the owner and nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the drafts can be read by others";
    EXPECT_NE(QFileInfo(store->filePath()).fileName(), QStringLiteral("defaults.json"));
    EXPECT_FALSE(fileBytes(world.app().defaults().filePath()).contains("Quarterly plans"))
        << "typed text reached the shared defaults";
}

// The draft is typed over revision 3 and the sheet opens next on revision 4 of the same document.
// Since 3 is older than 4, the body must show the saved text and the draft waits behind a button.
// Clicking it puts the draft into the body and takes the offer away.
TEST(SheetDrafts, ADraftOlderThanWhatWasSavedSinceIsOfferedBesideItNotOverIt) {
    DialogReturnWorld world;
    Restarts run;
    KnowledgeDocument document = DialogReturnWorld::document();
    // Only revision and body change between the two openings. The document stays the same one, so
    // the draft is found for it and the difference in revision decides how it is offered.
    document.revision = 3;
    document.body = QStringLiteral("The guide as saved at 3.");
    {
        std::unique_ptr<KnowledgeEditor> editor(
            new KnowledgeEditor(world.app().knowledge(), KnowledgeDraft::editing(document)));
        editor->show();
        typeOver(editor->bodyField(), QStringLiteral("Typed over revision 3"));
    }
    run.restart();
    // Saved since by someone else (an agent through the core): the sheet opens on revision 4.
    document.revision = 4;
    document.body = QStringLiteral("The guide as an agent saved it.");
    std::unique_ptr<KnowledgeEditor> editor(
        new KnowledgeEditor(world.app().knowledge(), KnowledgeDraft::editing(document)));
    editor->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->bodyField()->toPlainText(), document.body) << "the older draft was put over newer text";
    QPushButton *offer = SheetDrafts::offeredDraft(*editor);
    ASSERT_NE(offer, nullptr) << "the draft was not offered beside the saved text";
    EXPECT_EQ(offer->text(), QStringLiteral("Your unsaved text from before"));
    offer->click();
    EXPECT_EQ(editor->bodyField()->toPlainText(), QStringLiteral("Typed over revision 3"));
    EXPECT_EQ(SheetDrafts::offeredDraft(*editor), nullptr);
}

// The text is typed into one sheet, which is dropped without being ended, and restored into a
// second one under the same target. Nobody has typed in the second sheet, yet Escape must treat
// the restored text as worth a question, and Discard must remove both the sheet and the stored
// draft.
TEST(SheetDrafts, EscapeInASheetShowingALongRestoredTextAsksBeforeDroppingIt) {
    DialogReturnWorld world;
    Restarts run;
    const DraftTarget target{QStringLiteral("fixture"), QStringLiteral("x2")};
    const QString longText = QStringLiteral("A long paragraph typed before the restart.\nAnd a second line.");
    {
        std::unique_ptr<QDialog> sheet(fixtureSheet(target));
        sheet->show();
        typeOver(field<QPlainTextEdit>(*sheet, "plain"), longText);
    }
    run.restart();
    QWidget window;
    window.show();
    // With WA_DeleteOnClose the sheet may delete itself when it closes. The QPointer then turns
    // null, which is why the check after Discard accepts either a null pointer or a hidden sheet.
    QPointer<QDialog> sheet = fixtureSheet(target);
    // The flag has to be passed again: setParent() with a parent alone would turn the dialog into
    // a plain child widget inside the window.
    sheet->setParent(&window, Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ASSERT_EQ(field<QPlainTextEdit>(*sheet, "plain")->toPlainText(), longText);
    QTest::keyClick(field<QPlainTextEdit>(*sheet, "plain"), Qt::Key_Escape);
    // The question is found as a child of the sheet once keyClick() has returned, so it must be
    // opened without waiting for its answer. A blocking exec() would hold the test at the key
    // press.
    auto *question = sheet->findChild<QMessageBox *>();
    ASSERT_NE(question, nullptr) << "Escape dropped the restored text without a word";
    EXPECT_TRUE(sheet->isVisible());
    QAbstractButton *discard = nullptr;
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == QStringLiteral("Discard"))
            discard = button;
    }
    ASSERT_NE(discard, nullptr);
    discard->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible()) << "Discard left the sheet open";
    EXPECT_FALSE(run.store().draft(QString::fromLatin1(SheetDrafts::kind), SheetDrafts::draftID(target)))
        << "the discarded draft stayed";
}

// The dialog of `row` over the window, shown and active, as a sheet over it.
QDialog *openOver(MainWindow &window, DialogReturnWorld &world, const DialogRow &row) {
    // The window becomes the parent, yet the callers still delete the dialog themselves; deleting
    // a child takes it off its parent's list, so it isn't deleted twice. They must do so before
    // the window goes.
    QDialog *dialog = row.make(world);
    // setParent() replaces the window flags with those it is given, so the dialog's own are passed
    // along with Qt::Dialog.
    dialog->setParent(&window, dialog->windowFlags() | Qt::Dialog);
    // Modality has to be set before show(): changed on a visible window it takes no effect until
    // the window is hidden and shown again.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    dialog->activateWindow();
    // An EXPECT and not an ASSERT, because ASSERT needs a function returning void. The dialog is
    // returned even if it never became active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << row.name;
    QCoreApplication::processEvents();
    return dialog;
}

// For each dialog: restart the store, open it over the window, type into its visible fields, press
// Ctrl+Q, destroy it without ending it, restart again and compare the fields of a second opening.
// One world, window and store holder serve all rows, so each row has to end by clearing up after
// itself.
TEST(SheetDrafts, CtrlQQuitsFromEveryDialogAndWhatWasTypedIsOfferedAgainAfterARestart) {
    DialogReturnWorld world;
    test::WindowHarness harness;
    harness.start();
    Restarts run;
    int quits = 0;
    MenuActions actions;
    // The quit asked for; what the sheets hold is already on its way to the disk, kept by the application.
    actions.quit = [&] { ++quits; };
    MainWindow window(*harness.model, false, std::move(actions));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QStringList typedIn;
    for (const DialogRow &row : everyDialog()) {
        SCOPED_TRACE(row.name);
        // Starts the row from what is on the disk, so the dialog doesn't find anything the
        // previous row left only in memory.
        run.restart();
        QHash<qsizetype, QString> typed;
        {
            std::unique_ptr<QDialog> dialog(openOver(window, world, row));
            const QList<QWidget *> fields = SheetDrafts::fields(*dialog);
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (!fields[i]->isVisible() || !fields[i]->isEnabled())
                    continue;
                const QString before = textOf(fields[i]);
                typeOver(fields[i], QStringLiteral("%1 %2 typed").arg(QString::fromLatin1(row.name)).arg(i));
                // A field that refuses the typed text keeps its old one and is not recorded, so
                // nothing is expected back from it after the restart.
                if (textOf(fields[i]) != before)
                    typed.insert(i, textOf(fields[i]));
            }
            // A row in which no field took any text passes with nothing compared. This list lets
            // the check after the loop demand that the sheets it names were really typed into.
            if (!typed.isEmpty())
                typedIn.append(QString::fromLatin1(row.name));
            // The key goes to the widget that has focus, as from a keyboard, or to the dialog
            // itself when none has. The shortcut must get through from inside a text field too.
            QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
            QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(quits, 1) << row.name << ": Ctrl+Q did not quit from the dialog";
            // Set back for the next row, so that each dialog has to bring about exactly one quit
            // of its own.
            quits = 0;
        } // the process ends here, the sheet still open
        QCoreApplication::processEvents();
        run.restart();
        std::unique_ptr<QDialog> again(openOver(window, world, row));
        const QList<QWidget *> fields = SheetDrafts::fields(*again);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            ASSERT_LT(it.key(), fields.size()) << "the dialog opened again with fewer fields";
            EXPECT_EQ(textOf(fields[it.key()]).toStdString(), it.value().toStdString())
                << row.name << ": " << nameOf(fields[it.key()]).toStdString()
                << " did not offer again what was typed before the quit";
        }
        // Ending it drops the draft; a dialog that asks before discarding is answered.
        again->reject();
        // reject() may have opened a question and left the editor standing. The qualified call
        // goes straight to QDialog's version, past the override that asks, and closes it.
        if (auto *editor = qobject_cast<KnowledgeEditor *>(again.get());
            editor && editor->discardConfirmation())
            editor->QDialog::reject();
        if (auto *question = again->findChild<QMessageBox *>(); question && question->isVisible())
            again->QDialog::reject();
    }
    // The sheets a person types into most; the rest follow from the table.
    for (const char *sheet :
         {"NameSheet", "FeedbackSheet", "KnowledgeEditor", "KnowledgeEditor (edit)", "EntryDetailSheet",
          "ConnectionEditorSheet", "ReleaseEditor", "ScheduleEditor", "TeamMemberSheet (add)",
          "TeamMemberSheet (Chief of Staff)", "TeamMemberActionSheet (rename)", "TeamRuntimeSheet",
          "ProjectGroupEditor", "TeamSavedPromptEditor"})
        EXPECT_TRUE(typedIn.contains(QString::fromLatin1(sheet))) << sheet << " had no field to type into";
}

// The text fields a person sees in `dialog` and can type into, by what a screen reader calls them (the
// accessible name, else the placeholder).
QHash<QString, QWidget *> fieldsAsSeen(const QDialog &dialog) {
    // Walks the widgets without asking SheetDrafts, so a field that SheetDrafts overlooks still
    // turns up and makes a test fail. The result is a picture of the moment: fields shown later
    // are missing from it, and of two fields with the same name only one remains.
    QHash<QString, QWidget *> seen;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        // Widgets in a window of their own, such as a question box under the dialog, are left out.
        // isVisibleTo() asks whether a widget would show with the dialog, so it does not depend on
        // the dialog itself being on screen.
        if (widget->window() != &dialog || !widget->isVisibleTo(&dialog) || !widget->isEnabled())
            continue;
        QString called = widget->accessibleName();
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            // Spin boxes and editable combo boxes contain a QLineEdit of their own. It belongs to
            // that control and is not a text field in its own right, so it is passed over, as are
            // read-only and password fields.
            if (line->isReadOnly() || line->echoMode() != QLineEdit::Normal ||
                qobject_cast<QAbstractSpinBox *>(line->parent()) || qobject_cast<QComboBox *>(line->parent()))
                continue;
            if (called.isEmpty())
                called = line->placeholderText();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            if (plain->isReadOnly())
                continue;
            if (called.isEmpty())
                called = plain->placeholderText();
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            if (rich->isReadOnly())
                continue;
        } else {
            continue;
        }
        // A search or a filter is never kept: the sweep of every dialog holds them to that.
        const QString lower = called.toLower();
        if (lower.contains(QStringLiteral("search")) || lower.contains(QStringLiteral("filter")) ||
            lower.startsWith(QStringLiteral("find ")))
            continue;
        seen.insert(called, widget);
    }
    return seen;
}

// A sheet whose comment card shows only when its data arrives (arrive()); a later version of it (`reference`)
// has a field above the notes.
class GrowingSheet : public QDialog {
public:
    // With `reference` set, a field stands above the notes, which move from first to second place.
    // A draft put back by position would then land in the wrong field, and one put back by name
    // would not.
    GrowingSheet(const DraftTarget &target, bool reference) {
        setWindowTitle(QStringLiteral("Growing"));
        SheetDrafts::declare(*this, target);
        m_layout = new QVBoxLayout(this);
        if (reference) {
            auto *field = new QLineEdit(this);
            field->setObjectName(QStringLiteral("reference"));
            field->setAccessibleName(QStringLiteral("Reference"));
            m_layout->addWidget(field);
        }
        auto *notes = new QPlainTextEdit(this);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setAccessibleName(QStringLiteral("Notes"));
        m_layout->addWidget(notes);
    }
    // Makes the comment field only now, so before this call the sheet has no such field at all,
    // not merely a hidden one. A widget added to a parent that is already visible stays hidden
    // until show() is called on it.
    void arrive() {
        auto *card = new QWidget(this);
        auto *layout = new QVBoxLayout(card);
        auto *comment = new QPlainTextEdit(card);
        comment->setObjectName(QStringLiteral("comment"));
        comment->setAccessibleName(QStringLiteral("Comment"));
        layout->addWidget(comment);
        m_layout->addWidget(card);
        card->show();
        QCoreApplication::processEvents();
    }

private:
    // Owned by the dialog; kept so that arrive() can add the card below the fields made in the
    // constructor.
    QVBoxLayout *m_layout = nullptr;
};

// Three openings of one target. The first types a comment and notes; the second has the extra
// field but no comment card; the third has both. At the end all three texts must stand in the
// fields of their names, although the comment had no field during the whole second opening.
TEST(SheetDrafts, AFieldThatShowsWhileTheSheetIsOpenIsKeptAndEachTextComesBackToTheFieldOfItsName) {
    DialogReturnWorld world;
    Restarts run;
    const DraftTarget target = DraftTarget::fresh(QStringLiteral("growing"), QStringLiteral("x3"));
    const QString comment = QStringLiteral("A comment for the card that came with the data");
    const QString notes = QStringLiteral("Notes typed below it");
    {
        GrowingSheet sheet(target, false);
        sheet.show();
        sheet.arrive();
        typeOver(fieldsAsSeen(sheet).value(QStringLiteral("Comment")), comment);
        typeOver(fieldsAsSeen(sheet).value(QStringLiteral("Notes")), notes);
    } // killed
    run.restart();
    {
        // A later version with a field above the notes; its card has not come yet when a key is typed.
        GrowingSheet sheet(target, true);
        sheet.show();
        QCoreApplication::processEvents();
        const QHash<QString, QWidget *> seen = fieldsAsSeen(sheet);
        EXPECT_EQ(textOf(seen.value(QStringLiteral("Notes"))), notes);
        // The reference field now stands where the notes stood in the first opening, so it is the
        // one to fill up if texts were given back by position.
        EXPECT_EQ(textOf(seen.value(QStringLiteral("Reference"))), QString()) << "a text came back elsewhere";
        // This typing makes the draft be written again while no comment field exists. The comment
        // read from the old draft has to be carried over into the new one, or the third opening
        // would have nothing to show.
        typeOver(seen.value(QStringLiteral("Reference")), QStringLiteral("R-7"));
    } // killed before the card came
    run.restart();
    GrowingSheet sheet(target, true);
    sheet.show();
    sheet.arrive();
    const QHash<QString, QWidget *> seen = fieldsAsSeen(sheet);
    EXPECT_EQ(textOf(seen.value(QStringLiteral("Comment"))), comment)
        << "the card's comment did not come back into it once it showed";
    EXPECT_EQ(textOf(seen.value(QStringLiteral("Notes"))), notes);
    EXPECT_EQ(textOf(seen.value(QStringLiteral("Reference"))), QStringLiteral("R-7"));
}

TEST(SheetDrafts, StepsKeepsTheWorkflowBeingEditedWithItsNewStepTitleAndInstructions) {
    DialogReturnWorld world;
    Restarts run;
    // Set before the sheet is made, so that a request for the library made on opening already
    // finds an answer: a list without templates.
    world.harness.core().reply(QStringLiteral("workflow.library"),
                               test::FakeReply::ok(R"({"templates":[]})"));
    // Collects the first column of all items in all trees of the sheet, nested ones included. The
    // cast is there because QTreeWidgetItemIterator takes a non-const tree; the walk changes
    // nothing.
    const auto stepNames = [](const QDialog &sheet) {
        QStringList names;
        for (const QTreeWidget *list : sheet.findChildren<QTreeWidget *>()) {
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(list)); *it; ++it)
                names.append((*it)->text(0));
        }
        return names;
    };
    {
        auto sheet = std::make_unique<StepsSheet>(world.app(), DialogReturnWorld::collection(world.names));
        sheet->show();
        QCoreApplication::processEvents();
        QAction *addStep = nullptr;
        for (QToolButton *button : sheet->findChildren<QToolButton *>()) {
            if (button->accessibleName() == QStringLiteral("Add step or group") && button->menu()) {
                for (QAction *action : button->menu()->actions()) {
                    if (action->text() == QStringLiteral("Add step"))
                        addStep = action;
                }
            }
        }
        ASSERT_NE(addStep, nullptr) << "Steps has no Add step";
        // Triggers the menu's action directly, without opening the menu, which would need a popup
        // to be handled.
        addStep->trigger();
        QCoreApplication::processEvents();
        // Taken only after the step was added: the picture fieldsAsSeen() gives would not contain
        // fields that appeared later.
        const QHash<QString, QWidget *> seen = fieldsAsSeen(*sheet);
        ASSERT_TRUE(seen.contains(QStringLiteral("Step title"))) << "the new step shows no title field";
        ASSERT_TRUE(seen.contains(QStringLiteral("Step instructions")));
        typeOver(seen.value(QStringLiteral("Step title")), QStringLiteral("Review the copy"));
        typeOver(seen.value(QStringLiteral("Step instructions")), QStringLiteral("Read it aloud, twice."));
        QCoreApplication::processEvents();
    } // killed
    run.restart();
    auto sheet = std::make_unique<StepsSheet>(world.app(), DialogReturnWorld::collection(world.names));
    sheet->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stepNames(*sheet).contains(QStringLiteral("Review the copy")))
        << "the step added before the kill is not listed: " << stepNames(*sheet).join(", ").toStdString();
    // Finding both fields filled shows more than the list does: the added step is also the one
    // being edited again, with its title and its instructions.
    const QHash<QString, QWidget *> seen = fieldsAsSeen(*sheet);
    EXPECT_EQ(textOf(seen.value(QStringLiteral("Step title"))), QStringLiteral("Review the copy"));
    EXPECT_EQ(textOf(seen.value(QStringLiteral("Step instructions"))),
              QStringLiteral("Read it aloud, twice."));
    sheet->reject();
    // The rejected sheet is hidden but still owned by `sheet`, so its target can be read to work
    // out which draft must be gone.
    EXPECT_FALSE(run.store().draft(QString::fromLatin1(SheetDrafts::kind),
                                   SheetDrafts::draftID(*SheetDrafts::target(*sheet))))
        << "Close left the workflow's draft";
}

// Every sheet that edits a saved thing: what was typed over one revision, with a newer one saved since, is
// offered beside the newer text, never put in its place; taking it puts it back.
TEST(SheetDrafts, EveryEditOfASavedThingOffersAnOlderDraftBesideTheNewerTextNotOverIt) {
    DialogReturnWorld world;
    Restarts run;
    QStringList swept;
    for (const DialogRow &row : everyDialog()) {
        SCOPED_TRACE(row.name);
        // Both are keyed by the name a person sees: `saved` holds what a field showed before
        // typing, `typed` what it held afterwards. Together with `target` they outlive the first
        // dialog, because the second one is measured against them.
        QHash<QString, QString> saved;
        QHash<QString, QString> typed;
        std::optional<DraftTarget> target;
        {
            std::unique_ptr<QDialog> dialog(row.make(world));
            dialog->show();
            QCoreApplication::processEvents();
            target = SheetDrafts::target(*dialog);
            // Sheets that keep nothing or name no revision have no older or newer state to
            // compare, so they are left out of this sweep.
            if (!target || !target->revision)
                continue;
            const QHash<QString, QWidget *> seen = fieldsAsSeen(*dialog);
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                const QString before = textOf(it.value());
                typeOver(it.value(), QStringLiteral("Typed over the older revision in ") + it.key());
                // Fields that did not take the text are left out of both maps. The check that
                // `swept` contains the named sheets catches a row that drops out altogether this
                // way.
                if (textOf(it.value()) == before)
                    continue;
                saved.insert(it.key(), before);
                typed.insert(it.key(), textOf(it.value()));
            }
        } // killed
        if (typed.isEmpty())
            continue;
        swept.append(QString::fromLatin1(row.name));
        run.restart();
        // Saved since through the core: the draft started from the revision before the one the sheet opens.
        const QString id = SheetDrafts::draftID(*target);
        std::optional<QJsonObject> kept = run.store().draft(QString::fromLatin1(SheetDrafts::kind), id);
        ASSERT_TRUE(kept.has_value()) << "nothing typed was kept";
        // Instead of raising the revision of the saved thing, the draft is moved back by one: a
        // sheet that opens revision 3 meets a draft said to come from 2. The row's builder can
        // thus stay as it is and still produce the case of a newer save.
        kept->insert(QStringLiteral("revision"), double(*target->revision - 1));
        run.store().keep(QString::fromLatin1(SheetDrafts::kind), id, *kept);
        std::unique_ptr<QDialog> dialog(row.make(world));
        dialog->show();
        QCoreApplication::processEvents();
        QHash<QString, QWidget *> seen = fieldsAsSeen(*dialog);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            EXPECT_EQ(textOf(seen.value(it.key())).toStdString(), it.value().toStdString())
                << it.key().toStdString() << ": the older draft was put over the saved text";
        QPushButton *offer = SheetDrafts::offeredDraft(*dialog);
        ASSERT_NE(offer, nullptr) << "the older draft was not offered beside the saved text";
        offer->click();
        QCoreApplication::processEvents();
        // Looked up afresh, because taking the draft may have changed which fields the sheet shows
        // and the earlier pointers need not be the ones on screen.
        seen = fieldsAsSeen(*dialog);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            EXPECT_EQ(textOf(seen.value(it.key())).toStdString(), it.value().toStdString())
                << it.key().toStdString() << ": taking the older draft did not put it back";
        // Ends the sheet past any question of its own, so the taken draft can't hold up the sweep.
        dialog->QDialog::reject();
    }
    for (const char *sheet :
         {"ScheduleEditor (edit)", "TeamMemberSheet", "ProjectActionSheet",
          "ReleaseEditor (edit build record)", "ProjectGroupEditor (rename)", "TeamSavedPromptEditor",
          "KnowledgeAccessSheet", "TeamMemberActionSheet (rename)", "TeamConversationRenameSheet",
          "KnowledgeEditor (edit)"})
        EXPECT_TRUE(swept.contains(QString::fromLatin1(sheet))) << sheet << " was not swept";
}

// Escape in a sheet holding a long restored text asks first, in every sheet: a Cancel or Close button that
// takes Escape as its shortcut does not drop the text before the question.
TEST(SheetDrafts, EscapeAsksBeforeDroppingALongRestoredTextInEverySheet) {
    DialogReturnWorld world;
    test::WindowHarness harness;
    harness.start();
    Restarts run;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString longText =
        QStringLiteral("A long text typed before the restart, far too long to drop without "
                       "a word: ninety characters or so.");
    QStringList asked;
    for (const DialogRow &row : everyDialog()) {
        SCOPED_TRACE(row.name);
        run.restart();
        QString field;
        {
            std::unique_ptr<QDialog> dialog(openOver(window, world, row));
            if (!SheetDrafts::target(*dialog))
                continue;
            const QHash<QString, QWidget *> seen = fieldsAsSeen(*dialog);
            // Tries one field after another and stops at the first that holds the whole long text.
            // Fields that cut or refuse it don't qualify, and a sheet without a suitable field is
            // skipped.
            for (auto it = seen.cbegin(); it != seen.cend() && field.isEmpty(); ++it) {
                typeOver(it.value(), longText);
                if (textOf(it.value()) == longText)
                    field = it.key();
            }
        } // killed
        if (field.isEmpty())
            continue;
        run.restart();
        world.app().feedback().discard(); // a new run holds no feedback of its own
        // Escape may close the sheet and even delete it. The pointer then turns null, so the
        // checks below can ask for it first.
        QPointer<QDialog> dialog = openOver(window, world, row);
        QWidget *restored = fieldsAsSeen(*dialog).value(field);
        if (!restored || textOf(restored) != longText) {
            delete dialog;
            continue; // the Ctrl+Q sweep says which sheet gives nothing back
        }
        restored->setFocus(Qt::OtherFocusReason);
        // Through the window, as the display's keyboard goes: shortcuts are matched on the way.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        // A button's shortcut clicks it a moment later; the question, or the sheet gone, shows which.
        const auto questionShows = [&] {
            // Reads `dialog` without checking it. The condition that calls this tests for a null
            // or hidden dialog first, and the short-circuit keeps the call from being reached in
            // those cases.
            for (const QMessageBox *box : dialog->findChildren<QMessageBox *>()) {
                if (box->isVisible())
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(test::spinUntil([&] { return !dialog || !dialog->isVisible() || questionShows(); }))
            << row.name << ": Escape neither asked nor closed the sheet";
        // Still visible after the wait means that the question came up, as the wait ends otherwise
        // only when the sheet has gone or the time has run out.
        EXPECT_TRUE(dialog && dialog->isVisible())
            << row.name << ": Escape dropped the restored text unasked";
        if (dialog && dialog->isVisible())
            asked.append(QString::fromLatin1(row.name));
        // Closes the sheet without answering the question. The delete after it is harmless if the
        // pointer has already turned null.
        if (dialog)
            dialog->QDialog::reject();
        delete dialog;
    }
    for (const char *sheet : {"TeamMemberSheet (add)", "TeamRuntimeSheet", "CodexAccountsSheet"})
        EXPECT_TRUE(asked.contains(QString::fromLatin1(sheet))) << sheet << " was not tried";
}

// The feedback text lives in two places, the model of the running application and the stored
// draft. Discard has to clear both: the last sheet opens in the same run, without a restart, and
// would show the text if either still had it.
TEST(SheetDrafts, FeedbackDiscardedAtTheQuestionStaysDiscardedWhenTheSheetOpensAgain) {
    DialogReturnWorld world;
    Restarts run;
    const QString message = QStringLiteral("The roadmap scrolls back to the top whenever an entry is moved.\n"
                                           "It loses my place.");
    {
        FeedbackSheet sheet(world.app().feedback());
        sheet.show();
        typeOver(fieldsAsSeen(sheet).value(QStringLiteral("Feedback message")), message);
    } // killed
    run.restart();
    // The test's world lives on across restart(), and with it the feedback model. Emptying it
    // makes sure that the text seen in the next sheet comes from the stored draft.
    world.app().feedback().discard(); // a new run starts with no feedback of its own
    QWidget window;
    window.show();
    QPointer<QDialog> sheet = new FeedbackSheet(world.app().feedback(), &window);
    sheet->setWindowFlag(Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    QWidget *field = fieldsAsSeen(*sheet).value(QStringLiteral("Feedback message"));
    ASSERT_EQ(textOf(field), message) << "the feedback typed before did not come back";
    QTest::keyClick(field, Qt::Key_Escape);
    QMessageBox *question = sheet->findChild<QMessageBox *>();
    ASSERT_NE(question, nullptr) << "Escape asked nothing";
    for (QAbstractButton *button : question->buttons()) {
        if (button->text() == QStringLiteral("Discard"))
            button->click();
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet.isNull() || !sheet->isVisible()) << "Discard left the sheet open";
    FeedbackSheet again(world.app().feedback());
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(fieldsAsSeen(again).value(QStringLiteral("Feedback message"))), QString())
        << "the discarded feedback came back";
}

// New connection › Create token: the connection is made, and what the form held is no longer a draft; a
// quit and a restart open New connection empty.
TEST(SheetDrafts, ANewConnectionCreatedIsNotOfferedAgainAfterAQuit) {
    DialogReturnWorld world;
    Restarts run;
    // The answer has to be registered before Create token is clicked. It carries the new
    // connection with its token, and the test waits for created() to be set from it.
    world.harness.core().reply(
        QStringLiteral("credential.create"),
        test::FakeReply::ok(R"({"id":"a1","name":"Laptop agent","createdAt":"x","updatedAt":"x",)"
                            R"("accessMode":"selected","projectIds":["p1"],"capabilities":[],"revision":1,)"
                            R"("token":"kelm_tok"})"));
    {
        ConnectionEditorSheet sheet(world.app(), std::nullopt, QStringLiteral("p1"), {});
        sheet.show();
        QWidget *name = nullptr;
        for (QWidget *field : fieldsAsSeen(sheet))
            name = field; // the form's one text field
        ASSERT_NE(name, nullptr);
        typeOver(name, QStringLiteral("Laptop agent"));
        QPushButton *create = nullptr;
        for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text() == QStringLiteral("Create token"))
                create = button;
        }
        ASSERT_NE(create, nullptr);
        ASSERT_TRUE(create->isEnabled());
        create->click();
        ASSERT_TRUE(test::spinUntil([&] { return sheet.created().has_value(); })) << "no connection was made";
        // Asks for all open sheets to be held, while this one is still open after its connection
        // was made. The name from the form must not be gathered up as a draft again at this point.
        SheetDrafts::installed()->holdAll(); // the quit
    }
    run.restart();
    ConnectionEditorSheet again(world.app(), std::nullopt, QStringLiteral("p1"), {});
    again.show();
    QCoreApplication::processEvents();
    for (QWidget *field : fieldsAsSeen(again))
        EXPECT_NE(textOf(field), QStringLiteral("Laptop agent"))
            << "the created connection came back as a draft";
}

// A sheet the application closes (it is no longer wanted where it showed) keeps its draft: only the
// person's Cancel or Escape drops one.
TEST(SheetDrafts, ASheetTheApplicationClosesKeepsWhatWasTyped) {
    // No restart here: both openings use the same store in the same run, so the draft has to
    // survive the closing itself.
    test::WindowHarness harness;
    harness.start();
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    // Sets the flag on the model and waits until the window shows the sheet, known by its title.
    // The result of the wait is dropped because a null return already tells the caller that
    // nothing opened.
    const auto openSheet = [&]() -> QDialog * {
        harness.model->setShowingNewCollection(true);
        QDialog *found = nullptr;
        (void)test::spinUntil([&] {
            for (QDialog *dialog : window.findChildren<QDialog *>()) {
                if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("New collection"))
                    found = dialog;
            }
            return found != nullptr;
        });
        return found;
    };
    QDialog *sheet = openSheet();
    ASSERT_NE(sheet, nullptr) << "New collection did not open";
    // Copies the pointer out of the temporary hash before that is destroyed; the widget itself
    // belongs to the sheet. The sheet must show at least one text field.
    QWidget *name = *fieldsAsSeen(*sheet).cbegin();
    typeOver(name, QStringLiteral("Quarterly plans"));
    harness.model->setShowingNewCollection(false); // no longer wanted: the application closes it
    // Searches the window again instead of asking `sheet`, which may have been deleted when the
    // application closed it. The second openSheet() must not run before this, or it could find the
    // old sheet still visible.
    ASSERT_TRUE(test::spinUntil([&] {
        for (QDialog *dialog : window.findChildren<QDialog *>()) {
            if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("New collection"))
                return false;
        }
        return true;
    })) << "the sheet stayed";
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(textOf(*fieldsAsSeen(*sheet).cbegin()), QStringLiteral("Quarterly plans"))
        << "the application's closing dropped the draft as a cancel would";
    sheet->reject();
}

} // namespace
} // namespace kelm
