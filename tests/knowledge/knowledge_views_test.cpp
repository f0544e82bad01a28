// The library screen and its sheets over a scripted transport.
#include "knowledge/knowledge_document_list.h"
#include "knowledge/views/knowledge_access_sheet.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_history_sheet.h"
#include "knowledge/views/knowledge_library_view.h"
#include "knowledge_fake_fixture.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/text/inline_error.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace kelm {
namespace {

using namespace test;

// The id doubles as the name, so checks can look for either. The revision is fixed at 2, which the
// access sheet test later expects back as `expectedRevision`. Without a project the `projectId`
// key is left out altogether rather than sent as null.
QJsonObject viewSpaceJson(const QString &id, const QString &scope, const QJsonArray &grants = {},
                          std::optional<QString> projectId = std::nullopt) {
    QJsonObject space{{"id", id}, {"scope", scope}, {"name", id}, {"revision", 2}, {"grants", grants}};
    if (projectId)
        space.insert("projectId", *projectId);
    return space;
}

// Gives no `projectId`; the project library test inserts one where a member has to belong to a
// project.
QJsonObject viewMemberJson(const QString &id, const QString &name, const QString &role = "project_member") {
    return QJsonObject{{"id", id}, {"name", name}, {"role", role}};
}

// Every test drives the model through a fake transport. A request first goes to `transport.rule`:
// bytes answer it, while `nullopt` leaves it waiting until the test picks it up with
// `transport.next()` and answers or fails it. Tests that need control over timing replace the rule
// or set it to null; the others keep this one and only change `catalogue` or `documents`.
class KnowledgeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads `catalogue` and `documents` through `this` at each request, so a test
        // can change them after SetUp and have the next refresh see the change.
        transport.rule = [this](const QString &method,
                                const QJsonObject &params) -> std::optional<QByteArray> {
            if (method == "team.knowledge.spaces")
                return knowledgeJson(catalogue);
            // A search for deleted documents finds none, which is what makes the Trash view empty
            // while the ordinary list has three documents.
            if (method == "team.knowledge.search")
                return knowledgePageJson(params.value("deleted").toBool() ? QList<QJsonObject>() : documents);
            // The answer carries the id that was asked for, so a test can tell which row's
            // document the model has opened.
            if (method == "team.knowledge.read")
                return knowledgeJson(knowledgeDocumentJson(params.value("id").toString(), "org"));
            if (method == "team.knowledge.configure")
                return QByteArray("{}");
            // Any other method, `team.knowledge.save` among them, stays unanswered.
            return std::nullopt;
        };
    }
    // Runs while the transport and the model still exist, so a request left waiting by a test ends
    // here rather than during their destruction.
    void TearDown() override { transport.failAll(); }

    // One organization space and one project space. The project space's `projectId` matches the
    // project named "Website", the name the space picker uses as a heading.
    QJsonObject catalogue{
        {"spaces",
         QJsonArray{viewSpaceJson("org", "organization"), viewSpaceJson("p-space", "project", {}, "p")}},
        {"members", QJsonArray{viewMemberJson("m1", "Ada"), viewMemberJson("cos", "Zoe", "chief_of_staff")}},
        {"projects",
         QJsonArray{QJsonObject{{"id", "p"}, {"name", "Website"}, {"timezone", "UTC"}, {"createdAt", "x"}}}},
    };
    // The third argument is the folder: two named folders and one document outside any. "alpha"
    // and "Zeta" differ in case so that the order of the list shows whether case counts.
    QList<QJsonObject> documents{knowledgeDocumentJson("1", "org", "alpha"),
                                 knowledgeDocumentJson("2", "org", "Zeta"),
                                 knowledgeDocumentJson("3", "org", "")};
    // Must stay declared before `model`, which is built from `transport.request()`; members are
    // also destroyed in reverse, so the model goes first.
    KnowledgeFakeTransport transport;
    KnowledgeModel model{transport.request()};
};

