// What a person types into a sheet is written as it is typed to a file only the user can read, and offered
// again only to the sheet of the same thing: every dialog says what it edits or that it keeps nothing;
// confirmations, filters and text the program fills are never kept; a draft older than what was saved
// since is offered beside it. Ctrl+Q quits from every dialog, and what was typed comes back after a restart.
#include "every_dialog.h"
#include "main_window_fixture.h"
#include "platform/draft_store.h"
#include "shell/main_window.h"
#include "ui/sheets/sheet_drafts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelm {
namespace {

using test::DialogReturnWorld;
using test::DialogRow;

QString textOf(const QWidget *field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return QString();
}

QString nameOf(const QWidget *field) {
    const QString name = field->accessibleName().isEmpty() ? field->objectName() : field->accessibleName();
    return QString::fromLatin1(field->metaObject()->className()) + QStringLiteral(" \"") + name +
           QStringLiteral("\"");
}

// Types `text` over what the field holds, key by key, as a person would.
void typeOver(QWidget *field, const QString &text) {
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->selectAll();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
    QCoreApplication::processEvents();
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application ending without a word (kill -9) once what was typed reached the disk, and starting
// again: a new store reads the file and takes the place of the one before.
class Restarts {
public:
    Restarts() = default;
    ~Restarts() {
        if (m_store)
            SheetDrafts::detach(m_store.get());
    }
    Restarts(const Restarts &) = delete;
    Restarts &operator=(const Restarts &) = delete;

    void restart() {
        DraftStore *before = SheetDrafts::store();
        ASSERT_NE(before, nullptr) << "no draft store is attached: the application keeps no sheet's text";
        const QString path = before->filePath();
        const QString workspace = before->workspace();
        // What the writer puts on the disk by itself within its delay (the test of the file shows it does).
        ASSERT_TRUE(before->flush());
        if (m_store)
            SheetDrafts::detach(m_store.get());
        m_store = std::make_shared<DraftStore>(path, workspace);
        SheetDrafts::attach(m_store);
    }
    DraftStore &store() { return *SheetDrafts::store(); }

private:
    std::shared_ptr<DraftStore> m_store;
};

// Rows the shared table builds otherwise: the member sheets that add, the rename of a member and the
// edit of a document.
const std::vector<DialogRow> &moreRows() {
    using W = DialogReturnWorld;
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
             KnowledgeDocument document = W::document(w.names);
             document.body = QStringLiteral("The guide as saved.");
             return new KnowledgeEditor(w.app().knowledge(), KnowledgeDraft::editing(document));
         }},
    };
    return rows;
}

std::vector<DialogRow> everyDialog() {
    std::vector<DialogRow> rows = test::dialogRows();
    rows.insert(rows.end(), moreRows().begin(), moreRows().end());
    return rows;
}

TEST(SheetDrafts, EveryDialogWithAFieldSaysWhatItEditsOrThatItKeepsNothingAndKeepsNoSearch) {
    DialogReturnWorld world;
    QStringList silent;
    QStringList keptSearches;
    int declaring = 0;
    for (const DialogRow &row : everyDialog()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> dialog(row.make(world));
        dialog->show();
        QCoreApplication::processEvents();
        const QList<QWidget *> fields = SheetDrafts::editableFields(*dialog);
        if (fields.isEmpty())
            continue;
        // A search or a filter is never a draft: a field named so must be marked so.
        for (QWidget *field : SheetDrafts::fields(*dialog)) {
            const auto *line = qobject_cast<QLineEdit *>(field);
            const QString said = (field->objectName() + QLatin1Char(' ') + field->accessibleName() +
                                  QLatin1Char(' ') + (line ? line->placeholderText() : QString()))
                                     .toLower();
            if (said.contains(QStringLiteral("search")) || said.contains(QStringLiteral("filter")) ||
                said.contains(QStringLiteral("find ")))
                keptSearches.append(QString::fromLatin1(row.name) + QStringLiteral(" (") + nameOf(field) +
                                    QStringLiteral(")"));
        }
        if (!SheetDrafts::declared(*dialog)) {
            silent.append(QString::fromLatin1(row.name) + QStringLiteral(" (") + nameOf(fields.first()) +
                          QStringLiteral(")"));
        } else if (const std::optional<DraftTarget> target = SheetDrafts::target(*dialog)) {
            ++declaring;
            EXPECT_FALSE(target->kind.isEmpty()) << row.name;
        }
    }
    EXPECT_TRUE(silent.isEmpty()) << "dialogs with fields that say neither what they edit nor that they keep "
                                     "nothing: "
                                  << silent.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(keptSearches.isEmpty()) << "search and filter fields kept as drafts: "
                                        << keptSearches.join(QStringLiteral(", ")).toStdString();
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
    world.harness.fixture.serve(snapshot);
    test::await(world.app().refresh());
    ASSERT_EQ(world.app().project() ? world.app().project()->id : QString(), projectID);
}

