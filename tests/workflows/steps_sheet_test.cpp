// The steps editor sheet and its parts over a scripted core: the list and its buttons, the step settings
// with the choices field, the footer, the card and the confirmations.
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "workflow_fixture.h"
#include "workflows/output_fields.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/views/step_configuration.h"
#include "workflows/views/steps_sheet.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Builds the sheet on demand, so that a test can first set the host's snapshot and scripted
// replies. make() has to run before editor(), settings() or addOutput(), because each of them goes
// through the sheet pointer, which is null until then.
struct SheetFixture : EditorFixture {
    // As a member of the derived struct it is destroyed before the members of EditorFixture, so
    // the sheet goes away while the host it was given still exists.
    std::unique_ptr<StepsSheet> sheet;

    // Creates the sheet and spins the event loop until its library has loaded or failed. The
    // returned reference holds until make() is called again or the fixture ends.
    StepsSheet &make() {
        sheet = std::make_unique<StepsSheet>(host, collection);
        // An error ends the wait too, so a test that scripts a failing load does not sit through
        // the timeout. A miss is recorded but the test goes on.
        EXPECT_TRUE(spinUntil([&] { return sheet->editor().libraryLoaded() || sheet->editor().error(); }))
            << "the steps sheet's library neither loaded nor failed";
        return *sheet;
    }

    WorkflowEditor &editor() const { return sheet->editor(); }

    // Null when the detail pane is absent or is something other than step settings, since
    // qobject_cast gives null in both cases. Tests use that null as the sign that no step is being
    // edited.
    StepConfiguration *settings() const { return qobject_cast<StepConfiguration *>(sheet->detail()); }

    // Adds an output through the step settings' menu.
    void addOutput(const QString &menuTitle) {
        // Matches the visible text and returns right after the first trigger, so one call adds at
        // most one output.
        for (QAction *action : settings()->addOutputButton()->menu()->actions()) {
            if (action->text() == menuTitle) {
                action->trigger();
                return;
            }
        }
        // FAIL() only returns from this helper: the failure is recorded, and the calling test
        // carries on with its next line.
        FAIL() << "no menu item " << menuTitle.toStdString();
    }
};

// The list's rows: "[group]" for a group row, a step's text indented under its group.
QStringList rows(QTreeWidget *list) {
    QStringList lines;
    // The iterator walks depth first, so a group row is directly followed by its children and the
    // lines come out in the order shown on screen.
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        // A group is recognised by its children alone; a top-level row without any reads like an
        // ungrouped step.
        const bool group = (*it)->childCount() > 0;
        lines.append((*it)->parent() ? "  " + (*it)->text(0)
                     : group         ? "[" + (*it)->text(0) + "]"
                                     : (*it)->text(0));
    }
    return lines;
}

TEST(StepsSheetList, ShowsGroupRowsBeforeTheirFirstStepAndUntitledRows) {
    SheetFixture f;
    f.host->current =
        snapshotWith(f.collection,
                     {stepRecord("a", "c", 0, "Plan"), stepRecord("b", "c", 1, "Build", QStringLiteral("g")),
                      stepRecord("d", "c", 2, "", QStringLiteral("g")), stepRecord("e", "c", 3, "Ship")},
                     {groupRecord("g", "c", "")});
    StepsSheet &sheet = f.make();
    EXPECT_EQ(rows(sheet.stepList()),
              QStringList({"Plan", "[Untitled group]", "  Build", "  Untitled step", "Ship"}));
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "blank titles";
    EXPECT_EQ(sheet.stepList()->currentItem()->text(0), "Plan");

    // Choosing the group row selects the group and offers its settings.
    sheet.stepList()->setCurrentItem(sheet.stepList()->topLevelItem(1));
    EXPECT_EQ(f.editor().draft().selectedID, "g");
    EXPECT_EQ(sheet.removeButton()->toolTip(), "Ungroup steps");
    EXPECT_TRUE(sheet.removeButton()->isEnabled());
    auto *name = sheet.detail()->findChild<QLineEdit *>("groupName");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "Review");
    EXPECT_EQ(rows(sheet.stepList()).at(1), "[Review]");
}