TEST_F(KnowledgeViewsTest, TheScreenListsFoldersAndOffersOnlySpacesInThePicker) {
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.resize(960, 650);
    view.show();
    // Six rows are three documents plus a heading for each of their three folders.
    ASSERT_TRUE(spinUntil([&] { return view.documentRows()->rowCount() == 6; }));
    // No space was chosen here: the screen settles on the organization's by itself.
    EXPECT_EQ(model.spaceID(), QStringLiteral("org"));
    QStringList rows;
    for (int row = 0; row < view.documentRows()->rowCount(); ++row)
        rows.append(view.documentRows()->index(row).data().toString());
    // Documents without a folder come first, under "Documents". The folders follow in
    // case-sensitive order, so "Zeta" stands before "alpha" because capital letters sort before
    // small ones.
    EXPECT_EQ(rows, QStringList({"Documents", "Title 3", "Zeta", "Title 2", "alpha", "Title 1"}));
    EXPECT_FALSE(view.addOrganizationButton()->isVisible());

    // The picker's headings are items of the same model as its choices, so the test needs the item
    // model to read their flags.
    auto *choices = qobject_cast<QStandardItemModel *>(view.spacePicker()->model());
    ASSERT_TRUE(choices);
    QStringList sections;
    for (int row = 0; row < choices->rowCount(); ++row) {
        // A heading is an item that cannot be selected; the spaces themselves can be.
        if (!(choices->item(row)->flags() & Qt::ItemIsSelectable))
            sections.append(choices->item(row)->text());
    }
    EXPECT_EQ(sections, QStringList({"Website", "Organization members"}));

    // The Trash view: its own empty text, and nothing can be added there.
    view.trashToggle()->click();
    // Waits for the load to end as well as for the label, so the checks below read the Trash view
    // as it settles.
    ASSERT_TRUE(spinUntil([&] { return !model.loading() && view.emptyListLabel()->isVisible(); }));
    EXPECT_EQ(view.emptyListLabel()->text(), QStringLiteral("Trash is empty."));
    EXPECT_FALSE(view.newDocumentButton()->isEnabled());
    EXPECT_FALSE(view.importButton()->isEnabled());
}

TEST_F(KnowledgeViewsTest, AnUnreadableImportShowsItsMessageAndOpensNoEditor) {
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.show();
    // The first load has to be over, so that an error seen later can only come from the import.
    ASSERT_TRUE(spinUntil([&] { return model.spaceID().has_value() && !model.loading(); }));
    QTemporaryDir dir;
    const QString latin = dir.filePath("Latin.md");
    QFile file(latin);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte E9 is "é" in Latin-1. In UTF-8 it opens a three-byte sequence, and here the file
    // ends right after it, so the text cannot be decoded.
    file.write("Caf\xE9");
    file.close();
    // Stands in for the file dialog and calls `done` at once, so the import has run by the time
    // `importDocument()` returns and the checks need no waiting.
    view.setOpenChooser([&](QWidget *, std::function<void(std::optional<QString>)> done) { done(latin); });
    view.importDocument();
    EXPECT_FALSE(view.editor());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->contains(QString::fromUtf8("“Latin.md”")));

    const QString good = dir.filePath("Meeting notes.md");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
    goodFile.write("| a | b |\n|---|---|\n| 1 | 2 |\n");
    goodFile.close();
    // Takes the path directly, without the chooser.
    view.importFrom(good);
    ASSERT_TRUE(view.editor());
    // The new document's title is the file's name without its ".md".
    EXPECT_EQ(view.editor()->titleField()->text(), QStringLiteral("Meeting notes"));
    EXPECT_EQ(view.editor()->windowTitle(), QStringLiteral("New document"));
    EXPECT_FALSE(model.error()) << "the failed import's message outlived the import that worked";
}

