/*
 * Checks the wording of the Work screen that follows from its filters: the symbol, title, message
 * and button of an empty state, the label of the status menu, and the entries of the status key.
 * The first two are functions of their arguments alone, compared with literal results. The status
 * key is a widget, so its menu is read back action by action.
 */
#include "../model/work_records.h"
#include "work/work_legend.h"
#include "work/work_screen_rules.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// The search decides first, then needs-attention, then the include switches. "fix" with attention
// on still gives "No matching work", and attention with both switches on still gives "Nothing
// needs your attention". Either switch alone turns "No open work" into "No work to show" but
// leaves the button as it is.
TEST(WorkScreenRules, EmptyStates) {
    const char *searchMessage = "Try another task, project, collection, agent, or step name.";
    const char *attentionMessage = "Questions, blockers, and work needing a session appear here.";
    const char *openMessage = "Tasks appear here when an agent starts them. Planned tasks are in Roadmap.";
    struct Case {
        const char *search;
        bool attention, completed, cancelled;
        const char *symbol, *title, *message, *action;
    } cases[] = {
        {"", false, false, false, "rectangle.3.group", "No open work", openMessage,
         "Agent connections\u2026"},
        {"", false, true, false, "rectangle.3.group", "No work to show", openMessage,
         "Agent connections\u2026"},
        {"", false, false, true, "rectangle.3.group", "No work to show", openMessage,
         "Agent connections\u2026"},
        {"", true, true, true, "rectangle.3.group", "Nothing needs your attention", attentionMessage,
         "Clear filters"},
        {"fix", false, false, false, "magnifyingglass", "No matching work", searchMessage, "Clear filters"},
        {"fix", true, true, false, "magnifyingglass", "No matching work", searchMessage, "Clear filters"},
        // Spaces are a search, though they match everything.
        {"   ", false, false, false, "magnifyingglass", "No matching work", searchMessage, "Clear filters"},
    };
    for (const Case &c : cases) {
        // Names the failing case by its input: 'fix' 110 is the search "fix" with attention and
        // completed on, cancelled off.
        SCOPED_TRACE(std::string("'") + c.search + "' " + std::to_string(c.attention) +
                     std::to_string(c.completed) + std::to_string(c.cancelled));
        const WorkEmptyStateContent content =
            workEmptyState(QString::fromUtf8(c.search), c.attention, c.completed, c.cancelled);
        EXPECT_EQ(content.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(content.title, QString::fromUtf8(c.title));
        EXPECT_EQ(content.message, QString::fromUtf8(c.message));
        EXPECT_EQ(content.action, QString::fromUtf8(c.action));
    }
}

// The first argument is completed, the second cancelled.
TEST(WorkScreenRules, StatusMenuLabel) {
    EXPECT_EQ(workStatusLabel(true, true), "All work");
    EXPECT_EQ(workStatusLabel(true, false), "Open + completed");
    EXPECT_EQ(workStatusLabel(false, true), "Open + cancelled");
    EXPECT_EQ(workStatusLabel(false, false), "Open work");
}

TEST(WorkLegend, ExplainsEveryStateButFailedWhichSharesBlockedsSymbol) {
    WorkLegend legend;
    EXPECT_EQ(legend.text(), "Status key");
    EXPECT_EQ(legend.toolTip(), "Work status symbols");
    QStringList labels;
    // The texts are gathered in menu order, so a moved entry fails as well as a renamed one.
    for (const QAction *action : legend.menu()->actions())
        labels.append(action->text());
    EXPECT_EQ(labels,
              QStringList({"Completed", "Running", "Needs your input", "Waiting externally", "Blocked",
                           "Ready to resume", "Connection stale", "Pending", "Skipped", "Cancelled"}));
}

} // namespace
} // namespace kelm
