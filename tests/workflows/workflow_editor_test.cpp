// The steps editor's logic over a scripted core: the requests it sends, the reload after a change, the
// library and the picker's choice, what may be used when, and a change that outlives the editor.
#include "platform/background_pool.h"
#include "quiet_core.h"
#include "workflow_fixture.h"
#include "workflows/shared_workflows.h"
#include "workflows/workflow_editor.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Drives a WorkflowEditor over a scripted core and checks the JSON of its requests, the state it
// shows after each reply and what it allows while a call is held. A test scripts replies by method
// name, opens the editor, which loads the library, then makes a change and awaits it. When the
// core accepts a change, the editor refreshes the host and looks for its collection at a later
// revision than the draft's. So afterRefresh has to come before the change if the reload is to
// succeed; otherwise the snapshot stays at revision 4 and the editor waits for 5.
QJsonObject parse(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Expected when the core accepted a save but the refresh or the library load after it did not bear
// it out. Tests compare the whole text, so new wording in the editor has to be repeated here.
const char *const savedMessage = "Your changes were saved, but the updated steps could not be loaded. Reload "
                                 "saved steps before continuing.";
// Unlinking has its own text because it does not store the draft: the user's edits are still
// unsaved when this appears.
const char *const unlinkedMessage =
    "The workflow was unlinked, but its updated details could not be loaded. Reload workflow details before "
    "continuing. Your edits are still in this editor.";

// Plan, then Ship in the group Release (with an output and an approval); a new step goes after Plan.
struct RequestFixture : EditorFixture {
    // Replaces the two plain steps of EditorFixture. This must happen before open(), since the
    // draft is built from the host's snapshot.
    RequestFixture() {
        WorkflowStep ship = stepRecord("s2", "c", 1, "Ship", QStringLiteral("g1"));
        ship.requireApproval = true;
        ship.instructions = "Deploy it.";
        ship.fields = {{"f1", "Preview", "link", true, {}}};
        // No step belongs to g0. Its absence from workflowJson shows that a request carries only
        // the groups its steps use.
        host->current = snapshotWith(collection, {stepRecord("s1", "c", 0, "Plan"), ship},
                                     {groupRecord("g1", "c", "Release"), groupRecord("g0", "c", "Unused")});
        // An empty object is enough for the core to count as having accepted a change. Without a
        // next snapshot the editor then ends up waiting for revision 5, which does not matter to
        // tests that look only at the request.
        for (const char *method : {"workflow.save", "workflow.template.save", "workflow.template.create",
                                   "workflow.template.unlink", "workflow.template.apply"}) {
            host->core->reply(method, FakeReply::ok("{}"));
        }
    }

    // A new step goes behind the selected one, so selecting s1 first puts it between s1 and s2 and
    // not at the end.
    void addStepAfterPlan() {
        editor->select(QStringLiteral("s1"));
        editor->addStep();
    }
};

// The request expected after addStepAfterPlan. The new step has no id, as the core has not stored
// it yet, and order is told by place in the array, with no position key. The 4 is the fixture's
// collection revision. Both sides are compared as parsed JSON, so key order and spacing are free,
// but array order counts.
const char *const workflowJson = R"({
    "collectionId": "c", "expectedRevision": 4,
    "groups": [{"id": "g1", "title": "Release"}],
    "steps": [
        {"id": "s1", "title": "Plan", "instructions": "", "requireApproval": false, "groupId": null, "fields": []},
        {"title": "New step", "instructions": "", "requireApproval": false, "groupId": null, "fields": []},
        {"id": "s2", "title": "Ship", "instructions": "Deploy it.", "requireApproval": true, "groupId": "g1",
         "fields": [{"id": "f1", "label": "Preview", "type": "link", "required": true, "options": []}]}
    ]})";

