/*
 * Drives the dialogs that create projects, collections and entries against a fake core, and checks
 * both the requests they send and where the model ends up. A test that needs a loaded project
 * starts the harness, sets the reply before it creates anything, then spins the event loop until
 * the dialog is accepted or shows an error. Holding a method keeps its request unanswered, so the
 * dialog can be looked at in between. Sheet, test and fake core share one model, so the recorded
 * calls show the order of the work. The last test needs no dialog: it passes entries straight to
 * the function that lists a collection's lines.
 */
#include "collections/collection_view.h"
#include "collections/name_sheet.h"
#include "collections/new_entry_sheet.h"
#include "main_window_fixture.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::FakeReply;
using test::WindowHarness;

// Lists the methods called from index `from` on, so a caller that notes the call count first sees
// only what its own action caused. Team calls and work snapshots are left out because they would
// otherwise break into the order being compared.
QStringList methods(const test::FakeCore &core, qsizetype from) {
    QStringList out;
    for (qsizetype i = from; i < core.calls().size(); ++i) {
        const QString method = core.calls()[i].method;
        if (!method.startsWith(QLatin1String("team.")) && method != QLatin1String("system.workSnapshot"))
            out.append(method);
    }
    return out;
}

class CreationSheetsTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so replies, holds and recorded calls do not
    // carry over from one test to the next.
    WindowHarness harness;
    AppModel &model() { return *harness.model; }
};

TEST_F(CreationSheetsTest, ProjectIsCreatedInThisTimeZoneThenRefreshedThenOpened) {
    harness.start();
    NameSheet sheet(model(), NameSheet::Kind::Project);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("New project"));
    EXPECT_EQ(sheet.nameField()->placeholderText(), QStringLiteral("Project name"));
    const auto *caption = sheet.findChild<QLabel *>(QStringLiteral("calendarCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Starts with Features, Bugs, and Improvements. Calendar: "
                                              "Monday\u2013Friday, ") +
                                   NameSheet::currentTimeZone() + QLatin1Char('.'));

    EXPECT_FALSE(sheet.createButton()->isEnabled());
    // The button ignores blank names, but this check does not change the text: the name below goes
    // out with its spaces.
    sheet.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet.createButton()->isEnabled()) << "spaces only";
    sheet.nameField()->setText(QStringLiteral(" Gamma "));
    ASSERT_TRUE(sheet.createButton()->isEnabled());

    // The hold has to be in place before the click. Otherwise the reply could arrive during the
    // spin and the dialog would never be seen waiting on a held request.
    harness.core->hold(QStringLiteral("project.create"));
    harness.core->reply(QStringLiteral("project.create"), FakeReply::ok(R"({"id":"P3"})"));
    // Taken before the click, so that the calls made while starting are not counted as part of the
    // creation.
    const qsizetype before = harness.core->calls().size();
    sheet.createButton()->click();
    EXPECT_TRUE(sheet.saving());
    EXPECT_TRUE(ui::isBusy(sheet.createButton())) << "one request at a time";
    // The request reaches the fake core through the event loop, so the test waits until one is
    // held before it releases it.
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
    harness.core->releaseNext();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));

    const QJsonObject params = harness.core->paramsOf(QStringLiteral("project.create")).first();
    EXPECT_EQ(params.value("name").toString(), QStringLiteral(" Gamma ")) << "sent as typed";
    EXPECT_EQ(params.value("timezone").toString(), NameSheet::currentTimeZone());
    const QStringList sent = methods(*harness.core, before);
    // A lower bound, because only the first three calls have a fixed order: the creation, the
    // refresh, and the refresh that belongs to the switch. Further calls may follow them.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"project.create", "system.snapshot", "system.snapshot"}))
        << "refresh first, then the switch's own refresh";
    // The fake core answers every snapshot with its own project, which the model then adopts: what
    // shows the switch is the project the second fetch asked for.
    const QList<QJsonObject> fetches = harness.core->paramsOf(QStringLiteral("system.snapshot"));
    // This list is not cut at `before`, so P3 is looked for anywhere in it and not at a fixed
    // index.
    EXPECT_TRUE(std::any_of(fetches.cbegin(), fetches.cend(), [](const QJsonObject &fetch) {
        return fetch.value("projectId").toString() == QLatin1String("P3");
    }));
    // Acceptance also has to end the saving state, not just close the dialog.
    EXPECT_FALSE(sheet.saving());
}