// A failed import's message goes once another document is opened from the list.
TEST_F(KnowledgeViewsTest, AnImportMessageGoesWhenAnotherDocumentOpens) {
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.resize(960, 650);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.documentRows()->rowCount() == 6 && !model.loading(); }));
    QTemporaryDir dir;
    // The file is never created, so the import fails on reading it.
    const QString missing = dir.filePath("Gone.md");
    view.setOpenChooser([&](QWidget *, std::function<void(std::optional<QString>)> done) { done(missing); });
    view.importDocument();
    ASSERT_TRUE(model.error());
    // The message widget is looked up once and kept, so the test can follow the same one as it
    // shows and later hides.
    auto *shown = view.findChild<InlineError *>();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(spinUntil([&] { return shown->isVisible(); }));
    QModelIndex row;
    for (int at = 0; at < view.documentRows()->rowCount() && !row.isValid(); ++at)
        if (view.documentRows()->index(at).data().toString() == "Title 2")
            row = view.documentRows()->index(at);
    ASSERT_TRUE(row.isValid());
    // Emits the list's own signal instead of simulating a mouse press, so the test does not depend
    // on where the row is drawn.
    emit view.documentList()->clicked(row);
    ASSERT_TRUE(spinUntil([&] { return model.selected().has_value(); }));
    // The model's error is already gone once the document is open; the widget may take a few more
    // turns of the event loop to hide, hence the wait below.
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(spinUntil([&] { return !shown->isVisible(); }));
}

// Assistive technologies read the open document's row as selected, and only that row, as it changes.
TEST_F(KnowledgeViewsTest, TheOpenDocumentIsReadAsSelected) {
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.resize(960, 650);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.documentRows()->rowCount() == 6 && !model.loading(); }));
    // Goes through the accessibility interface rather than the selection model, since what is
    // tested is what a screen reader is told.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.documentList());
    ASSERT_TRUE(list && list->tableInterface());
    const auto rowOf = [&](const QString &title) {
        for (int at = 0; at < view.documentRows()->rowCount(); ++at)
            if (view.documentRows()->index(at).data().toString() == title)
                return at;
        return -1;
    };
    // The ids of the rows read as selected.
    const auto selectedRows = [&] {
        QStringList ids;
        for (int at = 0; at < view.documentRows()->rowCount(); ++at) {
            QAccessibleInterface *cell = list->tableInterface()->cellAt(at, 0);
            if (cell && cell->state().selected)
                ids.append(view.documentRows()->document(at) ? view.documentRows()->document(at)->id
                                                             : QStringLiteral("(a header)"));
        }
        return ids;
    };
    EXPECT_EQ(selectedRows(), QStringList());
    // The second title is what proves the first row stops being read as selected.
    for (const QString &title : {QStringLiteral("Title 2"), QStringLiteral("Zeta")}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_GE(rowOf(title), 0);
        const QString id = view.documentRows()->document(rowOf(title))->id;
        emit view.documentList()->clicked(view.documentRows()->index(rowOf(title)));
        // Compares ids because on the second pass a document has already been opened, so waiting
        // for just any selection could end too early.
        ASSERT_TRUE(
            spinUntil([&] { return model.selected() && model.selected()->id == id && !model.loading(); }));
        // The list must equal exactly one id: a second selected row fails just as a missing one
        // does.
        EXPECT_TRUE(spinUntil([&] { return selectedRows() == QStringList{id}; }))
            << selectedRows().join(", ").toStdString();
    }
}

TEST_F(KnowledgeViewsTest, TheEditorsEscapeIsItsCancelConfirmationIncluded) {
    // With nothing typed, Escape closes the editor without asking.
    KnowledgeEditor untouched(model, KnowledgeDraft::newDocument("org"));
    untouched.show();
    QTest::keyClick(&untouched, Qt::Key_Escape);
    EXPECT_FALSE(untouched.isVisible());

    KnowledgeEditor editor(model, KnowledgeDraft::newDocument("org"));
    editor.show();
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // Typing a letter and deleting it leaves the title as it was, yet the draft counts as changed.
    QTest::keyClicks(editor.titleField(), "x");
    QTest::keyClick(editor.titleField(), Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible()) << "an edit undone by hand is still a change";
    ASSERT_TRUE(editor.discardConfirmation());
    EXPECT_EQ(editor.discardConfirmation()->text(), QStringLiteral("Discard unsaved changes?"));
    // The default button is the one Enter presses, so a hasty Enter must not throw the draft away.
    EXPECT_NE(editor.discardConfirmation()->defaultButton()->text(), QStringLiteral("Discard"));
}