TEST(SheetDrafts, ADraftIsOfferedOnlyToTheSheetOfTheSameThingAndConfirmationsAndFiltersNever) {
    using W = DialogReturnWorld;
    struct Row {
        const char *name;
        // The sheet for thing 0 or thing 1 (a project, a conversation), the world showing it.
        std::function<QDialog *(W &, int)> make;
        bool kept;
    };
    const auto project = [](int thing) { return thing == 0 ? QStringLiteral("p1") : QStringLiteral("p2"); };
    const QList<Row> rows = {
        {"Record build",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             ReleaseBuild build;
             build.projectId = project(thing);
             return new ReleaseEditor(w.app(), build);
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
             TeamConversation conversation = W::conversation();
             conversation.id = thing == 0 ? QStringLiteral("c1") : QStringLiteral("c2");
             conversation.title = QStringLiteral("New conversation");
             return new TeamConversationRenameSheet(w.team(), conversation);
         },
         true},
        {"Milestones' filter",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             Collection collection = W::collection();
             collection.id = thing == 0 ? QStringLiteral("c1") : QStringLiteral("c2");
             collection.projectId = project(thing);
             return new MilestonesView(w.app(), collection);
         },
         false},
        {"Delete project's typed name",
         [&](W &w, int thing) {
             showProject(w, project(thing));
             Project which = W::project();
             which.id = project(thing);
             which.name = QStringLiteral("Website");
             return new ProjectActionSheet(w.app(), ProjectAction{which, true});
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DialogReturnWorld world;
        Restarts run;
        // A field never kept is typed into as much as the others.
        const auto fieldsOf = [&row](const QDialog &dialog) {
            return row.kept ? SheetDrafts::fields(dialog) : SheetDrafts::editableFields(dialog);
        };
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
                typed.insert(i, textOf(fields[i]));
            }
            ASSERT_FALSE(typed.isEmpty()) << "no field to type into";
        } // gone without ending, as at a kill
        run.restart();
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
        same->reject();
        EXPECT_TRUE(run.store().ids(QString::fromLatin1(SheetDrafts::kind)).isEmpty())
            << "a cancelled sheet's draft stayed";
    }
}

// A small sheet of every kind of field, declared for `target`.
QDialog *fixtureSheet(const DraftTarget &target) {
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
    secret->setEchoMode(QLineEdit::Password);
    layout->addWidget(secret);
    return dialog;
}

template <typename Field> Field *field(QDialog &dialog, const char *name) {
    return dialog.findChild<Field *>(QString::fromLatin1(name));
}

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
    EXPECT_TRUE(disk.contains("Typed by the person"));
    for (const char *never : {"Filled by the program", "Loaded text", "hunter2"})
        EXPECT_FALSE(disk.contains(never)) << never << " was kept as if typed";

    // Saved where it stands: nothing of it is a draft any more, and what is typed after it is.
    std::unique_ptr<QDialog> sheet(fixtureSheet(target));
    sheet->show();
    EXPECT_EQ(field<QLineEdit>(*sheet, "line")->text(), QStringLiteral("Typed by the person"));
    EXPECT_EQ(field<QLineEdit>(*sheet, "filled")->text(), QString());
    SheetDrafts::savedInPlace(*sheet);
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.store().draft(QString::fromLatin1(SheetDrafts::kind), SheetDrafts::draftID(target)))
        << "text saved in place stayed a draft";
    typeOver(field<QPlainTextEdit>(*sheet, "plain"), QStringLiteral("Typed after the save"));
    const std::optional<QJsonObject> after =
        run.store().draft(QString::fromLatin1(SheetDrafts::kind), SheetDrafts::draftID(target));
    ASSERT_TRUE(after.has_value()) << "what was typed after the save was not kept";
    const QJsonObject typedAfter = after->value(QStringLiteral("typed")).toObject();
    EXPECT_EQ(typedAfter.size(), 1) << "the saved text came back into the draft";
}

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
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the drafts can be read by others";
    EXPECT_NE(QFileInfo(store->filePath()).fileName(), QStringLiteral("defaults.json"));
    EXPECT_FALSE(fileBytes(world.app().defaults().filePath()).contains("Quarterly plans"))
        << "typed text reached the shared defaults";
}

TEST(SheetDrafts, ADraftOlderThanWhatWasSavedSinceIsOfferedBesideItNotOverIt) {
    DialogReturnWorld world;
    Restarts run;
    KnowledgeDocument document = DialogReturnWorld::document();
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
    QPointer<QDialog> sheet = fixtureSheet(target);
    sheet->setParent(&window, Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ASSERT_EQ(field<QPlainTextEdit>(*sheet, "plain")->toPlainText(), longText);
    QTest::keyClick(field<QPlainTextEdit>(*sheet, "plain"), Qt::Key_Escape);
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
    QDialog *dialog = row.make(world);
    dialog->setParent(&window, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << row.name;
    QCoreApplication::processEvents();
    return dialog;
}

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
                if (textOf(fields[i]) != before)
                    typed.insert(i, textOf(fields[i]));
            }
            if (!typed.isEmpty())
                typedIn.append(QString::fromLatin1(row.name));
            QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
            QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(quits, 1) << row.name << ": Ctrl+Q did not quit from the dialog";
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

} // namespace
} // namespace kelm