TEST(StepsSheetList, ButtonsFollowTheSelection) {
    SheetFixture f;
    // A snapshot without steps gives an empty list with no selection, hence no settings pane and
    // every button below off.
    f.host->current = snapshotWith(f.collection);
    StepsSheet &sheet = f.make();
    EXPECT_TRUE(rows(sheet.stepList()).isEmpty());
    EXPECT_FALSE(sheet.removeButton()->isEnabled());
    EXPECT_FALSE(sheet.moveUpButton()->isEnabled());
    EXPECT_FALSE(sheet.moveDownButton()->isEnabled());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(f.settings(), nullptr);

    sheet.addStepAction()->trigger();
    EXPECT_EQ(rows(sheet.stepList()), QStringList({"New step"}));
    // Removal is refused for a single step, as a workflow without steps could not be saved. The
    // tooltip still names the action for a step.
    EXPECT_FALSE(sheet.removeButton()->isEnabled()) << "the only step";
    EXPECT_EQ(sheet.removeButton()->toolTip(), "Remove step");
    ASSERT_NE(f.settings(), nullptr);
    EXPECT_EQ(f.settings()->titleField()->text(), "New step");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());

    // With a step selected, adding a group wraps that step instead of creating another one, so the
    // list still holds one step afterwards.
    sheet.addGroupAction()->trigger();
    EXPECT_EQ(rows(sheet.stepList()), QStringList({"[New group]", "  New step"}));
    // The group is selected now, so the new step goes to its end and becomes the selection. As the
    // last of two steps in the group it can move up but not down.
    sheet.addStepAction()->trigger();
    EXPECT_EQ(rows(sheet.stepList()), QStringList({"[New group]", "  New step", "  New step"}));
    EXPECT_TRUE(sheet.moveUpButton()->isEnabled());
    EXPECT_FALSE(sheet.moveDownButton()->isEnabled());
}

