// The Edit menu on a focused outline does what the outline's own keys do, and only what it can.
#include "native_outline_fixture.h"
#include "shell/edit_commands.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

TEST_F(NativeOutlineTest, TheEditMenuActsOnTheFocusedOutlineAsItsKeysDo) {
    load({outlineEntry("A", std::nullopt, 0), outlineEntry("B", std::nullopt, 1),
          outlineEntry("C", std::nullopt, 2)});
    QMenu menu;
    EditCommands commands(menu);
    // With text on the clipboard, Paste being disabled in the roadmap pane cannot be put down to
    // an empty clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("Pasted"));
    NativeOutline &roadmap = open(QStringLiteral("roadmap"));
    roadmap.view()->setFocus();
    flush();
    EXPECT_FALSE(commands.action(EditCommand::Paste)->isEnabled()) << "lists are pasted into the Backlog";

    NativeOutline &pane = open();
    pane.view()->setFocus();
    // Selected through the model, not the view; C is the row that Copy and Delete act on further
    // down.
    model->setSelectedEntryID(QStringLiteral("C"));
    flush();
    const auto enabled = [&](EditCommand command) { return commands.action(command)->isEnabled(); };
    EXPECT_EQ(commands.target(), pane.view());
    EXPECT_FALSE(enabled(EditCommand::Undo));
    EXPECT_FALSE(enabled(EditCommand::Cut));
    EXPECT_TRUE(enabled(EditCommand::Delete));
    EXPECT_TRUE(enabled(EditCommand::Paste));

    // Empties out "Pasted", so the title read below can only have been put there by Copy.
    QGuiApplication::clipboard()->clear();
    commands.action(EditCommand::Copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pane.treeModel()->node("C")->entry.title)
        << "the current row's title, as the outline's own copy key gives it";

    // Queues one trash change for C, and the row disappears from the pane straight away.
    commands.action(EditCommand::Delete)->trigger();
    flush();
    EXPECT_EQ(queued<OutlineChange::Trash>().size(), 1);
    EXPECT_EQ(rows(pane), "A\nB");

    commands.action(EditCommand::SelectAll)->trigger();
    EXPECT_EQ(selectedIDs(pane), (QStringList{"A", "B"}));

    // Focus stays where it is, so only the lost selection can turn Delete off.
    pane.view()->clearSelection();
    flush();
    EXPECT_FALSE(enabled(EditCommand::Delete)) << "follows the selection";
}

} // namespace
} // namespace kelm