TEST_F(CreationSheetsTest, CollectionOpensTheNewCollection) {
    harness.start();
    harness.core->reply(QStringLiteral("collection.create"), FakeReply::ok(R"({"id":"C9"})"));
    NameSheet sheet(model(), NameSheet::Kind::Collection);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("New collection"));
    // The calendar line belongs to projects only; a collection sheet must not even build the
    // label.
    EXPECT_FALSE(sheet.findChild<QLabel *>(QStringLiteral("calendarCaption")));
    sheet.nameField()->setText(QStringLiteral("Research"));
    sheet.create();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
    const QJsonObject params = harness.core->paramsOf(QStringLiteral("collection.create")).first();
    // The sheet is given no project id. It takes the one the model has selected, which is P1 after
    // the harness starts.
    EXPECT_EQ(params.value("projectId").toString(), QStringLiteral("P1"));
    EXPECT_EQ(params.value("name").toString(), QStringLiteral("Research"));
    // The id in the reply decides the destination: C9 gives the navigation value "collections:C9".
    EXPECT_EQ(model().navigation(), QStringLiteral("collections:C9"));
}

TEST_F(CreationSheetsTest, CollectionWithoutAProjectSaysSoInsteadOfVanishing) {
    // Not started: the snapshot names no project.
    NameSheet sheet(model(), NameSheet::Kind::Collection);
    // Shown so that the visibility checks at the end mean something: a child widget counts as
    // visible only while its window is shown.
    sheet.show();
    sheet.nameField()->setText(QStringLiteral("Research"));
    sheet.create();
    // Checking for zero calls straight away would prove nothing, as a request could still be
    // waiting in the event queue. Draining the queue first makes the zero reliable.
    ASSERT_TRUE(test::spinPastPosted()) << "what the refused create handed on never ran";
    EXPECT_EQ(harness.core->count(QStringLiteral("collection.create")), 0);
    EXPECT_EQ(sheet.error(), QStringLiteral("Choose a project before creating a collection."));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.saving());
    EXPECT_TRUE(sheet.findChild<InlineError *>()->isVisible());
}

TEST_F(CreationSheetsTest, AFailureKeepsTheSheetOpenAndCanBeRetried) {
    harness.start();
    harness.core->reply(QStringLiteral("project.create"), FakeReply::failure(QStringLiteral("Name taken.")));
    NameSheet sheet(model(), NameSheet::Kind::Project);
    sheet.show();
    sheet.nameField()->setText(QStringLiteral("Alpha"));
    // Starting the harness may already have fetched snapshots, so the later check compares with
    // this count and not with zero.
    const int snapshots = harness.core->count(QStringLiteral("system.snapshot"));
    sheet.create();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.error().has_value(); }));
    EXPECT_EQ(sheet.error(), QStringLiteral("Name taken."));
    EXPECT_TRUE(sheet.isVisible());
    // The typed name has to survive the failure, since the retry below calls create again without
    // setting it.
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("Alpha"));
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    EXPECT_EQ(harness.core->count(QStringLiteral("system.snapshot")), snapshots)
        << "no refresh after a failure";
    EXPECT_EQ(model().selectedProjectID(), QStringLiteral("P1"));

    // Replaces the failing reply with a success that carries no id. The sheet must still accept,
    // and the model must stay on P1.
    harness.core->reply(QStringLiteral("project.create"), FakeReply::ok(R"({"ok":true})"));
    sheet.create();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
    // Two, because the failed attempt was sent as well; the retry is a second request.
    EXPECT_EQ(harness.core->count(QStringLiteral("project.create")), 2);
    EXPECT_EQ(model().selectedProjectID(), QStringLiteral("P1")) << "no id: nothing to switch to";
}

