// A logout (SIGTERM) with a sheet holding typed text, over the real stand-in core: the application's own
// run ends, with no alert about the core it stopped, and after a restart the same sheet offers the text
// again. New document in Company Docs and an entry's Details notes, typed and not saved.
#include "collections/entry_detail_sheet.h"
#include "collections/entry_inspector.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_library_view.h"
#include "real_core_fixture.h"
#include "shell/application.h"
#include "shell/main_window.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// Steps a run through a sheet: each call gets the application and answers the sheet once it is open and
// typed into (null until then).
using Prepare = std::function<QDialog *(CorvantaKelmApp &)>;

void typeInto(QWidget *field, const QString &text) {
    field->setFocus(Qt::OtherFocusReason);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
    QCoreApplication::processEvents();
}

struct Ended {
    bool prepared = false;
    bool watched = true;
    bool safetyFired = false;
    int status = -1;
    QStringList alerts; // what the model reported after the signal
};

// Runs the application over the core's folder until `prepare` has a sheet typed into, then sends SIGTERM
// and lets the run end as it would at a logout.
Ended runAndTerminate(test::RealCore &first, const QString &node, const Prepare &prepare) {
    Ended ended;
    ApplicationRun run;
    QTemporaryDir instance;
    run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
    run.endBound = 20s;
    QPointer<CorvantaKelmApp> kelm;
    run.makeApp = [&] {
        auto client = std::make_shared<CoreClient>(node, test::localCorePath(QStringLiteral("core.cjs")),
                                                   first.data.path());
        auto made = std::make_unique<CorvantaKelmApp>(client, first.appSettings(), QJsonObject{},
                                                      DevelopmentContext{});
        kelm = made.get();
        return made;
    };
    QTimer driver;
    driver.setInterval(10ms);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (ended.prepared || !kelm || kelm->model().loading() || !kelm->mainWindow())
            return;
        if (!prepare(*kelm))
            return;
        ended.prepared = true;
        QObject::connect(&kelm->model(), &AppModel::errorMessageChanged, &kelm->model(), [&] {
            if (kelm && kelm->model().errorMessage())
                ended.alerts.append(*kelm->model().errorMessage());
        });
        ended.watched = kelm->delegate().terminationWatcherInstalled();
        if (ended.watched)
            ::kill(::getpid(), SIGTERM);
        else
            kelm->delegate().requestQuit();
    });
    // Only a safety net for a run that never ends, so that the test reports it rather than hangs.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        ended.safetyFired = true;
        QCoreApplication::exit(1);
    });
    safety.start(60s);
    driver.start();
    ended.status = runApplicationLoop(run);
    driver.stop();
    safety.stop();
    return ended;
}

// The application started again over the same folder and defaults, its window shown and loaded.
struct Restarted {
    test::RestartedCore core;
    std::unique_ptr<CorvantaKelmApp> kelm;

    Restarted(test::RealCore &first, const QString &node)
        : core(first, node) {
        kelm = std::make_unique<CorvantaKelmApp>(core.client, core.settings, QJsonObject{},
                                                 DevelopmentContext{});
        kelm->presentMainWindow();
        EXPECT_TRUE(test::spinUntil([&] { return !kelm->model().loading(); }, 20s))
            << "the restart never loaded";
    }
    ~Restarted() {
        kelm->delegate().setModel(&kelm->model());
        kelm->delegate().requestQuit();
        core.client.reset();
        endApplication(std::move(kelm), 10s);
    }
};