TEST_F(KnowledgeViewsTest, AFailedSaveKeepsTheDraftAndSaysSo) {
    // Leaves the save waiting so the test can look at the editor while it is saving and then fail
    // it with a chosen message.
    transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
        if (method == "team.knowledge.save")
            return std::nullopt;
        return knowledgePageJson({});
    };
    KnowledgeDocument document =
        decodeRecord<KnowledgeDocument>(knowledgeJson(knowledgeDocumentJson("d", "org")));
    KnowledgeEditor editor(model, KnowledgeDraft::editing(document));
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Edit document"));
    editor.bodyField()->setPlainText(QStringLiteral("mine"));
    editor.save();
    // Holds because the request has been sent but not yet answered.
    EXPECT_TRUE(editor.saving());
    transport.next("team.knowledge.save")->fail(QStringLiteral("It changed elsewhere."));
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    // The server's own message comes first, followed by the editor's advice on keeping the draft.
    EXPECT_EQ(editor.error(),
              QStringLiteral("It changed elsewhere. Your draft is kept here. Copy it before closing if you "
                             "need to reload the latest document."));
    EXPECT_EQ(editor.bodyField()->toPlainText(), QStringLiteral("mine"));
    EXPECT_TRUE(editor.isVisible());
}

TEST_F(KnowledgeViewsTest, AccessSheetTakesTheLastOfRepeatedGrantsAndSendsBackUnseenMembers) {
    // Loads the catalogue first, as the sheet's member pickers depend on the members the model
    // knows.
    await(model.refresh());
    // "m1" is granted write and then read, and "gone" is not among the catalogue's members. The
    // space is handed straight to the sheet, so the catalogue's own "org" without grants does not
    // matter.
    const KnowledgeSpace space = decodeRecord<KnowledgeSpace>(
        knowledgeJson(viewSpaceJson("org", "organization",
                                    QJsonArray{QJsonObject{{"memberId", "m1"}, {"access", "write"}},
                                               QJsonObject{{"memberId", "m1"}, {"access", "read"}},
                                               QJsonObject{{"memberId", "gone"}, {"access", "write"}}})));
    KnowledgeAccessSheet sheet(model, space);
    sheet.show();
    // The later grant wins: write, then read, gives read.
    EXPECT_EQ(sheet.access("m1"), QStringLiteral("read"));
    ASSERT_TRUE(sheet.picker("m1"));
    EXPECT_EQ(sheet.picker("m1")->currentText(), QStringLiteral("Read only"));
    EXPECT_EQ(sheet.picker("cos")->currentText(), QStringLiteral("No access"));
    EXPECT_EQ(sheet.sectionTitles(), QStringList({"Organization"}));
    sheet.setAccess("cos", "write");
    sheet.setAccess("m1", "none");
    sheet.save();
    ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }));
    const QJsonObject sent = transport.sent("team.knowledge.configure").last();
    // "m1" was set to none and so drops out, as an organization space gives no access without a
    // grant. "gone" has no one to show in the sheet but keeps its write grant in what is sent.
    EXPECT_EQ(sent.value("grants").toArray(),
              (QJsonArray{QJsonObject{{"memberId", "cos"}, {"access", "write"}},
                          QJsonObject{{"memberId", "gone"}, {"access", "write"}}}));
    EXPECT_EQ(sent.value("expectedRevision").toInt(), 2);
}

