/*
 * Drives actions on several entries, and pastes, through the model and checks both the local
 * change queue and what the core receives. A move becomes one queued change that the outline shows
 * before it is written, while the other actions tested skip that queue, wait for pending writes
 * and go out as a single entry.batch request. The tests start from the same five-entry tree, and
 * they read the fake core's recorded calls and plant failures in it to stop the queue.
 */
#include "outline_model_fixture.h"

using namespace kelm;
using namespace kelm::test;

namespace {

// Compared for equality with the model's error, so rewording the message there means changing it
// here too.
const QString batchRefused =
    QStringLiteral("Save or discard pending outline edits before changing the selection.");

class OutlineBatchTest : public OutlineModelTest {
protected:
    void SetUp() override {
        OutlineModelTest::SetUp();
        // P with children K1 (with K1a) and K2; Q after P.
        load({outlineEntry("P", std::nullopt, 0), outlineEntry("K1", "P", 0), outlineEntry("K1a", "K1", 0),
              outlineEntry("K2", "P", 1), outlineEntry("Q", std::nullopt, 1)});
    }
    // Returns copies of the entries as the outline shows them now, in the order of the ids. Each
    // id must be in the outline, because the optional from shown() is dereferenced unchecked.
    QList<Entry> entries(const QStringList &ids) const {
        QList<Entry> result;
        for (const QString &id : ids)
            result.append(*shown(id));
        return result;
    }
    // Pauses the queue on a failed move of Q.
    void pause() {
        core->failures.insert("entry.move", "Refused.");
        // Q has P above it, so a move up by one is a real change and reaches the core as
        // entry.move, where the planted failure refuses it.
        model->moveBy(*shown("Q"), -1);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(model->outlineWriteError());
        // Removing the planted failure does not restart the queue: the refused move stays pending
        // until discardOutlineChanges() is called.
        core->failures.clear();
    }
};

} // namespace