TEST_F(CreationSheetsTest, CancelDoesNotStopTheRequest) {
    harness.start();
    harness.core->hold(QStringLiteral("collection.create"));
    harness.core->reply(QStringLiteral("collection.create"), FakeReply::ok(R"({"id":"C9"})"));
    // Allocated on the heap because the delete-on-close attribute makes Qt destroy the dialog
    // itself, which would be wrong for an object on the stack.
    auto *sheet = new NameSheet(model(), NameSheet::Kind::Collection);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null when the dialog is destroyed, which lets the test wait for the deletion without
    // touching a dangling pointer.
    QPointer<NameSheet> guard(sheet);
    sheet->show();
    sheet->nameField()->setText(QStringLiteral("Research"));
    sheet->create();
    ASSERT_TRUE(test::spinUntil([&] { return harness.core->heldCount() == 1; }));
    sheet->cancelButton()->click();
    // The deletion goes through the event loop. Waiting for it before the release means the reply
    // arrives when no sheet is left, so the opening of C9 cannot depend on the dialog.
    ASSERT_TRUE(test::spinUntil([&] { return guard.isNull(); }));
    harness.core->releaseNext();
    ASSERT_TRUE(test::spinUntil([&] { return model().navigation() == QStringLiteral("collections:C9"); }));
}

TEST_F(CreationSheetsTest, EntryIsCreatedAndSelected) {
    harness.start();
    const Collection features = model().snapshot().collections.first();
    harness.core->reply(QStringLiteral("entry.create"), FakeReply::ok(R"({"id":"E9"})"));
    // No parent and the backlog as placement: this makes a top-level entry, so the sheet has the
    // plain title and no parent line.
    NewEntrySheet sheet(model(), features, NewEntryRequest{QUuid::createUuid(), std::nullopt, "backlog"});
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("New entry"));
    EXPECT_FALSE(sheet.findChild<QLabel *>(QStringLiteral("parentLine")));
    EXPECT_EQ(sheet.notesField()->accessibleName(), QStringLiteral("Entry notes"));
    // A line break between spaces still counts as an empty title.
    sheet.titleField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.titleField()->setText(QStringLiteral("Sign in with passkeys "));
    sheet.notesField()->setPlainText(QStringLiteral("From the call."));
    sheet.add();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
    const QJsonObject params = harness.core->paramsOf(QStringLiteral("entry.create")).first();
    EXPECT_EQ(params.value("collectionId").toString(), QStringLiteral("C1"));
    // The key must be present with an explicit null. Leaving it out would be a different request
    // from one that names no parent.
    ASSERT_TRUE(params.contains("parentId"));
    EXPECT_TRUE(params.value("parentId").isNull());
    EXPECT_EQ(params.value("placement").toString(), QStringLiteral("backlog"));
    // As with names, the trailing space is sent as typed; only the check for an empty title looks
    // past white space.
    EXPECT_EQ(params.value("title").toString(), QStringLiteral("Sign in with passkeys "));
    EXPECT_EQ(params.value("notes").toString(), QStringLiteral("From the call."));
    EXPECT_FALSE(params.contains("id")) << "the core picks the id";
    EXPECT_EQ(model().selectedEntryID(), QStringLiteral("E9"));
}

