// The steps editor's logic against the real stand-in core through AppModel: save, create a shared
// workflow, link and copy it elsewhere, save a shared edit, unlink, each followed by its reload.
#include "core/core_client.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "workflow_fixture.h"
#include "workflows/views/app_workflow_host.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Gives one line per step in draft order, so a single list comparison checks titles, order and
// group membership together. A step "Review" in the group "Quality" becomes "Quality/Review"; a
// step with no group, or whose group id the draft can't resolve, becomes its bare title.
QStringList titles(const WorkflowDraft &draft) {
    QStringList lines;
    for (const StepDraft &step : draft.steps) {
        const GroupDraft *group = step.groupId ? draft.group(*step.groupId) : nullptr;
        lines.append(group ? group->title + "/" + step.title : step.title);
    }
    return lines;
}

// One continuous scenario over three collections: each stage builds on what the previous ones
// stored, so the blocks can't be reordered or run alone.
TEST(WorkflowIntegration, EditsShareLinksCopiesAndUnlinksThroughTheRealCore) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModelSettings settings = real.appSettings();
    AppModel app(client, nullptr, settings);
    await(app.start());
    createWebsiteProject(app, *client);
    // Fatal, because the three at() calls below need these entries. They take copies, so features
    // keeps the revision it had before any save.
    ASSERT_EQ(app.snapshot().collections.size(), 3);
    const Collection features = app.snapshot().collections.at(0);
    const Collection bugs = app.snapshot().collections.at(1);
    const Collection improvements = app.snapshot().collections.at(2);
    const auto host = std::make_shared<AppWorkflowHost>(app);
    // Each call builds a new editor and waits for its library, so later calls check the stored
    // state without relying on drafts already held. The wait uses EXPECT because a fatal assertion
    // can't be used in a lambda that returns a value.
    const auto opened = [&](const Collection &collection) {
        auto editor = std::make_unique<WorkflowEditor>(host, collection);
        editor->open();
        EXPECT_TRUE(spinUntil([&] { return editor->libraryLoaded(); }));
        return editor;
    };
    const auto expectReloaded = [](const WorkflowEditor &editor, const char *what) {
        EXPECT_EQ(editor.error(), std::nullopt) << what << ": " << editor.error().value_or("").toStdString();
        EXPECT_EQ(editor.pendingSavedRevision(), std::nullopt) << what;
        EXPECT_FALSE(editor.saving()) << what;
    };

    // Steps of its own, saved.
    auto first = opened(features);
    first->addStep();
    first->editStep(first->draft().steps[0].id, [](StepDraft &step) { step.title = "Plan"; });
    // Clears the selection before the group is added. The two addStep calls and addGroup end as
    // three steps, the last two in the group.
    first->select(std::nullopt);
    first->addGroup();
    first->addStep();
    first->editStep(first->draft().steps[1].id, [](StepDraft &step) {
        step.title = "Review";
        step.requireApproval = true;
        step.fields = {{"f-result", "Result", "select", true, {"Passed", "Failed", "Not run"}}};
    });
    first->editGroup(first->draft().groups[0].id, [](GroupDraft &group) { group.title = "Quality"; });
    await(first->save());
    expectReloaded(*first, "save");
    EXPECT_TRUE(first->saved());
    // features was copied before the save, so this requires exactly one revision step.
    EXPECT_EQ(first->draft().revision, features.revision + 1);
    EXPECT_EQ(titles(first->draft()), QStringList({"Plan", "Quality/Review", "Quality/New step"}));
    EXPECT_TRUE(first->draft().steps[1].requireApproval);
    EXPECT_TRUE(std::all_of(first->draft().steps.begin(), first->draft().steps.end(),
                            [](const StepDraft &step) { return step.existing; }));

    // Shared from here.
    await(first->save(QStringLiteral("Release train")));
    expectReloaded(*first, "create");
    // Saving with a name both created the shared workflow and linked this collection to it. Fatal
    // because linked() is dereferenced next.
    ASSERT_TRUE(first->linked());
    EXPECT_EQ(first->linked()->name, "Release train");
    EXPECT_EQ(first->saveTitle(), "Save shared workflow\u2026");

    // Linked elsewhere, and copied into a third collection.
    auto second = opened(bugs);
    // The shared workflow is already selected though not linked, so applyTemplate needs no
    // explicit choice.
    EXPECT_EQ(second->selectedTemplate(), first->linked()->id);
    EXPECT_FALSE(second->linked());
    // true links the collection to the selected workflow; false, used for the third collection,
    // copies its steps without a link.
    await(second->applyTemplate(true));
    expectReloaded(*second, "link");
    EXPECT_TRUE(second->saved());
    EXPECT_EQ(titles(second->draft()), titles(first->draft()));
    ASSERT_TRUE(second->linked());
    EXPECT_EQ(second->linked()->collections.size(), 2);
    // Titles match but step ids differ between collections, so an edit must take its id from the
    // same editor's draft.
    EXPECT_NE(second->draft().steps[0].id, first->draft().steps[0].id);

    auto third = opened(improvements);
    await(third->applyTemplate(false));
    expectReloaded(*third, "copy");
    EXPECT_EQ(titles(third->draft()), titles(first->draft()));
    EXPECT_FALSE(third->linked());

    // A shared edit from the second collection reaches the first, not the copy.
    second->editStep(second->draft().steps[0].id, [](StepDraft &step) { step.title = "Plan together"; });
    // Without a name, saving a linked draft updates the shared workflow itself.
    await(second->save());
    expectReloaded(*second, "shared save");
    EXPECT_EQ(titles(opened(features)->draft()).first(), "Plan together");
    EXPECT_EQ(titles(opened(improvements)->draft()).first(), "Plan");

    // Unlinking keeps unsaved edits; the next save is the collection's own.
    second->editStep(second->draft().steps[2].id, [](StepDraft &step) { step.title = "Ship alone"; });
    await(second->unlink());
    expectReloaded(*second, "unlink");
    EXPECT_FALSE(second->linked());
    // The retitled step survived the unlink but isn't stored yet, so the draft must still count as
    // unsaved.
    EXPECT_FALSE(second->saved());
    EXPECT_EQ(second->draft().steps[2].title, "Ship alone");
    await(second->save());
    expectReloaded(*second, "save after unlink");
    EXPECT_TRUE(second->saved());
    EXPECT_EQ(titles(opened(features)->draft()).last(), "Quality/New step");
    // Down from 2 to 1: only the first collection is still linked.
    EXPECT_EQ(opened(features)->linked()->collections.size(), 1);

    app.stop();
}

} // namespace
