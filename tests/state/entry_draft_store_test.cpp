// An entry's title and notes typed into its editor and not saved outlive a quit: the next start offers
// them again in the same entry's editor, or beside newer notes saved since; undoing the edit, or a record
// of another shape, leaves nothing. Drafts an earlier version kept in the user defaults move over once.
#include "app_model_fixture.h"
#include "platform/draft_store.h"
#include "state/entry_draft_store.h"
#include "state/entry_inspector_state.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::AppModelFixture;

// Types into an entry's inspector, ends the model together with its defaults, builds both again on
// the same file and reads what the editor then shows. The constructor serves one project with two
// entries before it starts the model, so the first snapshot already holds them. Typed text leaves
// the inspector as a draft in the model, has to be on disk by the end of restart(), and is weighed
// against the served entry when opened() makes a new inspector. An inspector is built on the
// running model, so it must be gone before restart() replaces that model.
struct Restarts : AppModelFixture {
    Restarts() {
        test::SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = {test::projectJson("p1", "Website")};
        snapshot.collections = {test::collectionJson("c1", "p1", "Features")};
        QJsonObject entry = test::entryJson("e1", "c1", "Publish the price list");
        entry.insert("notes", "As saved");
        snapshot.entries = {entry, test::entryJson("e2", "c1", "Other")};
        serve(snapshot);
        start();
    }
    void start() {
        make();
        test::await(model->start());
    }
    // The model and its defaults end as at a quit, and start again from the file.
    void restart() {
        model.reset();
        const QString path = defaults->filePath();
        // Released before the next line builds its successor; an assignment alone would construct
        // the new store first, and for a moment two stores would share one file.
        defaults.reset();
        defaults = std::make_unique<Defaults>(path);
        start();
    }
    // What the entry's editor shows as it opens.
    std::pair<QString, QString> opened(const QString &entryID) {
        EntryInspectorState state(*model, entryID);
        state.appear();
        return {state.title(), state.notes()};
    }
};

