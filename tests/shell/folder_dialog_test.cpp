// Choosing a member's working folder from the keyboard: a folder path typed into the folder dialog is
// taken with Return however it is written, the name typed before is kept, and the keyboard comes back to
// the sheet.
#include "every_dialog.h"
#include "ui/sheets/folder_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;
using namespace std::chrono_literals;

TEST(FolderDialogTest, ATypedFolderIsTakenWithReturnAndTheSheetKeepsItsName) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("repo/app"));
    const QString repo = QDir(root.path()).filePath("repo");
    const struct {
        const char *what;
        QString typed;
        QString taken;
    } cases[] = {
        {"a path without a trailing slash", repo, repo},
        {"a path with a trailing slash", repo + "/", repo},
        {"a path with a space after it", repo + " ", repo},
        {"a folder inside the one shown", QStringLiteral("app"), QDir(repo).filePath("app")},
    };
    DialogReturnWorld world;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto sheet = std::make_unique<TeamMemberSheet>(world.app(), world.team(), std::nullopt, false);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        QLineEdit *name = nullptr;
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>())
            if (field->accessibleName() == QStringLiteral("Name"))
                name = field;
        ASSERT_TRUE(name);
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, "QA Helper");
        auto *choose = sheet->findChild<QPushButton *>(QStringLiteral("chooseFolder"));
        ASSERT_TRUE(choose);
        choose->setFocus(Qt::TabFocusReason);
        QTest::keyClick(choose, Qt::Key_Space);
        QPointer<QFileDialog> dialog;
        ASSERT_TRUE(spinUntil([&] {
            dialog = sheet->findChild<QFileDialog *>();
            return dialog && dialog->isVisible();
        })) << "\"Choose…\" opened no folder dialog";
        // Typed in the dialog's own name field, starting from the folder that holds the typed one.
        dialog->setDirectory(repo);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        // Typed as a person types, into the focused field: the dialog writes its list's selection into the
        // field only while the field does not have the keyboard.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data()));
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }))
            << "the dialog's name field never took the keyboard";
        field->clear();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&] { return !dialog || !dialog->isVisible(); }))
            << "Return left the dialog open on " << c.typed.toStdString();
        EXPECT_EQ(sheet->form().folder, c.taken);
        EXPECT_EQ(sheet->form().name, QStringLiteral("QA Helper"));
        EXPECT_TRUE(spinUntil([&] { return sheet->focusWidget() == choose; }))
            << "the keyboard did not come back to \"Choose…\"";
        EXPECT_TRUE(sheet->isVisible());
        if (dialog)
            delete dialog.data();
    }
}

TEST(FolderDialogTest, ReadsATypedFolderAsThePersonMeantIt) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("a b/c"));
    QFile file(QDir(root.path()).filePath("note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString base = root.path();
    const struct {
        QString typed;
        QString folder;
    } cases[] = {
        {"a b", QDir(base).filePath("a b")},
        {"a b/c/", QDir(base).filePath("a b/c")},
        {"./a b/../a b", QDir(base).filePath("a b")},
        {QDir(base).filePath("a b"), QDir(base).filePath("a b")},
        {"~", QDir::homePath()},
        {"note.txt", QString()}, // a file is no folder
        {"missing", QString()},
        {"", QString()},
        {"\"a b\" \"a b/c\"", QString()}, // several names: the dialog's own reading
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::typedFolder(c.typed, base), QDir::cleanPath(c.folder)) << c.typed.toStdString();
}

} // namespace
} // namespace kelm