// A step or group just added is named first: the keys typed next replace its "New …" title.
TEST(StepsSheetList, AddingAStepOrAGroupPutsTheKeyboardInItsTitle) {
    SheetFixture f;
    f.host->current = snapshotWith(f.collection);
    StepsSheet &sheet = f.make();
    sheet.show();
    sheet.activateWindow();
    // Qt reports no focus widget unless one of the application's windows is active, so the focus
    // checks below mean nothing before this point.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Both cases run on the same sheet in this order: the second expects the step named by the
    // first, wrapped in the new group.
    const struct {
        const char *what;
        QAction *action;
        const char *typed;
        QStringList rows;
    } cases[] = {
        {"Add step", sheet.addStepAction(), "Plan", {"Plan"}},
        {"Add group", sheet.addGroupAction(), "Review", {"[Review]", "  Plan"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the focus on the button that owns the action's menu, so the check below shows that
        // the focus moved into the pane and was not there already.
        for (QToolButton *button : sheet.findChildren<QToolButton *>())
            if (button->menu() && button->menu()->actions().contains(c.action))
                button->setFocus(Qt::TabFocusReason); // where the menu was opened from
        c.action->trigger();
        // Lets queued events run before the focus is read, so a focus change that was posted and
        // not made at once counts as well.
        QCoreApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && sheet.detail() && sheet.detail()->isAncestorOf(focus))
            << "the keyboard is on " << (focus ? focus->accessibleName().toStdString() : "nothing");
        // The keys go to whatever has the focus. The expected row is "Plan" and not "New
        // stepPlan", which holds only if the old title was selected and gets replaced.
        QTest::keyClicks(focus, c.typed);
        EXPECT_EQ(rows(sheet.stepList()), c.rows);
    }
}

TEST(StepsSheetSettings, EditTheSelectedStep) {
    SheetFixture f;
    f.host->current = snapshotWith(
        f.collection, {stepRecord("a", "c", 0, "Plan"), stepRecord("b", "c", 1, "Ship", QStringLiteral("g"))},
        {groupRecord("g", "c", "Release")});
    StepsSheet &sheet = f.make();
    StepConfiguration *settings = f.settings();
    ASSERT_NE(settings, nullptr);
    QTest::keyClicks(settings->titleField(), " it");
    EXPECT_EQ(f.editor().draft().steps[0].title, "Plan it");
    EXPECT_EQ(rows(sheet.stepList()).first(), "Plan it");
    EXPECT_EQ(settings->groupPicker()->currentText(), "No group");
    settings->approvalToggle()->setChecked(true);
    EXPECT_TRUE(f.editor().draft().steps[0].requireApproval);

    // Joining the group moves the step to its end; the pane stays.
    settings->groupPicker()->setCurrentIndex(settings->groupPicker()->findText("Release"));
    Q_EMIT settings->groupPicker()->activated(settings->groupPicker()->currentIndex());
    EXPECT_EQ(rows(sheet.stepList()), QStringList({"[Release]", "  Ship", "  Plan it"}));
    // The same object must survive the move, not merely an equal pane; the rest of the test goes
    // on using this pointer.
    EXPECT_EQ(f.settings(), settings);

    f.addOutput("Selection");
    f.addOutput("Test result");
    // Asserted because the indexing below would run past the end if a card were missing.
    ASSERT_EQ(settings->cards().size(), 2);
    EXPECT_EQ(settings->cards()[1]->labelField()->text(), "Test result");
    EXPECT_EQ(settings->cards()[1]->choicesField()->text(), "Passed, Failed, Not run");
    settings->cards()[0]->removeButton()->click();
    EXPECT_EQ(settings->cards().size(), 1);
    // The edited step was index 0 and is index 1 since it joined the group behind Ship, so its
    // outputs are read from there.
    EXPECT_EQ(f.editor().draft().steps[1].fields.size(), 1);
}

TEST(StepsSheetSettings, TheChoicesFieldKeepsItsTextWhileTypedAndStoresEveryEdit) {
    SheetFixture f;
    StepsSheet &sheet = f.make();
    sheet.show();
    f.addOutput("Selection");
    OutputFieldCard *card = f.settings()->cards().at(0);
    QLineEdit *choices = card->choicesField();
    choices->setFocus();
    choices->selectAll();
    QTest::keyClick(choices, Qt::Key_Backspace);
    // An emptied field stores one empty choice, not an empty list.
    EXPECT_EQ(f.editor().draft().steps[0].fields[0].options, QStringList({""}));

    const QString typed = "Passed, Not run,, Later";
    // Types one character at a time to check every state in between. Rewriting the field from the
    // stored list would turn "Not run,," into "Not run, ," while the user is still typing.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        QTest::keyClicks(choices, typed.mid(i, 1));
        const QString prefix = typed.left(i + 1);
        ASSERT_EQ(choices->text(), prefix) << "the text stays as typed";
        ASSERT_EQ(choices->cursorPosition(), prefix.size());
        ASSERT_EQ(f.editor().draft().steps[0].fields[0].options, parseChoices(prefix));
    }
    EXPECT_EQ(f.editor().draft().steps[0].fields[0].options, QStringList({"Passed", "Not run", "", "Later"}));

    // Leaving the field is what tidies the text: the four choices are joined with a comma and a
    // space, so the empty one between "Not run" and "Later" gains a space and 23 characters become
    // 24.
    Q_EMIT choices->editingFinished();
    EXPECT_EQ(choices->text(), "Passed, Not run, , Later");

    // A change of type re-joins the standard choices.
    QComboBox *type = card->typePicker();
    type->setCurrentIndex(type->findData("text"));
    Q_EMIT type->activated(type->currentIndex());
    EXPECT_FALSE(choices->isVisibleTo(card));
    EXPECT_EQ(card->requiredToggle()->text(), "Required to complete the step");
    // Going to text and back does not restore the choices typed earlier; the three standard ones
    // appear instead.
    type->setCurrentIndex(type->findData("select"));
    Q_EMIT type->activated(type->currentIndex());
    EXPECT_EQ(choices->text(), "Passed, Failed, Not run");
    type->setCurrentIndex(type->findData("checkbox"));
    Q_EMIT type->activated(type->currentIndex());
    EXPECT_EQ(card->requiredToggle()->text(), "Must be checked to complete the step");
}

