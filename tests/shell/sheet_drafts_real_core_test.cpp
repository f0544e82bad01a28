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
#include "team/members/team_runtime_sheet.h"

#include <QDeadlineTimer>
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
    bool withinTheBound = false; // the run returned within endBound of the signal
    int status = -1;
    QStringList alerts; // what the model reported after the signal
};

// A logout's wait between SIGTERM and the kill that follows, which the run ends well within.
constexpr std::chrono::seconds endBound{5};

// Runs the application over the core's folder until `prepare` has a sheet typed into, then sends SIGTERM
// and lets the run end as it would at a logout.
Ended runAndTerminate(test::RealCore &first, const QString &node, const Prepare &prepare) {
    Ended ended;
    QDeadlineTimer bound(QDeadlineTimer::Forever);
    ApplicationRun run;
    QTemporaryDir instance;
    run.instanceName = instance.filePath(QStringLiteral("kelm.sock"));
    run.plan.detachedWork = 20s;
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
        bound.setRemainingTime(endBound);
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
    ended.withinTheBound = ended.prepared && !bound.hasExpired();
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
    EXPECT_TRUE(ended.withinTheBound) << "the run ended more than " << endBound.count()
                                      << " s after SIGTERM with New document holding text: a logout kills "
                                         "it before";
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

// An entry of a new project, and its Details sheet as a person opens it.
struct DetailsOfAnEntry {
    QString projectID;
    QString collectionID;
    QString entryID;

    explicit DetailsOfAnEntry(CoreClient &client) {
        const test::NewProject site = test::createProject(client, QStringLiteral("Site"));
        projectID = site.projectID;
        collectionID = site.collectionID;
        entryID = test::createEntry(client, collectionID, QStringLiteral("Publish the price list"));
    }

    // Details of the entry, once its collection shows; null until the sheet is open.
    EntryDetailSheet *open(CorvantaKelmApp &kelm) const {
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
    }

    // Types `notes` into the Details of the entry and ends the run with SIGTERM.
    void typeAndTerminate(test::RealCore &first, const QString &node, const QString &notes) const {
        const Ended ended = runAndTerminate(first, node, [&](CorvantaKelmApp &kelm) -> QDialog * {
            EntryDetailSheet *sheet = open(kelm);
            if (!sheet)
                return nullptr;
            typeInto(sheet->inspector()->notesField(), notes);
            return sheet;
        });
        ASSERT_TRUE(ended.prepared) << "the entry's Details never opened";
        ASSERT_TRUE(ended.watched) << "nothing takes SIGTERM: a logout ends the application at once";
        EXPECT_FALSE(ended.safetyFired) << "the run never ended after SIGTERM with Details open";
        EXPECT_EQ(ended.status, 0);
        EXPECT_TRUE(ended.alerts.isEmpty()) << "the application's own stop of its core was reported: "
                                            << ended.alerts.join(" | ").toStdString();
    }
};

TEST(SheetDraftsOverTheRealCore, SigtermWithDetailsNotesTypedEndsTheRunAndTheNotesAreOfferedAgain) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    const DetailsOfAnEntry details(*first.client);
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));
    const auto openDetails = [&](CorvantaKelmApp &kelm) { return details.open(kelm); };
    const QString notes = QStringLiteral("Ask finance before Friday\nand attach the sheet");
    details.typeAndTerminate(first, node, notes);
    if (HasFatalFailure())
        return;

    Restarted again(first, node);
    EntryDetailSheet *sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = openDetails(*again.kelm)) != nullptr; }, 20s))
        << "the entry's Details did not open after the restart";
    EXPECT_EQ(sheet->inspector()->notesField()->toPlainText().toStdString(), notes.toStdString())
        << "the notes typed before the logout were not offered again";
}

