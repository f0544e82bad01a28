// What a person typed into an open sheet or dialog is kept when the application quits with it open, and
// offered again in the same dialog after a restart; Ctrl+Q quits from every dialog of the sources, one way.
#include "every_dialog.h"
#include "main_window_fixture.h"
#include "shell/main_window.h"
#include "ui/sheets/sheet_drafts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

// The store of defaults and the keeper of drafts as one run of the application has them; a restart
// writes what is pending and reads the file afresh.
struct AppRun {
    QString path;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<SheetDrafts> drafts;

    explicit AppRun(QString file)
        : path(std::move(file)) {
        restart();
    }
    void restart() {
        drafts.reset();
        defaults.reset();
        defaults = std::make_unique<Defaults>(path);
        drafts = std::make_unique<SheetDrafts>(*defaults, QStringLiteral("normal"));
    }
};

// A small dialog of every kind of field, opened for `target`, the first field holding `first`.
QDialog *fixtureDialog(const QString &target, const QString &first = {}) {
    auto *dialog = new QDialog;
    dialog->setWindowTitle(QStringLiteral("Fixture"));
    SheetDrafts::setTarget(*dialog, target);
    auto *layout = new QVBoxLayout(dialog);
    auto *line = new QLineEdit(first, dialog);
    line->setObjectName(QStringLiteral("line"));
    auto *plain = new QPlainTextEdit(dialog);
    plain->setObjectName(QStringLiteral("plain"));
    auto *rich = new QTextEdit(dialog);
    rich->setObjectName(QStringLiteral("rich"));
    auto *secret = new QLineEdit(dialog);
    secret->setObjectName(QStringLiteral("secret"));
    secret->setEchoMode(QLineEdit::Password);
    for (QWidget *field : {static_cast<QWidget *>(line), static_cast<QWidget *>(plain),
                           static_cast<QWidget *>(rich), static_cast<QWidget *>(secret)})
        layout->addWidget(field);
    return dialog;
}

QString fieldText(QDialog &dialog, const char *name) {
    return textOf(dialog.findChild<QWidget *>(QString::fromLatin1(name)));
}

TEST(SheetDrafts, KeepsWhatAnOpenDialogHoldsAndOffersItOnlyToTheSameDialog) {
    enum class End { Quit, WindowClosed, Accepted, Rejected };
    struct Case {
        const char *name;
        End end;
        QString typedFor;        // the target of the dialog typed into
        QString reopenedFor;     // the target of the dialog opened after the restart
        QString reopenedHolding; // what its first field holds as it opens
        bool offered;
    };
    const QList<Case> cases = {
        {"quit, same target", End::Quit, "e1", "e1", "", true},
        {"window closed, same target", End::WindowClosed, "e1", "e1", "", true},
        {"saved", End::Accepted, "e1", "e1", "", false},
        {"cancelled", End::Rejected, "e1", "e1", "", false},
        {"quit, another target", End::Quit, "e1", "e2", "", false},
        {"quit, the same target renamed meanwhile", End::Quit, "e1", "e1", "Renamed meanwhile", true},
        {"quit, no target", End::Quit, "", "", "", true},
        {"quit, no target and the fields open otherwise", End::Quit, "", "", "Renamed meanwhile", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        AppRun run(dir.filePath(QStringLiteral("defaults.json")));
        QWidget window;
        window.show();
        {
            QPointer<QDialog> dialog = fixtureDialog(c.typedFor);
            dialog->setParent(&window, Qt::Dialog);
            dialog->show();
            typeOver(dialog->findChild<QWidget *>("line"), QStringLiteral("Typed title"));
            typeOver(dialog->findChild<QWidget *>("plain"), QStringLiteral("Typed notes\nsecond line"));
            typeOver(dialog->findChild<QWidget *>("rich"), QStringLiteral("Typed rich"));
            typeOver(dialog->findChild<QWidget *>("secret"), QStringLiteral("hunter2"));
            switch (c.end) {
            case End::Quit:
                run.drafts->holdAll();
                dialog->reject(); // whatever closes it on the way out drops nothing now
                break;
            case End::WindowClosed:
                window.close();
                break;
            case End::Accepted:
                dialog->accept();
                break;
            case End::Rejected:
                dialog->reject();
                break;
            }
            delete dialog.data();
        }
        run.restart();
        QFile file(run.path);
        const QByteArray disk = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        EXPECT_FALSE(disk.contains("hunter2")) << "a password field's text reached the disk";

        std::unique_ptr<QDialog> reopened(fixtureDialog(c.reopenedFor, c.reopenedHolding));
        reopened->show();
        if (c.offered) {
            EXPECT_EQ(fieldText(*reopened, "line"), QStringLiteral("Typed title"));
            EXPECT_EQ(fieldText(*reopened, "plain"), QStringLiteral("Typed notes\nsecond line"));
            EXPECT_EQ(fieldText(*reopened, "rich"), QStringLiteral("Typed rich"));
        } else {
            EXPECT_EQ(fieldText(*reopened, "line"), c.reopenedHolding) << "a draft reached the wrong dialog";
            EXPECT_EQ(fieldText(*reopened, "plain"), QString()) << "a draft reached the wrong dialog";
        }
        EXPECT_EQ(fieldText(*reopened, "secret"), QString());
        if (c.end == End::Accepted || c.end == End::Rejected) {
            EXPECT_FALSE(run.defaults->contains(run.drafts->key())) << "an ended dialog's draft was kept";
        }
        if (!c.offered && c.end == End::Quit) {
            // The draft waits for its own dialog.
            reopened->reject();
            std::unique_ptr<QDialog> own(fixtureDialog(c.typedFor));
            own->show();
            EXPECT_EQ(fieldText(*own, "line"), QStringLiteral("Typed title"))
                << "opening another dialog of the kind lost the draft";
        }
    }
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

TEST(SheetDrafts, CtrlQQuitsFromEveryDialogAndWhatWasTypedIsOfferedAgainAfterARestart) {
    DialogReturnWorld world;
    test::WindowHarness harness;
    harness.start();
    QTemporaryDir dir;
    AppRun run(dir.filePath(QStringLiteral("drafts.json")));
    int quits = 0;
    MenuActions actions;
    // As the application's quit does: the quit is approved and the open sheets are kept.
    actions.quit = [&] {
        ++quits;
        run.drafts->holdAll();
    };
    MainWindow window(*harness.model, false, std::move(actions));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<DialogRow> rows = test::dialogRows();
    rows.insert(rows.end(), moreRows().begin(), moreRows().end());
    QStringList typedIn;
    for (const DialogRow &row : rows) {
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
        }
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
    }
    // The sheets a person types into most; the rest follow from the table.
    for (const char *sheet : {"NameSheet", "FeedbackSheet", "KnowledgeEditor", "KnowledgeEditor (edit)",
                              "EntryDetailSheet", "ConnectionEditorSheet", "ReleaseEditor", "ScheduleEditor",
                              "TeamMemberSheet (add)", "TeamMemberSheet (Chief of Staff)",
                              "TeamMemberActionSheet (rename)", "TeamRuntimeSheet", "MilestonesView"})
        EXPECT_TRUE(typedIn.contains(QString::fromLatin1(sheet))) << sheet << " had no field to type into";
}

} // namespace
} // namespace kelm