TEST(WorkflowRequests, SaveSendsTheWorkflowAtTheTopLevel) {
    RequestFixture f;
    f.open();
    // Checked before the save because a completed change loads the library again, which would add
    // a second entry.
    EXPECT_EQ(f.host->core->paramsOf("workflow.library"),
              QList<QJsonObject>({parse(R"({"collectionId": "c"})")}));
    f.addStepAfterPlan();
    await(f.editor->save());
    EXPECT_EQ(f.host->core->paramsOf("workflow.save"), QList<QJsonObject>({parse(workflowJson)}));
}

TEST(WorkflowRequests, ALinkedCollectionSavesTheSharedWorkflow) {
    RequestFixture f;
    // Set before open(), because the link read by the opening load decides which method a later
    // save calls.
    f.host->core->reply("workflow.library", FakeReply::ok(libraryJson(
                                                "t1", {{"t1", "Release train", 7, {"Website / Features"}}})));
    f.open();
    f.addStepAfterPlan();
    await(f.editor->save());
    // Two revisions travel together: 7 guards the shared workflow, while the 4 inside workflowJson
    // guards the collection.
    QJsonObject expected{{"id", "t1"}, {"expectedTemplateRevision", 7}, {"workflow", parse(workflowJson)}};
    EXPECT_EQ(f.host->core->paramsOf("workflow.template.save"), QList<QJsonObject>({expected}));
    // A linked save goes to the shared workflow alone; a second request to workflow.save would
    // store the steps twice.
    EXPECT_EQ(f.host->core->count("workflow.save"), 0);
}

TEST(WorkflowRequests, ANameCreatesASharedWorkflowWithTheNameAsTyped) {
    RequestFixture f;
    f.open();
    f.addStepAfterPlan();
    // Passing a name turns the save into a create. The two leading spaces and the trailing one
    // must arrive in the request, so the editor does no trimming.
    await(f.editor->save(QStringLiteral("  Mac apps ")));
    QJsonObject expected{{"name", "  Mac apps "}, {"workflow", parse(workflowJson)}};
    EXPECT_EQ(f.host->core->paramsOf("workflow.template.create"), QList<QJsonObject>({expected}));
}