TEST_F(KnowledgeViewsTest, AProjectLibraryShowsItsMembersDefaultAndSendsNoneOnlyToTakeItAway) {
    // "m1" belongs to the library's project and "m2" to another one, which is what gives them
    // different defaults below.
    QJsonObject inProject = viewMemberJson("m1", "Ada");
    inProject.insert("projectId", "p");
    QJsonObject elsewhere = viewMemberJson("m2", "Bo");
    elsewhere.insert("projectId", "q");
    catalogue.insert("members",
                     QJsonArray{inProject, elsewhere, viewMemberJson("cos", "Zoe", "chief_of_staff")});
    await(model.refresh());
    const KnowledgeSpace space =
        decodeRecord<KnowledgeSpace>(knowledgeJson(viewSpaceJson("p-space", "project", {}, "p")));
    // The space has no grants, so what is shown first is the default: "m1" has write through the
    // project, the others nothing. Taking "m1"'s default away needs an explicit "none", while
    // "none" for "m2" changes nothing and is not sent. Picking "write" for "m1" is sent even
    // though it equals the default.
    const struct {
        const char *member;
        const char *shown;  // what the picker shows at first
        const char *chosen; // what the owner picks
        QJsonArray sent;    // the grants "Save access" sends
    } cases[] = {
        {"m1", "Read & write", "none", QJsonArray{QJsonObject{{"memberId", "m1"}, {"access", "none"}}}},
        {"m1", "Read & write", "write", QJsonArray{QJsonObject{{"memberId", "m1"}, {"access", "write"}}}},
        {"m2", "No access", "none", QJsonArray{}},
        {"cos", "No access", "read", QJsonArray{QJsonObject{{"memberId", "cos"}, {"access", "read"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.chosen);
        KnowledgeAccessSheet sheet(model, space);
        sheet.show();
        QComboBox *picker = sheet.picker(QString::fromUtf8(c.member));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentText(), QString::fromUtf8(c.shown));
        // Looks the choice up by its stored access value, not by its visible label.
        const int index = picker->findData(QString::fromUtf8(c.chosen));
        picker->setCurrentIndex(index);
        // Setting the index from code does not emit `activated`, which Qt keeps for a person's
        // choice. For "m1" with "write" the index does not even change, so this signal alone says
        // that a choice was made.
        emit picker->activated(index);
        sheet.save();
        ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }));
        // The transport keeps the requests of the earlier cases too, so the last one is this
        // case's.
        EXPECT_EQ(transport.sent("team.knowledge.configure").last().value("grants").toArray(), c.sent);
    }
}

TEST_F(KnowledgeViewsTest, HistoryAsksForAnOffsetOnceAndListsEachRevisionOnce) {
    // With no rule each request waits, so the test decides when a page arrives.
    transport.rule = nullptr;
    KnowledgeDocument document =
        decodeRecord<KnowledgeDocument>(knowledgeJson(knowledgeDocumentJson("d", "org")));
    KnowledgeHistorySheet sheet(model, document);
    sheet.show();
    // The sheet has already asked for its first page on its own; this second call for offset 0
    // must not send another request. The task is held in a variable so it lives until the test
    // ends.
    QCoro::Task<void> again = sheet.load(0);
    EXPECT_EQ(transport.sent("team.knowledge.history").size(), 1) << "the first page is already being loaded";
    // Builds the revisions from `from` down to `to`, both included, newest first. Without `next`
    // the page carries no `nextOffset`, which marks the last page.
    auto page = [](qint64 from, qint64 to, std::optional<qint64> next) {
        QJsonArray history;
        for (qint64 revision = from; revision >= to; --revision)
            history.append(QJsonObject{{"revision", revision},
                                       {"title", "T"},
                                       {"folder", ""},
                                       {"authorName", "You"},
                                       {"createdAt", "2026-01-01T10:00:00Z"}});
        QJsonObject object{{"history", history}};
        if (next)
            object.insert("nextOffset", *next);
        return knowledgeJson(object);
    };
    // Revisions 60 to 11 make 50 entries, so the next page starts at offset 50.
    transport.next("team.knowledge.history")->answer(page(60, 11, 50));
    ASSERT_TRUE(spinUntil([&] { return sheet.revisions().size() == 50; }));
    EXPECT_TRUE(sheet.loadMoreButton()->isVisibleTo(&sheet));
    sheet.loadMore();
    // The second call comes while the first is still waiting, so it must not ask for offset 50
    // again.
    sheet.loadMore();
    EXPECT_EQ(transport.sent("team.knowledge.history").size(), 2);
    // Revision 11 was already on the first page. This page brings 11 entries, one of them a
    // repeat, so 50 + 11 - 1 gives 60.
    transport.next("team.knowledge.history")->answer(page(11, 1, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return sheet.revisions().size() == 60; }));
    EXPECT_FALSE(sheet.loadMoreButton()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.revisionList()->model()->rowCount(), 60);
    EXPECT_EQ(sheet.reader()->source(), KnowledgeHistorySheet::placeholderText());
}