TEST_F(CreationSheetsTest, ChildEntryNamesItsParentAndAReplyWithoutIdClearsTheSelection) {
    harness.start();
    // Selects something beforehand, so that the empty selection at the end shows it was cleared
    // and not merely never set.
    model().setSelectedEntryID(QStringLiteral("previous"));
    const Collection features = model().snapshot().collections.first();
    // Built by hand with just the id, title and placement. The sheet needs no more than these for
    // its "Inside" line and its request.
    Entry parent;
    parent.id = QStringLiteral("E1");
    parent.title = QStringLiteral("Accounts");
    parent.placement = QStringLiteral("roadmap");
    // A successful reply that is an array and not an object, so there is no id to read from it.
    // The sheet closes all the same.
    harness.core->reply(QStringLiteral("entry.create"), FakeReply::ok("[]"));
    NewEntrySheet sheet(model(), features, NewEntryRequest{QUuid::createUuid(), parent, parent.placement});
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("New child entry"));
    const auto *inside = sheet.findChild<QLabel *>(QStringLiteral("parentLine"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->text(), QStringLiteral("Inside Accounts"));
    sheet.titleField()->setText(QStringLiteral("Reset password"));
    sheet.add();
    ASSERT_TRUE(test::spinUntil([&] { return sheet.result() == QDialog::Accepted; }));
    const QJsonObject params = harness.core->paramsOf(QStringLiteral("entry.create")).first();
    EXPECT_EQ(params.value("parentId").toString(), QStringLiteral("E1"));
    EXPECT_EQ(params.value("placement").toString(), QStringLiteral("roadmap"));
    EXPECT_EQ(model().selectedEntryID(), std::nullopt);
}

// What the collection screen lists until the outline is built: a created entry has to show there.
TEST(CollectionViewEntries, ListsThePaneInOrderWithChildrenUnderTheirParents) {
    // The defaults describe a top-level entry in the backlog of C1 that is not trashed, so each
    // row below spells out only what makes it different.
    const auto entry = [](const char *id, const char *title, double position,
                          std::optional<QString> parent = std::nullopt, const char *collection = "C1",
                          const char *placement = "backlog", bool trashed = false) {
        Entry e;
        e.id = QString::fromLatin1(id);
        e.title = QString::fromLatin1(title);
        e.position = position;
        e.parentId = std::move(parent);
        e.collectionId = QString::fromLatin1(collection);
        e.placement = QString::fromLatin1(placement);
        // A deletion time is what marks an entry as trashed; without one it counts as live.
        if (trashed)
            e.deletedAt = QStringLiteral("2026-01-01T00:00:00Z");
        return e;
    };
    // The rows are out of order on purpose: "Second" at position 2 comes before "First" at 1, and
    // a child comes before the end of the top level. Input order therefore cannot pass for
    // sorting.
    const QList<Entry> entries{
        entry("b", "Second", 2),
        entry("b1", "Under second", 0, QStringLiteral("b")),
        entry("a", "First", 1),
        entry("o", "Orphan", 3, QStringLiteral("gone")),
        entry("x", "Other collection", 0, std::nullopt, "C2"),
        entry("r", "On the roadmap", 0, std::nullopt, "C1", "roadmap"),
        entry("t", "Trashed", 0, std::nullopt, "C1", "backlog", true),
    };
    // Positions 1, 2 and 3 order the top level as a, b, o. Entry b1 follows b with four spaces of
    // indent although its own position is 0, since positions count among siblings. The parent
    // "gone" is not in the list, so o is shown at the top level and not lost. Entries x, r and t
    // drop out for their collection, placement and deletion.
    EXPECT_EQ(CollectionView::entryLines(entries, QStringLiteral("C1"), QStringLiteral("backlog")),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second"),
                           QStringLiteral("    Under second"), QStringLiteral("Orphan")}));
    // The same list under the other placement gives just r, so placement is a filter and not a
    // sort key.
    EXPECT_EQ(CollectionView::entryLines(entries, QStringLiteral("C1"), QStringLiteral("roadmap")),
              QStringList{QStringLiteral("On the roadmap")});
    // A collection without entries gives an empty list.
    EXPECT_TRUE(
        CollectionView::entryLines(entries, QStringLiteral("C3"), QStringLiteral("backlog")).isEmpty());
}

} // namespace
} // namespace kelm
