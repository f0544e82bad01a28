// The knowledge libraries end to end: the application model and its sheets over the real client and the
// stand-in core.
#include "core/core_error.h"
#include "knowledge/knowledge_document_list.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_access_sheet.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_history_sheet.h"
#include "knowledge/views/knowledge_library_view.h"
#include "real_core_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace kelm {
namespace {

using namespace test;

// Runs the save inside a try because a refusal reaches the caller as a CoreError thrown at the
// await. An accepted save gives an empty string, so a caller that looks for a phrase in the result
// also fails when nothing was refused. Other exception types pass through.
QString saveRefusal(KnowledgeModel &model, const KnowledgeDraft &draft) {
    try {
        await(model.save(draft));
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

// Sends the space it is given, not the model's current one, so a caller can hand in a copy with an
// old revision and read the refusal. The name goes back unchanged. As in saveRefusal, an empty
// result means the core accepted it.
QString configureRefusal(KnowledgeModel &model, const KnowledgeSpace &space,
                         const QList<KnowledgeGrant> &grants) {
    try {
        await(model.configure(space, space.name, grants));
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

// Flattens the grouped list into plain strings that a test can compare in one go. Headers get a "#
// " prefix so that a folder cannot pass for a document title. row.document is an index, so the
// rows must be read against the same list they were made from.
QStringList listedRows(const QList<KnowledgeDocument> &documents) {
    QStringList rows;
    for (const KnowledgeListRow &row : knowledgeListRows(documents))
        rows.append(row.header ? QStringLiteral("# ") + knowledgeFolderTitle(row.folder)
                               : documents[row.document].title);
    return rows;
}

// One long scenario in which each step relies on the state the last one left, above all on
// revision numbers: Receipts is created at 1, edited to 2, trashed to 3, restored to 4 and then
// saved up to 60. Adding or dropping a successful save shifts the numbers checked further down.
TEST(KnowledgeCoreIntegration, AnOrganizationLibraryThroughEditsTrashHistoryGrantsAndLinks) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "the stand-in core needs node";
    RealCore core(node);
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    ASSERT_EQ(app.errorMessage(), std::nullopt);
    createWebsiteProject(app, *core.client);
    KnowledgeModel &model = app.knowledge();

    await(model.refresh());
    ASSERT_EQ(model.error(), std::nullopt);
    // With no organization library at the start, the one found after createOrganization must come
    // from that call.
    ASSERT_FALSE(std::any_of(model.spaces().cbegin(), model.spaces().cend(), [](const KnowledgeSpace &s) {
        return s.scope == QLatin1String("organization");
    }));
    await(model.createOrganization());
    ASSERT_EQ(model.error(), std::nullopt);
    ASSERT_TRUE(model.space());
    EXPECT_EQ(model.space()->scope, QStringLiteral("organization"));
    // Copied now because the model's choice is cleared before the link is opened, and the link
    // must bring this same id back.
    const QString spaceID = *model.spaceID();

    // Two folders, listed with the unfiled documents first.
    KnowledgeDraft receipts = KnowledgeDraft::newDocument(
        spaceID, QStringLiteral("Receipts"), QStringLiteral("| year | total |\n|---|---|\n| 2026 | 12 |\n"));
    receipts.folder = QStringLiteral("Taxes/2026");
    await(model.save(receipts));
    await(
        model.save(KnowledgeDraft::newDocument(spaceID, QStringLiteral("Welcome"), QStringLiteral("Hello"))));
    // A save leaves the saved document selected, so the second save moves the selection from
    // Receipts to Welcome.
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->title, QStringLiteral("Welcome"));
    EXPECT_EQ(listedRows(model.documents()),
              QStringList({"# Documents", "Welcome", "# Taxes/2026", "Receipts"}));

    // Neither word is in the title: "total" is in the body and "Taxes" in the folder, both in
    // another letter case. The one hit shows that the search covers those fields and ignores case.
    model.setQuery(QStringLiteral("TOTAL taxes"));
    await(model.search(false));
    ASSERT_EQ(model.documents().size(), 1);
    const KnowledgeDocument found = model.documents().first();
    EXPECT_EQ(found.title, QStringLiteral("Receipts"));
    EXPECT_FALSE(found.body) << "search results carry an excerpt, not the text";
    // The query is cleared so that the listings checked later hold the whole library and not just
    // the matches.
    model.setQuery(QString());
    await(model.select(found));
    ASSERT_TRUE(model.selected() && model.selected()->body);
    // This copy stays at revision 1 for the rest of the test. It serves as the outdated base of
    // the edits that must be refused, and later as a handle for selecting the document again.
    const KnowledgeDocument opened = *model.selected();

    // An edit made elsewhere first: the editor's save is refused and its text stays.
    KnowledgeDraft elsewhere = KnowledgeDraft::editing(opened);
    elsewhere.body += QStringLiteral("\nMore");
    // Moves the stored document to revision 2 while `opened` still says 1, which is the conflict
    // the next steps need.
    await(model.save(elsewhere));
    {
        KnowledgeEditor editor(model, KnowledgeDraft::editing(opened));
        editor.show();
        editor.bodyField()->setPlainText(QStringLiteral("my version"));
        editor.save();
        // save() only starts the request, so the error can be read once saving() has dropped.
        ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
        ASSERT_TRUE(editor.error());
        EXPECT_TRUE(editor.error()->contains(QStringLiteral("changed elsewhere")))
            << editor.error()->toStdString();
        EXPECT_TRUE(editor.error()->endsWith(QStringLiteral("reload the latest document.")));
        EXPECT_EQ(editor.bodyField()->toPlainText(), QStringLiteral("my version"));
        EXPECT_TRUE(editor.isVisible());
    }
    // The same outdated draft sent without the editor shows that the refusal comes through the
    // model's save itself.
    EXPECT_TRUE(
        saveRefusal(model, KnowledgeDraft::editing(opened)).contains(QStringLiteral("changed elsewhere")));

    // Trash, find it in the Trash, restore.
    await(model.select(opened));
    ASSERT_TRUE(model.selected());
    // The copy passed to select says revision 1 but the selection says 2, so selecting reads the
    // document again. Trashing needs this fresh revision.
    EXPECT_EQ(model.selected()->revision, 2);
    await(model.trashOrRestore(*model.selected()));
    ASSERT_EQ(model.error(), std::nullopt);
    // Trashing clears the selection as well as taking the document out of the list.
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_EQ(listedRows(model.documents()), QStringList({"# Documents", "Welcome"}));
    model.setDeleted(true);
    await(model.search(false));
    ASSERT_EQ(model.documents().size(), 1);
    await(model.select(model.documents().first()));
    ASSERT_TRUE(model.selected() && model.selected()->trashed());
    await(model.trashOrRestore(*model.selected()));
    ASSERT_EQ(model.error(), std::nullopt);
    // The model still lists the Trash here, so a restored document disappears from the list. It
    // shows up again after the switch back and a new search.
    EXPECT_TRUE(model.documents().isEmpty());
    model.setDeleted(false);
    await(model.search(false));
    ASSERT_EQ(model.documents().size(), 2);

    // Sixty revisions: created, edited, trashed, restored, then 56 more saves.
    await(model.select(opened));
    KnowledgeDocument current = *model.selected();
    // Creation, the edit made elsewhere, trashing and restoring make four revisions; the refused
    // saves added none. The 56 rounds below reach 60 only from this start.
    ASSERT_EQ(current.revision, 4);
    for (int step = 0; step < 56; ++step) {
        // Each draft starts from the document the last save returned, because one made from an
        // older revision would be refused. The body names the revision it is about to become: the
        // first round writes "Version 5", the last "Version 60".
        KnowledgeDraft draft = KnowledgeDraft::editing(current);
        draft.body = QStringLiteral("Version %1").arg(current.revision + 1);
        await(model.save(draft));
        current = *model.selected();
    }
    ASSERT_EQ(current.revision, 60);
    {
        KnowledgeHistorySheet history(model, current);
        history.show();
        // Sixty revisions do not fit one page of 50, so the first load stops there and gives 50 as
        // the offset of the next. The second load adds the last ten and leaves no offset.
        ASSERT_TRUE(spinUntil([&] { return history.revisions().size() == 50; }));
        EXPECT_EQ(history.nextOffset(), 50);
        EXPECT_EQ(history.revisions().first().revision, 60);
        history.loadMore();
        ASSERT_TRUE(spinUntil([&] { return history.revisions().size() == 60; }));
        EXPECT_EQ(history.nextOffset(), std::nullopt);
        EXPECT_EQ(history.revisions().last().revision, 1);
        // The list runs from newest to oldest, so index i holds revision 60 - i. Index 57 is
        // therefore revision 3, the one made by trashing.
        EXPECT_TRUE(KnowledgeHistorySheet::revisionTitle(history.revisions()[57])
                        .endsWith(QString::fromUtf8(" · Trash")));
        // The sheet opens reading its newest revision; the first one is read when chosen.
        history.read(1);
        // The wait checks the revision number too, since a preview of the newest revision may
        // already be there.
        ASSERT_TRUE(spinUntil([&] { return history.preview() && history.preview()->revision == 1; }));
        EXPECT_EQ(history.preview()->body, receipts.body);
        EXPECT_EQ(history.error(), std::nullopt);
    }

    // Grants saved at the space's revision; the same revision again is refused.
    const KnowledgeSpace before = *model.space();
    await(model.configure(before, QStringLiteral("Handbook"), {}));
    ASSERT_TRUE(model.space());
    EXPECT_EQ(model.space()->name, QStringLiteral("Handbook"));
    EXPECT_TRUE(configureRefusal(model, before, {}).contains(QStringLiteral("changed elsewhere")));

    // A link to a trashed document opens it in its space's Trash.
    await(model.trashOrRestore(current));
    // Without a chosen space, the link has to find both the space and its Trash from the
    // document's id alone.
    model.setSpaceID(std::nullopt);
    app.openKelmLink(QStringLiteral("kelm://knowledge/") + current.id);
    ASSERT_TRUE(spinUntil([&] { return app.navigation() == QStringLiteral("knowledge"); }));
    EXPECT_EQ(app.errorMessage(), std::nullopt);
    EXPECT_EQ(model.spaceID(), spaceID);
    EXPECT_TRUE(model.deleted());
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->id, current.id);
    EXPECT_TRUE(model.selected()->trashed());
}

// What the member answers when asked which documents it may read.
QString docsReply(CoreClient &client, const QString &memberID) {
    await(client.call(QStringLiteral("team.send"),
                      QJsonObject{{"memberId", memberID}, {"text", "Which docs can you read?"}}));
    QString reply;
    // Polls the member's state until it is ready and has answered; ready with no agent message yet
    // keeps the wait going. If the time runs out, the test records a failure and still returns
    // whatever reply was found, which may be empty.
    const bool ready = spinUntil(
        [&] {
            const QJsonObject state =
                QJsonDocument::fromJson(
                    await(client.call(QStringLiteral("team.state"), QJsonObject{{"memberId", memberID}})))
                    .object();
            if (state.value("status").toString() != QLatin1String("ready"))
                return false;
            // Later messages overwrite earlier ones, so the last agent message in the array wins.
            // That matters on a second question, when the first answer is still in the
            // conversation.
            for (const QJsonValue &message : state.value("messages").toArray()) {
                if (message.toObject().value("kind").toString() == QLatin1String("agentMessage"))
                    reply = message.toObject().value("text").toString();
            }
            return !reply.isEmpty();
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(ready) << "the member never answered";
    return reply;
}

TEST(KnowledgeCoreIntegration, AProjectMemberSetToNoAccessReadsNothingOfTheProjectLibrary) {
    KELM_NODE_OR_SKIP(node);
    RealCore core(node);
    QTemporaryDir repositories;
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    createWebsiteProject(app, *core.client);
    const QString memberID =
        saveMember(*core.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                  .repositoryPath = repositories.path()});
    ASSERT_FALSE(memberID.isEmpty());
    KnowledgeModel &model = app.knowledge();
    await(model.refresh());
    const auto project =
        std::find_if(model.spaces().cbegin(), model.spaces().cend(),
                     [](const KnowledgeSpace &s) { return s.scope == QLatin1String("project"); });
    ASSERT_NE(project, model.spaces().cend());
    // Copied out of the model's list because the id and the access sheet need it after further
    // calls to the model.
    const KnowledgeSpace space = *project;
    await(model.save(
        KnowledgeDraft::newDocument(space.id, QStringLiteral("Runbook"), QStringLiteral("Steps"))));
    ASSERT_EQ(model.error(), std::nullopt);
    const QString runbook = model.selected() ? model.selected()->id : QString();
    ASSERT_FALSE(runbook.isEmpty());
    // This first answer is the baseline: the document's id must appear here for its absence after
    // the change to prove anything.
    EXPECT_TRUE(docsReply(*core.client, memberID).contains(runbook)) << "a project member reads by default";

    KnowledgeAccessSheet sheet(model, space);
    sheet.show();
    QComboBox *picker = sheet.picker(memberID);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Read & write"))
        << "the sheet shows the default it grants";
    // The picker shows the default access, but the sheet lists only what differs from it.
    EXPECT_TRUE(sheet.grants().isEmpty()) << "an unchanged default needs no grant";
    picker->setCurrentIndex(picker->findText(QStringLiteral("No access")));
    // QComboBox emits activated only when a user picks an item, not on setCurrentIndex, so the
    // test emits it to stand for the owner's choice.
    emit picker->activated(picker->currentIndex());
    sheet.save();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    ASSERT_EQ(sheet.error(), std::nullopt);

    // Asks the member again instead of trusting the sheet, so the check covers what the core
    // enforces and not only what was stored.
    EXPECT_FALSE(docsReply(*core.client, memberID).contains(runbook))
        << "\"No access\" is what the core applies";
    await(model.refresh());
    const auto saved = std::find_if(model.spaces().cbegin(), model.spaces().cend(),
                                    [&](const KnowledgeSpace &s) { return s.id == space.id; });
    ASSERT_NE(saved, model.spaces().cend());
    // Built from the refreshed space, because `space` was copied before the grant was saved and
    // would not carry it.
    KnowledgeAccessSheet reopened(model, *saved);
    ASSERT_TRUE(reopened.picker(memberID));
    EXPECT_EQ(reopened.picker(memberID)->currentText(), QStringLiteral("No access"));
    core.client->stop();
}

TEST(KnowledgeCoreIntegration, AfterARestartTheScreenOpensOnTheSpaceChosenLast) {
    KELM_NODE_OR_SKIP(node);
    RealCore core(node);
    // Declared outside the block so that the choice outlives the first run's model and screen, and
    // can be compared after the restart.
    QString chosen;
    {
        AppModel app(core.client, nullptr, core.appSettings());
        await(app.start());
        createWebsiteProject(app, *core.client);
        await(app.knowledge().createOrganization());
        // Back on the first space, as a new screen shows it, then the owner picks another in the picker.
        app.knowledge().setSpaceID(std::nullopt);
        KnowledgeLibraryView screen(app.knowledge(), std::nullopt, false);
        screen.show();
        ASSERT_TRUE(spinUntil([&] { return app.knowledge().space() && !app.knowledge().loading(); }));
        ASSERT_GE(app.knowledge().spaces().size(), 2);
        const QString first = app.knowledge().spaces().first().id;
        ASSERT_EQ(app.knowledge().spaceID(), first);
        // Takes a space other than the first, since the first is also what a screen with no
        // remembered choice shows. An organization space replaces an earlier pick: with the first
        // space, a project and an organization listed in that order, the project is taken and then
        // replaced by the organization.
        for (const KnowledgeSpace &space : app.knowledge().spaces())
            if (space.id != first && (chosen.isEmpty() || space.scope == QLatin1String("organization")))
                chosen = space.id;
        ASSERT_FALSE(chosen.isEmpty());
        QComboBox *picker = screen.spacePicker();
        // Rows are matched by the space id kept in the item data, not by their text. The row stays
        // -1 if the id is missing, which the assertion below catches.
        int row = -1;
        for (int i = 0; i < picker->count(); ++i)
            if (picker->itemData(i, Qt::UserRole + 1).toString() == chosen)
                row = i;
        ASSERT_GE(row, 0);
        picker->setCurrentIndex(row);
        emit picker->activated(row);
        ASSERT_EQ(app.knowledge().spaceID(), chosen);
        app.stop();
    }
    core.client->stop();
    // The second run reads its defaults from the file, so the choice must be written out before
    // the new core is made.
    ASSERT_TRUE(core.defaults.flush());

    // A new run: a new core over the same data, defaults read again from the file.
    RestartedCore restarted(core, node);
    AppModel app(restarted.client, nullptr, restarted.settings);
    await(app.start());
    KnowledgeLibraryView screen(app.knowledge(), std::nullopt, false);
    screen.show();
    ASSERT_TRUE(spinUntil([&] { return app.knowledge().space() && !app.knowledge().loading(); }));
    EXPECT_EQ(app.knowledge().spaceID(), chosen);
    // The picker is checked as well as the model, as the two could disagree after a restart.
    EXPECT_EQ(screen.spacePicker()->currentData(Qt::UserRole + 1).toString(), chosen);
    app.stop();
    restarted.client->stop();
}

TEST(KnowledgeCoreIntegration, AMembersSheetOpensItsOwnLibraryOverAModelOfItsOwn) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "the stand-in core needs node";
    RealCore core(node);
    QTemporaryDir repositories;
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    createWebsiteProject(app, *core.client);
    const QString memberID =
        saveMember(*core.client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                  .repositoryPath = repositories.path()});
    ASSERT_FALSE(memberID.isEmpty());

    // The main window's library has settled on the first space.
    await(app.knowledge().refresh());
    ASSERT_TRUE(app.knowledge().space());
    // Remembered so that the end of the test can show that opening the member's sheet did not move
    // the main window's choice.
    const QString shared = *app.knowledge().spaceID();

    // Built from the team and a member id instead of app.knowledge(), which is why the view has a
    // model of its own to settle.
    KnowledgeLibraryView sheet(app.team(), memberID, true);
    sheet.resize(960, 650);
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return sheet.model().space().has_value() && !sheet.model().loading(); }));
    EXPECT_EQ(sheet.model().space()->memberId, memberID);
    EXPECT_EQ(sheet.model().space()->scope, QStringLiteral("member"));
    EXPECT_NE(&sheet.model(), &app.knowledge());
    EXPECT_EQ(app.knowledge().spaceID(), shared) << "the main window's choice stays";

    auto *close = sheet.findChild<QPushButton *>(QStringLiteral("close"));
    ASSERT_TRUE(close);
    // The spy must be connected before the click, because click() emits its signals during the
    // call.
    QSignalSpy closing(&sheet, &KnowledgeLibraryView::closeRequested);
    close->click();
    EXPECT_EQ(closing.size(), 1);
}

} // namespace
} // namespace kelm