TEST_F(KnowledgeViewsTest, HistoryReadsTheRevisionItsListShowsCurrent) {
    transport.rule = [](const QString &method, const QJsonObject &params) -> std::optional<QByteArray> {
        if (method == "team.knowledge.history") {
            QJsonArray history;
            for (qint64 revision = 3; revision >= 1; --revision)
                history.append(QJsonObject{{"revision", revision},
                                           {"title", "T"},
                                           {"folder", ""},
                                           {"authorName", "You"},
                                           {"createdAt", "2026-01-01T10:00:00Z"}});
            return knowledgeJson(QJsonObject{{"history", history}});
        }
        if (method == "team.knowledge.read") {
            // A request without a revision would read as 0 here and give a text that no row
            // expects.
            const qint64 revision = params.value("revision").toInteger();
            QJsonObject document = knowledgeDocumentJson("d", "org", "", false, revision);
            document.insert("body", QStringLiteral("Text of revision %1").arg(revision));
            return knowledgeJson(document);
        }
        return std::nullopt;
    };
    KnowledgeDocument document =
        decodeRecord<KnowledgeDocument>(knowledgeJson(knowledgeDocumentJson("d", "org")));
    KnowledgeHistorySheet sheet(model, document);
    sheet.show();
    sheet.activateWindow();
    // A widget only gets keyboard focus in an active window, so the focus checks below would mean
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    ASSERT_TRUE(spinUntil([&] { return sheet.revisions().size() == 3; }));
    QListView *list = sheet.revisionList();
    ASSERT_TRUE(QApplication::focusWidget()) << "History opens with nothing focused";
    // Whatever row the list shows current, the body reads that revision, never "Select a revision".
    const auto shown = [&] { return sheet.reader()->source(); };
    // Worked out anew at each poll from the row that is current at that moment. Relies on the
    // list's rows and `revisions()` being in the same order.
    const auto expected = [&]() -> QString {
        const QModelIndex current = list->currentIndex();
        return current.isValid()
                   ? QStringLiteral("Text of revision %1").arg(sheet.revisions().at(current.row()).revision)
                   : KnowledgeHistorySheet::placeholderText();
    };
    list->setFocus();
    ASSERT_TRUE(list->currentIndex().isValid()) << "the list takes the keyboard on a row";
    EXPECT_TRUE(spinUntil([&] { return shown() == expected(); }))
        << "History: \"" << list->currentIndex().data().toString().section('\n', 0, 0).toStdString()
        << "\" is current and the body reads \"" << shown().toStdString() << "\"";
    // The rows run 3, 2, 1, so one step down reaches revision 2 only if the list started on its
    // first row.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(spinUntil([&] { return shown() == QStringLiteral("Text of revision 2"); }))
        << "History: Down to \"Revision 2\" and the body reads \"" << shown().toStdString() << "\"";
}

} // namespace
} // namespace kelm