TEST(StepsSheetSettings, AddOutputStopsAtTwelve) {
    SheetFixture f;
    f.make();
    // Eleven outputs of one type and a last one of another show that the limit counts outputs of
    // both types together: the button is still on at 11 and off at 12.
    for (int i = 0; i < 11; ++i)
        f.addOutput("Link");
    EXPECT_TRUE(f.settings()->addOutputButton()->isEnabled());
    f.addOutput("Checkbox");
    EXPECT_FALSE(f.settings()->addOutputButton()->isEnabled());
    EXPECT_EQ(f.editor().draft().steps[0].fields.size(), 12);
}

TEST(StepsSheetFooter, ShowsProgressWhileSavingAndSavedAfterwardsUntilTheFirstEdit) {
    SheetFixture f;
    // The held reply keeps the save in flight until releaseNext(), which gives the test time to
    // look at the sheet while it is saving.
    f.host->core->hold("workflow.save");
    f.host->core->reply("workflow.save", FakeReply::ok("{}"));
    StepsSheet &sheet = f.make();
    sheet.show();
    EXPECT_EQ(sheet.saveButton()->text(), "Save steps");
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    f.afterRefresh(5, {stepRecord("s1", "c", 0, "Plan"), stepRecord("s2", "c", 1, "Ship")});
    sheet.saveButton()->click();
    EXPECT_TRUE(sheet.progress()->isVisibleTo(&sheet));
    // The sheet waits, keeping the keyboard, and refuses input.
    EXPECT_TRUE(sheet.closeButton()->isEnabled() && ui::isBusy(sheet.closeButton()));
    EXPECT_TRUE(sheet.saveButton()->isEnabled() && ui::isBusy(sheet.saveButton()));
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible()) << "no dismissing while saving";

    f.host->core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return f.editor().saved(); }));
    EXPECT_FALSE(sheet.progress()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.savedLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.errorView()->text(), std::nullopt);

    QTest::keyClicks(f.settings()->titleField(), "!");
    EXPECT_FALSE(sheet.savedLabel()->isVisibleTo(&sheet));
    // The title was just edited and not saved, yet the same call that was refused during the save
    // now closes the sheet.
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
}

TEST(StepsSheetShared, SavingALinkedCollectionAsksFirstListingEveryCollection) {
    SheetFixture f;
    // The collection is linked to t1, and t1 lists two collections. That is what changes the
    // button's text and fills the confirmation and the card's tooltip.
    f.host->core->reply(
        "workflow.library",
        FakeReply::ok(libraryJson("t1", {{"t1", "Release train", 3, {"Site / Features", "Site / Bugs"}}})));
    f.host->core->reply("workflow.template.save", FakeReply::ok("{}"));
    StepsSheet &sheet = f.make();
    sheet.show();
    EXPECT_EQ(sheet.saveButton()->text(), "Save shared workflow\u2026");
    sheet.saveButton()->click();
    ASSERT_NE(sheet.confirmation(), nullptr);
    EXPECT_EQ(sheet.confirmation()->text(), "Save changes to all linked collections?");
    EXPECT_EQ(
        sheet.confirmation()->informativeText(),
        "Site / Features\nSite / Bugs\n\nApplies to future task starts. Started tasks keep their steps.");
    // Nothing may reach the core before the confirmation is answered.
    EXPECT_EQ(f.host->core->count("workflow.template.save"), 0);
    QPushButton *action = nullptr;
    for (QAbstractButton *button : sheet.confirmation()->buttons()) {
        if (button->text() == "Save shared changes")
            action = qobject_cast<QPushButton *>(button);
    }
    // Null if no button carries the text or if it is not a QPushButton; either stops the test
    // before the click.
    ASSERT_NE(action, nullptr);
    action->click();
    ASSERT_TRUE(spinUntil([&] { return f.host->core->count("workflow.template.save") == 1; }));

    // The card names the link, and offers Unlink for the linked choice.
    SharedWorkflowCard *card = sheet.card();
    EXPECT_EQ(card->linkLabel()->text(), "Linked to Release train");
    EXPECT_EQ(card->linkLabel()->toolTip(), "Shared edits apply to 2 linked collections.");
    EXPECT_TRUE(card->unlinkButton()->isVisibleTo(card));
    EXPECT_FALSE(card->linkButton()->isVisibleTo(card));
}