TEST_F(OutlineBatchTest, PlacedMoveQueuesOneSelectionMoveOfTheRoots) {
    const QJsonObject dropInto{{"parentId", "Q"}, {"beforeId", QJsonValue::Null}, {"placement", "roadmap"}};
    // The ids come neither in outline order nor parent first, so K1, K2 below cannot be a plain
    // echo of the argument.
    model->batchOutline(entries({"K1a", "K2", "K1"}), "move", dropInto);
    ASSERT_EQ(model->outlineChanges().size(), 1);
    const auto &selection = std::get<OutlineChange::MoveSelection>(model->outlineChanges()[0].action);
    EXPECT_EQ(selection.ids, (QStringList{"K1", "K2"})); // outline order, K1a rides along under K1
    EXPECT_EQ(selection.parentID, "Q");
    EXPECT_FALSE(selection.beforeID); // JSON null: none
    EXPECT_EQ(selection.placement, "roadmap");
    // Checked before settle(), so this is the local projection; the core's own entries are
    // compared after the write.
    EXPECT_EQ(group(model->outlineEntries(), "Q"), "K1 K2");

    ASSERT_TRUE(settle());
    const QJsonObject sent = core->callsOf("entry.batch").first().params;
    EXPECT_EQ(sent.value("action"), "move");
    EXPECT_EQ(sent.value("parentId"), "Q");
    // The null has to be sent explicitly: a missing key would read as Undefined, which does not
    // equal Null.
    EXPECT_EQ(sent.value("beforeId"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(sent.value("entries").toArray().size(), 2);
    EXPECT_EQ(group(core->entries, "Q"), "K1 K2");

    // A drop to the top level, and a drop whose entries are all gone, queue nothing more or one move.
    model->batchOutline(entries({"K1"}), "move", {{"parentId", QJsonValue::Null}, {"placement", "backlog"}});
    // The first move was written and has left the queue, so the single change here is the new one.
    ASSERT_EQ(model->outlineChanges().size(), 1);
    EXPECT_FALSE(std::get<OutlineChange::MoveSelection>(model->outlineChanges()[0].action).parentID);
    ASSERT_TRUE(settle());
    Entry ghost = outlineEntry("ghost");
    model->batchOutline({ghost}, "move", {{"placement", "backlog"}});
    // The outline holds no entry with this id, so no roots remain and no empty move is queued.
    EXPECT_TRUE(model->outlineChanges().isEmpty());
}

TEST_F(OutlineBatchTest, OtherActionsCommitDraftsWaitForTheWriterAndSendOneBatch) {
    // Left uncommitted on purpose: batchOutline() itself has to turn the draft into a rename ahead
    // of the batch.
    model->setInlineTitleDraft("Q", {"Queue", "Q"});
    model->batchOutline(entries({"K1", "K2", "Q"}), "trash", {});
    // Waits for the closing snapshot as well as both writes; methods() does not list that snapshot
    // call, so two is the full count.
    ASSERT_TRUE(spinUntil(
        [&] { return core->methods().size() == 2 && core->calls.last().method == "system.snapshot"; }));

    EXPECT_EQ(core->methods(), (QStringList{"entry.rename", "entry.batch"}));
    const QJsonObject sent = core->callsOf("entry.batch").first().params;
    EXPECT_EQ(sent.value("action"), "trash");
    QStringList ids;
    for (const QJsonValue item : sent.value("entries").toArray()) {
        ids.append(item.toObject().value("id").toString());
        EXPECT_TRUE(item.toObject().contains("expectedRevision"));
    }
    EXPECT_EQ(ids, (QStringList{"K1", "K2", "Q"}));
    // Q's revision is the one its rename left in the snapshot.
    EXPECT_EQ(sent.value("entries").toArray()[2].toObject().value("expectedRevision").toInteger(), 2);
}

TEST_F(OutlineBatchTest, BatchIsRefusedWhilePausedAndUsesTheCallersRevisionForUnknownEntries) {
    pause();
    model->batchOutline(entries({"K1"}), "transfer", {{"targetCollectionId", "c2"}});
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->errorMessage(), batchRefused);
    EXPECT_TRUE(core->callsOf("entry.batch").isEmpty());

    ASSERT_TRUE(model->discardOutlineChanges());
    model->setErrorMessage(std::nullopt);
    Entry absent = outlineEntry("absent");
    // Can only come from the passed copy, since the outline has no entry with this id to take a
    // revision from.
    absent.revision = 9;
    // "action" and "entries" in the extra parameters are always replaced.
    model->batchOutline({*shown("K2"), absent}, "transfer",
                        {{"targetCollectionId", "c2"}, {"action", "bogus"}, {"entries", 3}});
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.batch").isEmpty(); }));
    const QJsonObject sent = core->callsOf("entry.batch").first().params;
    EXPECT_EQ(sent.value("action"), "transfer");
    EXPECT_EQ(sent.value("targetCollectionId"), "c2");
    EXPECT_EQ(sent.value("entries").toArray()[1].toObject().value("expectedRevision").toInteger(), 9);
}

TEST_F(OutlineBatchTest, PasteLeavesOutKeysThatDoNotApply) {
    const auto pasted = [&](std::optional<Entry> relativeTo, bool replace) {
        // Forgets earlier pastes, so the wait and first() below see this call and not the previous
        // one.
        core->calls.clear();
        model->pasteOutline("- one\n- two", "c1", relativeTo, replace);
        EXPECT_TRUE(spinUntil([&] { return !core->callsOf("entry.paste").isEmpty(); }));
        return core->callsOf("entry.paste").first().params;
    };
    // Whole parameter objects are compared, so an extra key fails the test even if its value is
    // null.
    const QJsonObject base{{"collectionId", "c1"}, {"placement", "backlog"}, {"text", "- one\n- two"}};

    EXPECT_EQ(pasted(std::nullopt, false), base);

    QJsonObject afterLastChild = base;
    // K2 is the last child of P, so the parent is named and there is no beforeId.
    afterLastChild.insert("parentId", "P");
    EXPECT_EQ(pasted(*shown("K2"), false), afterLastChild);

    QJsonObject replacing = base;
    replacing.insert("parentId", "P");
    // K1's next sibling marks the place, and the two replace keys appear only when replacing.
    replacing.insert("beforeId", "K2");
    replacing.insert("replaceId", "K1");
    replacing.insert("expectedRevision", 1);
    EXPECT_EQ(pasted(*shown("K1"), true), replacing);

    QJsonObject topLevel = base;
    // P has no parent, so parentId is left out and only its next sibling Q fixes the place.
    topLevel.insert("beforeId", "Q");
    EXPECT_EQ(pasted(*shown("P"), false), topLevel);
}

TEST_F(OutlineBatchTest, PasteWaitsForTheWriterButIsSentEvenWhenPaused) {
    pause();
    model->pasteOutline("text", "c1", std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return !core->callsOf("entry.paste").isEmpty(); }));
    EXPECT_FALSE(model->errorMessage());

    // No error was set after the first paste, so the one awaited below belongs to this second
    // paste.
    core->failures.insert("entry.paste", "Nothing to paste.");
    model->pasteOutline("", "c1", std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->errorMessage(), "Nothing to paste.");
}
