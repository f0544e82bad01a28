// Two lines pasted into Record build's title: the field and the record the core keeps hold one line, and
// Ctrl+Z takes the paste back.
#include "real_core_fixture.h"
#include "releases/release_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

TEST(RecordBuildPaste, TwoLinesPastedIntoTheTitleAreStoredAsOneAndUndoTakesThePasteBack) {
    KELM_NODE_OR_SKIP(node);
    RealCore core(node);
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    createWebsiteProject(app, *core.client);
    // An unset project id becomes an empty string here, so the assert below stops the test before
    // an editor is built for no project.
    const QString projectID = app.snapshot().projectId.value_or(QString());
    ASSERT_FALSE(projectID.isEmpty());

    ReleaseEditor editor(app, ReleaseBuild::draft(projectID));
    editor.show();
    auto *version = editor.findChild<QLineEdit *>(QStringLiteral("releaseVersionField"));
    auto *build = editor.findChild<QLineEdit *>(QStringLiteral("releaseBuildNumberField"));
    auto *title = editor.findChild<QLineEdit *>(QStringLiteral("releaseTitleField"));
    auto *save = editor.findChild<QPushButton *>(QStringLiteral("releaseEditorSave"));
    ASSERT_TRUE(version && build && title && save);
    QTest::keyClicks(version, QStringLiteral("2.1"));
    QTest::keyClicks(build, QStringLiteral("40"));
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Spring "));

    // The clipboard text has two line breaks. The one between the words must become a single
    // space, and the one at the end must leave nothing behind. After the typed "Spring " this
    // gives "Spring release for testers".
    QGuiApplication::clipboard()->setText(QStringLiteral("release\nfor testers\n"));
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(title->text(), QStringLiteral("Spring release for testers"));
    // One undo has to remove the paste alone: the "Spring " typed just before it stays.
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title->text(), QStringLiteral("Spring ")) << "Ctrl+Z did not take the paste back";
    // Pastes again after the undo, since the save below would otherwise store just "Spring ".
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);

    save->click();
    // The click does not wait for the save to end, so the dialog's result is polled. If it is
    // never accepted, the editor's own error is printed when it has one.
    ASSERT_TRUE(spinUntil([&] { return editor.result() == QDialog::Accepted; }))
        << editor.error().value_or(QStringLiteral("the build was never saved")).toStdString();
    // Asks the core for its list instead of reading the editor or the app model, so the title
    // compared below is the one that was stored.
    const QJsonArray builds =
        callObject(*core.client, QStringLiteral("release.list"), {{"projectId", projectID}})
            .value("builds")
            .toArray();
    ASSERT_EQ(builds.size(), 1);
    EXPECT_EQ(builds.first()["title"].toString(), QStringLiteral("Spring release for testers"));
    core.client->stop();
}

} // namespace
} // namespace kelm