// Notes typed in Details, the run ended, and newer notes saved for the entry through the core (by an agent)
// before the next start: Details shows the newer notes, and offers the typed ones beside them.
TEST(SheetDraftsOverTheRealCore, NotesSavedThroughTheCoreSinceAreShownAndTheTypedNotesOfferedBeside) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    const DetailsOfAnEntry details(*first.client);
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));
    const QString typed = QStringLiteral("Typed before the logout");
    details.typeAndTerminate(first, node, typed);
    if (HasFatalFailure())
        return;

    const QString newer = QStringLiteral("Saved by an agent since");
    {
        CoreClient agent(node, test::localCorePath(QStringLiteral("core.cjs")), first.data.path());
        qint64 revision = 0;
        const QJsonObject snapshot =
            test::callObject(agent, QStringLiteral("system.snapshot"), {{"projectId", details.projectID}});
        for (const QJsonValue &entry : snapshot.value("entries").toArray()) {
            if (entry.toObject().value("id").toString() == details.entryID)
                revision = entry.toObject().value("revision").toInteger();
        }
        ASSERT_GT(revision, 0);
        test::callObject(agent, QStringLiteral("entry.update"),
                         {{"id", details.entryID},
                          {"expectedRevision", revision},
                          {"title", "Publish the price list"},
                          {"notes", newer}});
    }
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));

    Restarted again(first, node);
    EntryDetailSheet *sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = details.open(*again.kelm)) != nullptr; }, 20s))
        << "the entry's Details did not open after the restart";
    QPlainTextEdit *notes = sheet->inspector()->notesField();
    EXPECT_EQ(notes->toPlainText().toStdString(), newer.toStdString())
        << "the notes typed before were put over the newer ones";
    auto *offer = sheet->findChild<QPushButton *>(QStringLiteral("offeredDraft"));
    ASSERT_TRUE(offer && offer->isVisible()) << "the typed notes were not offered beside the newer ones";
    EXPECT_EQ(offer->text(), QStringLiteral("Your unsaved text from before"));
    offer->click();
    EXPECT_EQ(notes->toPlainText().toStdString(), typed.toStdString());
}

// Codex setup, once its first inspection answered, with a path typed and not applied: after a logout and a
// restart it shows the typed path again, not the configured one its new inspection reports.
TEST(SheetDraftsOverTheRealCore, CodexSetupGivesItsTypedPathBackAfterALogout) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    test::RealCore first(node);
    first.client.reset();
    ASSERT_TRUE(test::spinUntil([&] { return test::coreLetGo(first.data.path()); }));

    // The sheet once it takes input; null until then.
    const auto openSetup = [](CorvantaKelmApp &kelm) -> TeamRuntimeSheet * {
        if (!kelm.model().showingCodexSetup())
            kelm.model().setShowingCodexSetup(true);
        for (auto *sheet : kelm.mainWindow()->findChildren<TeamRuntimeSheet *>()) {
            if (sheet->isVisible() && !sheet->working())
                return sheet;
        }
        return nullptr;
    };
    const QString typed = QStringLiteral("/opt/tools/codex-nightly");
    const Ended ended = runAndTerminate(first, node, [&](CorvantaKelmApp &kelm) -> QDialog * {
        TeamRuntimeSheet *sheet = openSetup(kelm);
        if (!sheet)
            return nullptr;
        typeInto(sheet->findChild<QLineEdit *>(QStringLiteral("executablePath")), typed);
        return sheet;
    });
    ASSERT_TRUE(ended.prepared) << "Codex setup never finished its first inspection";
    EXPECT_FALSE(ended.safetyFired) << "the run never ended after SIGTERM with Codex setup open";

    Restarted again(first, node);
    TeamRuntimeSheet *sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = openSetup(*again.kelm)) != nullptr; }, 20s))
        << "Codex setup did not open after the restart";
    EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("executablePath"))->text().toStdString(),
              typed.toStdString())
        << "the path typed before the logout was not given back";
    EXPECT_EQ(sheet->path(), typed) << "the sheet checks another path than the one it shows";
}

} // namespace
} // namespace kelm