TEST(EntryDraftStore, TypedTitleAndNotesComeBackAfterARestartAndAnUndoneEditLeavesNothing) {
    struct Case {
        const char *name;
        QString title; // typed over the entry's
        QString notes;
        std::pair<QString, QString> afterRestart;
    };
    const QList<Case> cases = {
        {"notes typed",
         "Publish the price list",
         "Ask finance first\nthen publish",
         {"Publish the price list", "Ask finance first\nthen publish"}},
        {"title and notes typed", "Publish prices", "", {"Publish prices", ""}},
        {"typed and typed back",
         "Publish the price list",
         "As saved",
         {"Publish the price list", "As saved"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restarts run;
        {
            EntryInspectorState state(*run.model, "e1");
            state.appear();
            // Makes an edit in every case, so the last one goes from "As saved" to other words and
            // back, and has a draft to drop instead of never having differed.
            state.setNotes(QStringLiteral("Typed on the way"));
            state.setTitle(c.title);
            state.setNotes(c.notes);
        }
        run.restart();
        EXPECT_EQ(run.opened("e1"), c.afterRestart) << "the entry's editor did not open as it was left";
        EXPECT_EQ(run.opened("e2"), std::make_pair(QString("Other"), QString()))
            << "a draft reached another entry";
        // Follows from the expected text: the first two cases differ from the saved pair and must
        // hold a draft, the third equals it and must hold none, both in the model and in the
        // store.
        const bool edited =
            c.afterRestart != std::make_pair(QString("Publish the price list"), QString("As saved"));
        EXPECT_EQ(run.model->entryDrafts().contains("e1"), edited);
        EXPECT_EQ(run.model->drafts().draft(QStringLiteral("entry"), QStringLiteral("e1")).has_value(),
                  edited);
        EXPECT_FALSE(run.defaults->contains(QStringLiteral("outline.entryDrafts.normal")))
            << "typed text reached the shared defaults";
    }
}

TEST(EntryDraftStore, ARecordOfAnotherShapeIsLeftOutAndTheRestKept) {
    Restarts run;
    // Written under the older key while a model is running; it is the next start that picks it up.
    // Only e1 has the right types: e2 has a number for its title, and e3 is text instead of an
    // object.
    run.defaults->setValue(
        QStringLiteral("outline.entryDrafts.normal"),
        QJsonObject{{"e1", QJsonObject{{"title", "Kept"}, {"notes", "Kept notes"}, {"revision", 1}}},
                    {"e2", QJsonObject{{"title", 3}, {"notes", "x"}, {"revision", 1}}},
                    {"e3", "not a record"}});
    run.restart();
    EXPECT_EQ(run.opened("e1"), std::make_pair(QString("Kept"), QString("Kept notes")));
    EXPECT_EQ(run.opened("e2"), std::make_pair(QString("Other"), QString()));
    EXPECT_EQ(run.model->entryDrafts().keys(), QStringList{"e1"});
    EXPECT_FALSE(run.defaults->contains(QStringLiteral("outline.entryDrafts.normal")))
        << "the earlier record was not moved into the draft store";
    // The older key is gone by now, so this start can find the draft only in the store it was
    // moved to.
    run.restart();
    EXPECT_EQ(run.opened("e1"), std::make_pair(QString("Kept"), QString("Kept notes")))
        << "a moved draft was lost at the next start";
}

TEST(EntryDraftStore, NotesSavedSinceTheDraftAreShownAndTheDraftIsOfferedBesideThem) {
    Restarts run;
    qint64 typedAt = 0;
    for (const Entry &candidate : run.model->outlineEntries()) {
        if (candidate.id == QStringLiteral("e1"))
            typedAt = candidate.revision;
    }
    // Zero would mean that e1 was not found, and the newer revision below is counted from this
    // number.
    ASSERT_GT(typedAt, 0);
    {
        EntryInspectorState state(*run.model, "e1");
        state.appear();
        state.setNotes(QStringLiteral("Typed before the quit"));
    }
    // Newer notes saved for the entry through the core (by an agent) while the application was away.
    test::SnapshotJson snapshot;
    snapshot.projectId = QStringLiteral("p1");
    snapshot.projects = {test::projectJson("p1", "Website")};
    snapshot.collections = {test::collectionJson("c1", "p1", "Features")};
    QJsonObject entry = test::entryJson("e1", "c1", "Publish the price list");
    entry.insert("notes", "Saved by an agent");
    entry.insert("revision", double(typedAt + 1));
    snapshot.entries = {entry, test::entryJson("e2", "c1", "Other")};
    // Served before the restart, so the new model's first snapshot already holds revision typedAt
    // + 1, while the draft was typed over typedAt.
    run.serve(snapshot);
    run.restart();

    EntryInspectorState state(*run.model, "e1");
    state.appear();
    EXPECT_EQ(state.notes(), QStringLiteral("Saved by an agent"))
        << "the older draft was put over newer notes";
    EXPECT_FALSE(state.dirty()) << "the saved notes opened as an unsaved edit";
    ASSERT_TRUE(state.offeredDraft().has_value()) << "the typed notes were not offered beside the newer ones";
    EXPECT_EQ(state.offeredDraft()->notes, QStringLiteral("Typed before the quit"));
    // Closing without taking it keeps it for the next opening.
    state.storeDraft();
    EXPECT_TRUE(run.model->entryDrafts().contains("e1")) << "showing the saved notes dropped the draft";

    // Puts the typed notes over the saved ones but keeps the newer base: typed at revision 1 and
    // saved since as 2, the edit goes on from 2 and so meets no conflict.
    state.takeOfferedDraft();
    EXPECT_EQ(state.notes(), QStringLiteral("Typed before the quit"));
    EXPECT_EQ(state.revision(), typedAt + 1) << "the taken draft does not edit the newest revision";
    EXPECT_FALSE(state.conflict());
}

} // namespace
} // namespace kelm