TEST(WorkflowRequests, UnlinkAndApplySendTheRevisionsTheEditorSaw) {
    RequestFixture f;
    f.host->core->reply("workflow.library", FakeReply::ok(libraryJson("t1", {{"t1", "Release train", 7, {}},
                                                                             {"t2", "Docs", 3, {}}})));
    f.open();
    await(f.editor->unlink());
    EXPECT_EQ(f.host->core->paramsOf("workflow.template.unlink"),
              QList<QJsonObject>({parse(R"({"collectionId": "c", "expectedRevision": 4})")}));

    // A fresh fixture is needed: the unlink above had no newer snapshot to find, so that editor is
    // still waiting for its reload.
    RequestFixture g;
    g.host->core->reply("workflow.library", FakeReply::ok(libraryJson("t1", {{"t1", "Release train", 7, {}},
                                                                             {"t2", "Docs", 3, {}}})));
    g.open();
    g.editor->setSelectedTemplate("t2");
    // Lets the first apply finish. It is sent with expectedRevision 4, the refresh shows 5, the
    // draft takes over 5, and the second apply is then sent with 5.
    g.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan")});
    await(g.editor->applyTemplate(false));
    ASSERT_TRUE(g.editor->saved());
    // Chosen anew because the reload keeps a choice that is still listed, so t2 would otherwise
    // stay selected.
    g.editor->setSelectedTemplate("t1");
    g.afterRefresh(6, {stepRecord("s1", "c", 0, "Plan")});
    await(g.editor->applyTemplate(true));
    EXPECT_EQ(g.host->core->paramsOf("workflow.template.apply"),
              QList<QJsonObject>({parse(R"({"collectionId": "c", "expectedRevision": 4, "templateId": "t2",
                                            "expectedTemplateRevision": 3, "linked": false})"),
                                  parse(R"({"collectionId": "c", "expectedRevision": 5, "templateId": "t1",
                                            "expectedTemplateRevision": 7, "linked": true})")}));

    // A choice that is no longer listed sends nothing.
    g.editor->setSelectedTemplate("gone");
    // The refresh to revision 6 has ended the previous apply, so the editor is free here and the
    // unlisted choice is what stops the request. The count stays at 2 and saving() is false, so
    // the early return does not leave the editor locked.
    await(g.editor->applyTemplate(true));
    EXPECT_EQ(g.host->core->count("workflow.template.apply"), 2);
    EXPECT_FALSE(g.editor->saving());
}

// Steps a and d share group g with the ungrouped b between them. Groups are gathered by walking
// the steps, and g must not be added again when d is reached.
TEST(WorkflowRequests, ASplitGroupIsListedOnce) {
    EditorFixture f;
    f.host->current =
        snapshotWith(f.collection,
                     {stepRecord("a", "c", 0, "A", QStringLiteral("g")), stepRecord("b", "c", 1, "B"),
                      stepRecord("d", "c", 2, "D", QStringLiteral("g"))},
                     {groupRecord("g", "c", "Review")});
    f.open();
    // Builds the request object straight from the draft, so no change has to be sent to see it.
    const QJsonObject workflow = f.editor->draft().workflowObject("c");
    EXPECT_EQ(workflow.value("groups").toArray(),
              QJsonArray({QJsonObject{{"id", "g"}, {"title", "Review"}}}));
}

// ----- Reloading after a change ----------------------------------------------------------------

TEST(WorkflowReload, AcceptsTheNextRevisionOrALaterOne) {
    // The draft starts at 4, so a save is awaited at 5. Revision 6 stands for a further change
    // that landed before the refresh; demanding exactly 5 would leave the editor waiting for good.
    for (const qint64 revision : {5, 6}) {
        EditorFixture f;
        f.host->core->reply("workflow.save", FakeReply::ok("{}"));
        f.open();
        f.editor->editStep("s1", [](StepDraft &step) { step.title = "Plan it"; });
        f.afterRefresh(revision, {stepRecord("s1", "c", 0, "Plan it"), stepRecord("s2", "c", 1, "Ship")});
        await(f.editor->save());
        EXPECT_EQ(f.editor->draft().revision, revision);
        EXPECT_TRUE(f.editor->saved());
        EXPECT_FALSE(f.editor->saving());
        EXPECT_EQ(f.editor->pendingSavedRevision(), std::nullopt);
        EXPECT_EQ(f.editor->error(), std::nullopt);
        EXPECT_EQ(f.host->refreshes, 1);
        // One call comes from opening and one from the reload.
        EXPECT_EQ(f.host->core->count("workflow.library"), 2) << "the library reloads after the change";
    }
}

TEST(WorkflowReload, TheSameRevisionLeavesTheMessageAndTheReloadButtonUntilARetryFindsTheChange) {
    EditorFixture f;
    f.host->core->reply("workflow.save", FakeReply::ok("{}"));
    f.open();
    f.editor->editStep("s2", [](StepDraft &step) { step.title = "Ship it"; });
    // The core has accepted the save, but the refresh still shows revision 4. The awaited revision
    // is 4 + 1 = 5, so this snapshot does not count as the saved one.
    f.afterRefresh(4, {stepRecord("s1", "c", 0, "Plan"), stepRecord("s2", "c", 1, "Ship")});
    await(f.editor->save());
    EXPECT_EQ(f.editor->error(), QString(savedMessage));
    EXPECT_EQ(f.editor->reloadButton(), WorkflowEditor::ReloadButton::ReloadSavedSteps);
    EXPECT_EQ(WorkflowEditor::reloadTitle(f.editor->reloadButton()), "Reload saved steps");
    EXPECT_EQ(f.editor->pendingSavedRevision(), 5);
    EXPECT_FALSE(f.editor->saved());
    // The draft is still based on revision 4, which the accepted save has already used up, so
    // editing and saving stay off until the reload succeeds.
    EXPECT_FALSE(f.editor->listsEnabled());
    EXPECT_FALSE(f.editor->canSave());
    EXPECT_EQ(f.editor->draft().steps[1].title, "Ship it") << "the edits stay while waiting";

    // Still behind: the same message again.
    await(f.editor->retrySavedReload());
    // The first refresh used up the next snapshot, so this retry reads the same revision 4 again.
    EXPECT_EQ(f.editor->error(), QString(savedMessage));

    // Revision 5 meets the awaited one. The retry now replaces the draft, clears the pending
    // revision and sets the saved mark, just as an undelayed reload would.
    f.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan"), stepRecord("s2", "c", 1, "Ship it")});
    await(f.editor->retrySavedReload());
    EXPECT_EQ(f.editor->error(), std::nullopt);
    EXPECT_EQ(f.editor->reloadButton(), WorkflowEditor::ReloadButton::None);
    EXPECT_TRUE(f.editor->saved());
    EXPECT_EQ(f.editor->draft().revision, 5);
    EXPECT_TRUE(f.editor->canSave());
}

TEST(WorkflowReload, FailsWhileDisconnectedOrWithoutTheCollection) {
    for (const bool connected : {false, true}) {
        EditorFixture f;
        f.host->core->reply("workflow.save", FakeReply::ok("{}"));
        f.open();
        f.host->isConnected = connected;
        // Revision 9 is above the awaited 5 but belongs to another collection, so a reload that
        // compared revisions without matching the id would accept it.
        f.host->next = snapshotWith(collectionRecord("other", "Other", 9));
        await(f.editor->save());
        EXPECT_EQ(f.editor->error(), QString(savedMessage));
        EXPECT_EQ(f.editor->pendingSavedRevision(), 5);
    }
}

TEST(WorkflowReload, AFailedLibraryReloadLeavesTheEditorWaiting) {
    EditorFixture f;
    f.host->core->reply("workflow.save", FakeReply::ok("{}"));
    f.open();
    // Swapped in after open(), so the opening load succeeds and only the one after the save fails.
    f.host->core->reply("workflow.library", FakeReply::failure("The core is busy."));
    f.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan")});
    await(f.editor->save());
    // The snapshot did reach revision 5, yet the change is not complete without the library. The
    // user sees the saved-but-not-reloaded text in place of the core's own message.
    EXPECT_EQ(f.editor->error(), QString(savedMessage));
    EXPECT_FALSE(f.editor->libraryLoaded());
    EXPECT_EQ(f.editor->reloadButton(), WorkflowEditor::ReloadButton::ReloadSavedSteps);
}

TEST(WorkflowReload, KeepsTheSelectionByIdElseByPositionElseTheFirstStep) {
    // In each case s2 is selected at index 1 before the save. In the first it has moved to index 2
    // and is found by id. In the second it is gone, and index 1 now holds s3. In the third only
    // one step is left, so index 1 is out of range and the choice falls back to s1.
    const struct {
        const char *name;
        QString selected;
        QList<WorkflowStep> stored;
        QString expected;
    } cases[] = {
        {"by id",
         "s2",
         {stepRecord("s0", "c", 0, "New"), stepRecord("s1", "c", 1, "Plan"),
          stepRecord("s2", "c", 2, "Ship")},
         "s2"},
        {"by position", "s2", {stepRecord("s1", "c", 0, "Plan"), stepRecord("s3", "c", 1, "Other")}, "s3"},
        {"the first step", "s2", {stepRecord("s1", "c", 0, "Plan")}, "s1"},
    };
    for (const auto &c : cases) {
        EditorFixture f;
        f.host->core->reply("workflow.save", FakeReply::ok("{}"));
        f.open();
        f.editor->select(c.selected);
        f.afterRefresh(5, c.stored);
        await(f.editor->save());
        EXPECT_EQ(f.editor->draft().selectedID, c.expected) << c.name;
    }
}

TEST(WorkflowReload, UnlinkKeepsTheEditsAndAdoptsTheNewRevision) {
    EditorFixture f;
    f.host->core->reply("workflow.template.unlink", FakeReply::ok("{}"));
    f.host->core->reply("workflow.library",
                        FakeReply::ok(libraryJson("t1", {{"t1", "Release train", 2, {}}})));
    f.open();
    ASSERT_TRUE(f.editor->linked());
    f.editor->editStep("s1", [](StepDraft &step) { step.title = "Plan, unsaved"; });
    // Replaces the linked reply between opening and unlinking, so that the reload finds the shared
    // workflow still listed but no longer linked.
    f.host->core->reply("workflow.library",
                        FakeReply::ok(libraryJson(std::nullopt, {{"t1", "Release train", 2, {}}})));
    f.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan")});
    await(f.editor->unlink());
    // The snapshot says "Plan", but unlinking takes only the revision from it. With 5 adopted, the
    // next save of these edits expects the right revision; the saved mark stays off because they
    // are not stored yet.
    EXPECT_EQ(f.editor->draft().steps[0].title, "Plan, unsaved");
    EXPECT_EQ(f.editor->draft().revision, 5);
    EXPECT_FALSE(f.editor->saved());
    EXPECT_FALSE(f.editor->linked());
    EXPECT_EQ(f.editor->saveTitle(), "Save steps");
    EXPECT_EQ(f.editor->error(), std::nullopt);

    // Behind after unlinking: its own message and button.
    EditorFixture g;
    g.host->core->reply("workflow.template.unlink", FakeReply::ok("{}"));
    g.host->core->reply("workflow.library",
                        FakeReply::ok(libraryJson("t1", {{"t1", "Release train", 2, {}}})));
    g.open();
    // No next snapshot was set, so the refresh leaves revision 4 and the unlink cannot be
    // confirmed.
    await(g.editor->unlink());
    EXPECT_EQ(g.editor->error(), QString(unlinkedMessage));
    EXPECT_EQ(WorkflowEditor::reloadTitle(g.editor->reloadButton()), "Reload workflow details");
}

TEST(WorkflowReload, ARefusalKeepsTheEditsAndShowsTheCoresMessage) {
    EditorFixture f;
    f.host->core->reply("workflow.save",
                        FakeReply::failure("The steps of “Features” were changed elsewhere."));
    f.open();
    f.editor->editStep("s1", [](StepDraft &step) { step.title = "Plan again"; });
    await(f.editor->save());
    EXPECT_EQ(f.editor->error(), "The steps of “Features” were changed elsewhere.");
    EXPECT_EQ(f.editor->draft().steps[0].title, "Plan again");
    EXPECT_FALSE(f.editor->saving());
    EXPECT_EQ(f.editor->pendingSavedRevision(), std::nullopt);
    // A refusal means nothing was stored, so there is nothing to reload and no revision to wait
    // for; the user may save again at once.
    EXPECT_EQ(f.host->refreshes, 0);
    EXPECT_TRUE(f.editor->canSave());
}

TEST(WorkflowSavedMark, ClearsOnTheFirstEditNotOnTheReload) {
    EditorFixture f;
    f.host->core->reply("workflow.save", FakeReply::ok("{}"));
    f.open();
    f.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan"), stepRecord("s2", "c", 1, "Ship")});
    // The reload replaces the steps while saving: the mark it sets stays.
    await(f.editor->save());
    ASSERT_TRUE(f.editor->saved());
    f.editor->select(QStringLiteral("s2"));
    EXPECT_TRUE(f.editor->saved()) << "selecting is no edit";
    // The title is already "Ship". The mark depends on whether the step differs after the
    // callback, not on the callback having run.
    f.editor->editStep("s2", [](StepDraft &step) { step.title = "Ship"; });
    EXPECT_TRUE(f.editor->saved()) << "an edit that changes nothing is no edit";
    f.editor->editStep("s2", [](StepDraft &step) { step.fields.append({"f", "", "text", false, {}}); });
    EXPECT_FALSE(f.editor->saved());
}

// ----- The library -----------------------------------------------------------------------------

TEST(WorkflowLibrary, ThePickerKeepsItsChoiceElseTakesTheLinkElseTheFirst) {
    // Each template's name equals its id, at revision 1 and used by no collection, since only ids
    // matter to the choice.
    const auto library = [](std::optional<QString> linked, QStringList ids) {
        SharedWorkflowLibrary result;
        result.linkedId = std::move(linked);
        for (const QString &id : ids)
            result.templates.append({id, id, 1, {}});
        return result;
    };
    // The order of preference: the current choice if it is still listed, then the linked id, then
    // the first template, then nothing. "gone" with a link to "a" gives "a". A link wins even when
    // its template is not listed, so "unlisted" is chosen over "a".
    const struct {
        SharedWorkflowLibrary library;
        QString current;
        QString kept;
    } cases[] = {
        {library(std::nullopt, {"a", "b"}), "", "a"}, {library(std::nullopt, {"a", "b"}), "b", "b"},
        {library("b", {"a", "b"}), "", "b"},          {library("b", {"a", "b"}), "a", "a"},
        {library("a", {"a", "b"}), "gone", "a"},      {library("unlisted", {"a"}), "", "unlisted"},
        {library(std::nullopt, {}), "gone", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keptTemplateSelection(c.library, c.current), c.kept) << c.current.toStdString();

    EXPECT_TRUE(selectedIsLinked(library("a", {"a"}), "a"));
    EXPECT_FALSE(selectedIsLinked(library("a", {"a", "b"}), "b"));
    // No link and an empty choice must not pass for a match.
    EXPECT_FALSE(selectedIsLinked(library(std::nullopt, {"a"}), ""));
    EXPECT_TRUE(selectedIsLinked(library("unlisted", {}), "unlisted"));
    // selectedIsLinked compares ids alone, while linked() needs the template's entry, so a link
    // outside the list yields nothing here although the id still matches above.
    EXPECT_FALSE(library("unlisted", {"a"}).linked());
}

TEST(WorkflowLibrary, TheFirstLoadOfALinkedCollectionChoosesTheLinkedWorkflow) {
    EditorFixture f;
    // The linked workflow is second in the list, so simply taking the first would give t1 and
    // fail.
    f.host->core->reply(
        "workflow.library",
        FakeReply::ok(libraryJson(
            "t2", {{"t1", "Apps", 1, {}}, {"t2", "Docs", 4, {"Site / Features", "Site / Bugs"}}})));
    f.open();
    EXPECT_EQ(f.editor->selectedTemplate(), "t2");
    EXPECT_TRUE(selectedIsLinked(f.editor->library(), f.editor->selectedTemplate()));
    EXPECT_EQ(f.editor->saveTitle(), "Save shared workflow\u2026");
    // One line for each use, project before collection, put together again from the parts that
    // libraryJson split at " / ".
    EXPECT_EQ(
        sharedSaveMessage(*f.editor->linked()),
        "Site / Features\nSite / Bugs\n\nApplies to future task starts. Started tasks keep their steps.");
    EXPECT_EQ(linkedHelpText(*f.editor->linked()), "Shared edits apply to 2 linked collections.");
    SharedWorkflow one{"x", "One", 1, {{"c", "Features", "Site"}}};
    EXPECT_EQ(linkedHelpText(one), "Shared edits apply to 1 linked collections.");
}

// A reload while the opening load still waits: the opening load ends last, and neither its library nor its
// failure replaces what the reload found.
TEST(WorkflowLibrary, AnEarlierLoadThatEndsLastChangesNothing) {
    const struct {
        const char *name;
        FakeReply opening;
    } cases[] = {
        {"an older library", FakeReply::ok(libraryJson(std::nullopt, {{"t1", "Release train", 7, {}}}))},
        {"a failure", FakeReply::failure("The library could not be read.")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EditorFixture f;
        f.host->core->reply("workflow.library", row.opening);
        f.host->core->hold("workflow.library");
        // Built by hand because the fixture's open() waits until the library has loaded or failed,
        // and neither can happen while the call is held.
        f.editor = std::make_unique<WorkflowEditor>(f.host, f.collection);
        f.editor->open();
        ASSERT_TRUE(spinUntil([&] { return f.host->core->heldCount() == 1; }))
            << "the opening load never asked the core";

        // Lifting the hold lets new calls through, while the opening call stays held until
        // releaseNext. Revision 8 against the older 7 tells which library the editor ends up with.
        f.host->core->hold("workflow.library", false);
        f.host->core->reply("workflow.library",
                            FakeReply::ok(libraryJson(std::nullopt, {{"t1", "Release train", 8, {}}})));
        await(f.editor->reloadLibrary());
        ASSERT_TRUE(f.editor->libraryLoaded());

        // The older load is answered only now, after the newer one has been taken over.
        ASSERT_TRUE(f.host->core->releaseNext());
        // Its reply decodes on the background pool before the editor sees it.
        ASSERT_TRUE(spinUntilQuiet([&] {
            return allAnswered(*f.host->core) && backgroundPool().activeThreadCount() == 0;
        })) << "the opening load never ended";
        // These checks are about something not happening, so they mean something only once the
        // core has answered and the pool is idle; earlier they would pass whatever the late reply
        // did.
        EXPECT_TRUE(f.editor->libraryLoaded());
        ASSERT_EQ(f.editor->library().templates.size(), 1);
        EXPECT_EQ(f.editor->library().templates.first().revision, 8)
            << "the opening load put back its library";
        EXPECT_EQ(f.editor->error(), std::nullopt) << "the opening load reported its failure";
    }
}

TEST(WorkflowLibrary, AReplyWithoutTemplatesShowsItsMessageAndOffersReloadWorkflows) {
    EditorFixture f;
    // "templates" is required. A reply without it is an error and not an empty library, which
    // would hide the fault.
    f.host->core->reply("workflow.library", FakeReply::ok(R"({"linkedId": null})"));
    f.open();
    ASSERT_TRUE(f.editor->error());
    EXPECT_TRUE(f.editor->error()->contains("templates")) << f.editor->error()->toStdString();
    EXPECT_FALSE(f.editor->libraryLoaded());
    EXPECT_EQ(f.editor->reloadButton(), WorkflowEditor::ReloadButton::ReloadWorkflows);
    EXPECT_EQ(WorkflowEditor::reloadTitle(f.editor->reloadButton()), "Reload workflows");
    EXPECT_FALSE(f.editor->cardEnabled());
    EXPECT_FALSE(f.editor->canSave());
    // The steps come from the snapshot and not from the library, so they stay editable although
    // saving is off: without the library the editor cannot know which save applies.
    EXPECT_TRUE(f.editor->listsEnabled());

    // Here "linkedId" is absent, which reads as not linked, and an empty template list is a valid
    // library.
    f.host->core->reply("workflow.library", FakeReply::ok(R"({"templates": []})"));
    await(f.editor->reloadLibrary());
    EXPECT_EQ(f.editor->error(), std::nullopt);
    EXPECT_EQ(f.editor->library().linkedId, std::nullopt);
    EXPECT_TRUE(f.editor->canSave());
}

// ----- What may be used when -------------------------------------------------------------------

TEST(WorkflowEnablement, FollowsSavingTheLibraryThePendingRevisionAndValidity) {
    // What the editor allows, as one value. The expected rows below list their flags in this
    // order: lists, card, save, close, reload.
    struct Row {
        bool lists, card, save, close, reload;
        bool operator==(const Row &) const = default;
    };
    const auto row = [](const WorkflowEditor &e) {
        return Row{e.listsEnabled(), e.cardEnabled(), e.canSave(), e.canClose(), e.reloadEnabled()};
    };
    const struct {
        const char *name;
        std::function<void(EditorFixture &)> arrange;
        Row expected;
    } cases[] = {
        {"editing", [](EditorFixture &) {}, {true, true, true, true, true}},
        {"invalid steps",
         [](EditorFixture &f) { f.editor->editStep("s1", [](StepDraft &s) { s.title = " "; }); },
         {true, true, false, true, true}},
        {"library loading",
         [](EditorFixture &f) {
             // Not awaited, since a held call would never let the await return. The row is read
             // while the load is still under way.
             f.host->core->hold("workflow.library");
             f.editor->reloadLibrary();
         },
         {true, false, false, true, true}},
        {"saving",
         [](EditorFixture &f) {
             // A running save is the one state here that also blocks closing and reloading.
             f.host->core->hold("workflow.save");
             f.editor->save();
         },
         {false, false, false, false, false}},
        {"waiting for the saved revision",
         [](EditorFixture &f) {
             // Accepted without a next snapshot, so the editor waits for revision 5. Closing and
             // reloading are allowed again, as the reload is the way out of this state.
             f.host->core->reply("workflow.save", FakeReply::ok("{}"));
             await(f.editor->save());
         },
         {false, false, false, true, true}},
    };
    for (const auto &c : cases) {
        EditorFixture f;
        f.open();
        c.arrange(f);
        const Row actual = row(*f.editor);
        EXPECT_TRUE(actual == c.expected)
            << c.name << ": lists " << actual.lists << " card " << actual.card << " save " << actual.save
            << " close " << actual.close << " reload " << actual.reload;
        // The flags have been read, so calls that a row left held are finished before its fixture
        // is destroyed.
        while (f.host->core->heldCount() > 0)
            ASSERT_TRUE(releaseAndSettle(*f.host->core)) << c.name << ": a held call never answered";
    }
}

TEST(WorkflowEditing, IsIgnoredWhileAChangeRuns) {
    EditorFixture f;
    f.open();
    // Holding the save keeps the change running while the two edits below are tried. Had they been
    // let in, the draft would no longer match what was sent, and the reload would overwrite them.
    f.host->core->hold("workflow.save");
    f.editor->save();
    f.editor->addStep();
    f.editor->editStep("s1", [](StepDraft &s) { s.title = "Changed"; });
    // Still two steps: the ignored addStep would have made three.
    EXPECT_EQ(f.editor->draft().steps.size(), 2);
    EXPECT_EQ(f.editor->draft().steps[0].title, "Plan");
    f.host->core->releaseNext();
    EXPECT_TRUE(spinUntil([&] { return !f.editor->saving(); })) << "the released save never ended";
}

TEST(WorkflowLifetime, AChangeRunsOnAfterTheEditorIsGoneWithoutTouchingIt) {
    EditorFixture f;
    f.open();
    f.host->core->hold("workflow.save");
    f.host->core->reply("workflow.save", FakeReply::ok("{}"));
    f.editor->save();
    // Confirms that the request has left before the editor is destroyed; otherwise the test would
    // not cover a reply that arrives afterwards.
    ASSERT_EQ(f.host->core->heldCount(), 1);
    // The host is shared with the fixture, so it and the core live on and can still answer the
    // call.
    f.editor.reset();
    ASSERT_TRUE(releaseAndSettle(*f.host->core)) << "the save never answered";
    // Once the reply arrives, the rest of the change must stop instead of reloading into a
    // destroyed editor: no refresh, and the single library call is the one from opening.
    EXPECT_EQ(f.host->refreshes, 0);
    EXPECT_EQ(f.host->core->count("workflow.library"), 1);
}

} // namespace