TEST(StepsSheetShared, TheCardOfAnEmptyLibraryOffersNothingToLink) {
    SharedWorkflowCard card;
    // The last argument decides whether publishing is offered, as the second show() below proves
    // by changing nothing else. The picker's one entry is its prompt, not a workflow.
    card.show(SharedWorkflowLibrary(), QString(), true);
    EXPECT_EQ(card.picker()->count(), 1);
    EXPECT_EQ(card.picker()->itemText(0), "Choose a workflow");
    EXPECT_EQ(card.linkLabel()->text(), "Independent steps");
    EXPECT_EQ(card.captionLabel()->text(),
              "Link to stay synchronized, or copy the selected workflow for independent edits.");
    EXPECT_FALSE(card.linkButton()->isEnabled());
    EXPECT_FALSE(card.copyButton()->isEnabled());
    EXPECT_TRUE(card.publishButton()->isEnabled());
    card.show(SharedWorkflowLibrary(), QString(), false);
    EXPECT_FALSE(card.publishButton()->isEnabled());

    // Another choice than the link: the header still names the link, the buttons link or copy.
    SharedWorkflowLibrary library;
    library.linkedId = "a";
    library.templates = {{"a", "Apps", 1, {}}, {"b", "Docs", 1, {}}};
    // The link is "a" and the choice is "b". The header follows the link, while the buttons follow
    // the choice, so Unlink is hidden and Link is on.
    card.show(library, "b", true);
    EXPECT_EQ(card.linkLabel()->text(), "Linked to Apps");
    EXPECT_FALSE(card.unlinkButton()->isVisibleTo(&card));
    EXPECT_TRUE(card.linkButton()->isEnabled());
    EXPECT_EQ(card.picker()->currentText(), "Docs");
}

TEST(StepsSheetShared, LinkingAsksToReplaceThenAppliesTheChoice) {
    SheetFixture f;
    f.host->core->reply("workflow.library",
                        FakeReply::ok(libraryJson(std::nullopt, {{"t1", "Release train", 3, {}}})));
    f.host->core->reply("workflow.template.apply", FakeReply::ok("{}"));
    StepsSheet &sheet = f.make();
    sheet.show();
    // The only workflow in the library is already chosen, so the copy button can be clicked
    // without using the picker.
    EXPECT_EQ(f.editor().selectedTemplate(), "t1");
    sheet.card()->copyButton()->click();
    ASSERT_NE(sheet.confirmation(), nullptr);
    EXPECT_EQ(sheet.confirmation()->text(), "Replace this collection's workflow?");
    EXPECT_EQ(
        sheet.confirmation()->informativeText(),
        "Replaces the steps in this editor for future task starts. Tasks already started keep their existing "
        "steps. Later edits will remain independent.");
    for (QAbstractButton *button : sheet.confirmation()->buttons()) {
        if (button->text() == "Replace with independent copy")
            button->click();
    }
    // This wait also catches a missing button: without a match in the loop nothing is clicked and
    // the count stays at 0.
    ASSERT_TRUE(spinUntil([&] { return f.host->core->count("workflow.template.apply") == 1; }));
    // The flag separates a copy from a link; both are sent as the same request.
    EXPECT_EQ(f.host->core->paramsOf("workflow.template.apply").first().value("linked"), false);
}

TEST(StepsSheetShared, TheNameSheetWantsAVisibleNameAndPassesItOnAsTyped) {
    SheetFixture f;
    f.host->core->reply("workflow.template.create", FakeReply::ok("{}"));
    StepsSheet &sheet = f.make();
    sheet.show();
    sheet.card()->publishButton()->click();
    SharedWorkflowNameSheet *names = sheet.nameSheet();
    ASSERT_NE(names, nullptr);
    QTest::keyClicks(names->nameField(), "   ");
    EXPECT_FALSE(names->createButton()->isEnabled());
    // The keys are added behind the three spaces, so the field holds "   Apps ". Blankness is
    // judged without the spaces, but the name is sent with all of them.
    QTest::keyClicks(names->nameField(), "Apps ");
    EXPECT_TRUE(names->createButton()->isEnabled());
    names->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return f.host->core->count("workflow.template.create") == 1; }));
    EXPECT_EQ(f.host->core->paramsOf("workflow.template.create").first().value("name"), "   Apps ");
}

} // namespace
