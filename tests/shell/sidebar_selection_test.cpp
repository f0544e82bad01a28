// Qt moves the current index, and with it a single selection, off rows that a model change removes; the
// sidebar list never takes such a move for the person's choice.
#include "main_window_fixture.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"

#include <QItemSelectionModel>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace kelm {
namespace {

using test::WindowHarness;

QList<SidebarItem> rowsOf(const QStringList &tags) {
    QList<SidebarItem> out;
    for (const QString &tag : tags) {
        SidebarItem item;
        item.key = tag;
        item.tag = tag;
        item.title = tag;
        out.append(item);
    }
    return out;
}

struct MovedCurrentCase {
    const char *name;
    QStringList before;
    QString navigation;                   // chosen before the change, its row made current
    std::optional<QString> current;       // another row made current, as the keys' focus can leave it
    std::optional<QString> navigateTo;    // a navigation set afterwards, as another screen does
    QStringList after;                    // the rows after the change
    bool reset = false;                   // the change as a reset instead of a diff
    QString expectedNavigation;           // unchanged by the change
    std::optional<QString> expectedShown; // the one selected row; none when the navigation has none
};

class SidebarMovedCurrent : public ::testing::TestWithParam<MovedCurrentCase> {};

TEST_P(SidebarMovedCurrent, NeverChangesTheNavigation) {
    const MovedCurrentCase &c = GetParam();
    WindowHarness harness;
    SidebarModel rows;
    rows.apply(rowsOf(c.before));
    SidebarListView list(*harness.model, rows);
    list.resize(235, 400);
    list.show();
    // Focus arrives before the change, as it has long before any refresh in the window; arriving by
    // keyboard it makes a row current, which the change must not turn into a choice either.
    list.activateWindow();
    list.setFocus();
    QCoreApplication::processEvents();

    list.choose(list.indexForTag(c.navigation));
    ASSERT_EQ(harness.model->navigation(), c.navigation);
    list.selectionModel()->setCurrentIndex(list.indexForTag(c.current.value_or(c.navigation)),
                                           QItemSelectionModel::NoUpdate);
    if (c.navigateTo) {
        harness.model->setNavigation(*c.navigateTo);
        list.syncSelection(true); // as the sidebar does on every change of the navigation
    }
    if (c.reset)
        rows.reset(rowsOf(c.after));
    else
        rows.apply(rowsOf(c.after));
    QCoreApplication::processEvents();

    EXPECT_EQ(harness.model->navigation(), c.expectedNavigation);
    const QModelIndexList selected = list.selectionModel()->selectedIndexes();
    if (c.expectedShown) {
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().data(SidebarModel::TagRole).toString(), *c.expectedShown);
    } else {
        EXPECT_TRUE(selected.isEmpty()) << selected.first().data().toString().toStdString();
        EXPECT_FALSE(list.currentIndex().isValid())
            << "current: " << list.currentIndex().data().toString().toStdString();
    }

    // The person's keys still choose, from wherever the list now stands.
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(harness.model->navigation(), c.after.first());
}

const MovedCurrentCase kMovedCurrentCases[] = {
    {.name = "ChosenRowGoes",
     .before = {"a", "b", "c"},
     .navigation = "b",
     .after = {"a", "c"},
     .expectedNavigation = "b"},
    {.name = "ChosenLastRowGoes",
     .before = {"a", "b", "c"},
     .navigation = "c",
     .after = {"a", "b"},
     .expectedNavigation = "c"},
    {.name = "AnotherCurrentRowGoes",
     .before = {"a", "b", "c"},
     .navigation = "a",
     .current = "c",
     .after = {"a", "b"},
     .expectedNavigation = "a",
     .expectedShown = "a"},
    {.name = "NavigationWithoutARowThenTheOldRowGoes",
     .before = {"a", "b", "c"},
     .navigation = "b",
     .navigateTo = "elsewhere",
     .after = {"a", "c"},
     .expectedNavigation = "elsewhere"},
    {.name = "NavigationWithoutARowThenARowBeforeItGoes",
     .before = {"a", "b", "c"},
     .navigation = "b",
     .navigateTo = "elsewhere",
     .after = {"b", "c"},
     .expectedNavigation = "elsewhere"},
    {.name = "ResetWithoutTheChosenRow",
     .before = {"a", "b", "c"},
     .navigation = "b",
     .after = {"a", "c"},
     .reset = true,
     .expectedNavigation = "b"},
    {.name = "ResetKeepingTheChosenRow",
     .before = {"a", "b", "c"},
     .navigation = "b",
     .after = {"c", "b", "a"},
     .reset = true,
     .expectedNavigation = "b",
     .expectedShown = "b"},
    {.name = "RowBeforeTheChosenOneGoes",
     .before = {"a", "b", "c"},
     .navigation = "c",
     .after = {"b", "c"},
     .expectedNavigation = "c",
     .expectedShown = "c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SidebarMovedCurrent, ::testing::ValuesIn(kMovedCurrentCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kelm