KnowledgeLibraryView *library(CorvantaKelmApp &kelm) {
    for (auto *view : kelm.mainWindow()->findChildren<KnowledgeLibraryView *>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// Company Docs › New document, once the library shows a space; null until the sheet is open.
KnowledgeEditor *openNewDocument(CorvantaKelmApp &kelm) {
    if (kelm.model().navigation() != QStringLiteral("knowledge"))
        kelm.model().setNavigation(QStringLiteral("knowledge"));
    KnowledgeLibraryView *view = library(kelm);
    if (!view)
        return nullptr;
    if (!view->editor()) {
        QPushButton *button = view->newDocumentButton();
        if (button && button->isVisible() && button->isEnabled())
            button->click();
        return nullptr;
    }
    return view->editor()->isVisible() ? view->editor() : nullptr;
}

TEST(SheetDraftsOverTheRealCore, SigtermWithANewDocumentTypedEndsTheRunAndTheDocumentIsOfferedAgain) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    // A project, whose documents Company Docs shows.
    test::callObject(*first.client, QStringLiteral("project.create"),
                     {{"name", "Site"}, {"timezone", "UTC"}});
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));

    const QString title = QStringLiteral("Quarterly filing notes");
    const QString body = QStringLiteral("Typed when the session ended");
    const Ended ended = runAndTerminate(first, node, [&](CorvantaKelmApp &kelm) -> QDialog * {
        KnowledgeEditor *editor = openNewDocument(kelm);
        if (!editor)
            return nullptr;
        typeInto(editor->titleField(), title);
        typeInto(editor->bodyField(), body);
        return editor;
    });
    ASSERT_TRUE(ended.prepared) << "New document never opened in Company Docs";
    ASSERT_TRUE(ended.watched) << "nothing takes SIGTERM: a logout ends the application at once";
    EXPECT_FALSE(ended.safetyFired) << "the run never ended after SIGTERM with New document holding text";
    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(ended.alerts.isEmpty())
        << "the application's own stop of its core was reported: " << ended.alerts.join(" | ").toStdString();
    EXPECT_TRUE(test::coreLetGo(first.data.path()))
        << "the run returned with the core still holding its folder";

    Restarted again(first, node);
    KnowledgeEditor *editor = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (editor = openNewDocument(*again.kelm)) != nullptr; }, 20s))
        << "New document did not open after the restart";
    EXPECT_EQ(editor->titleField()->text().toStdString(), title.toStdString())
        << "the title typed before the logout was not offered again";
    EXPECT_EQ(editor->bodyField()->toPlainText().toStdString(), body.toStdString())
        << "the document typed before the logout was not offered again";
}

TEST(SheetDraftsOverTheRealCore, SigtermWithDetailsNotesTypedEndsTheRunAndTheNotesAreOfferedAgain) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    const test::NewProject site = test::createProject(*first.client, QStringLiteral("Site"));
    const QString projectID = site.projectID;
    const QString collectionID = site.collectionID;
    const QString entryID =
        test::createEntry(*first.client, collectionID, QStringLiteral("Publish the price list"));
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));

    // Details of the entry, once its collection shows; null until the sheet is open.
    const auto openDetails = [&](CorvantaKelmApp &kelm) -> EntryDetailSheet * {
        if (kelm.model().snapshot().projectId != projectID) {
            kelm.model().switchProject(projectID);
            return nullptr;
        }
        if (kelm.model().navigation() != QStringLiteral("collections:") + collectionID)
            kelm.model().setNavigation(QStringLiteral("collections:") + collectionID);
        if (kelm.model().detailEntryID() != entryID)
            kelm.model().setDetailEntryID(entryID);
        for (auto *sheet : kelm.mainWindow()->findChildren<EntryDetailSheet *>()) {
            if (sheet->isVisible() && sheet->entryID() == entryID && sheet->inspector()->notesField())
                return sheet;
        }
        return nullptr;
    };
    const QString notes = QStringLiteral("Ask finance before Friday\nand attach the sheet");
    const Ended ended = runAndTerminate(first, node, [&](CorvantaKelmApp &kelm) -> QDialog * {
        EntryDetailSheet *sheet = openDetails(kelm);
        if (!sheet)
            return nullptr;
        typeInto(sheet->inspector()->notesField(), notes);
        return sheet;
    });
    ASSERT_TRUE(ended.prepared) << "the entry's Details never opened";
    ASSERT_TRUE(ended.watched) << "nothing takes SIGTERM: a logout ends the application at once";
    EXPECT_FALSE(ended.safetyFired) << "the run never ended after SIGTERM with Details open";
    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(ended.alerts.isEmpty())
        << "the application's own stop of its core was reported: " << ended.alerts.join(" | ").toStdString();

    Restarted again(first, node);
    EntryDetailSheet *sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = openDetails(*again.kelm)) != nullptr; }, 20s))
        << "the entry's Details did not open after the restart";
    EXPECT_EQ(sheet->inspector()->notesField()->toPlainText().toStdString(), notes.toStdString())
        << "the notes typed before the logout were not offered again";
}

} // namespace
} // namespace kelm
