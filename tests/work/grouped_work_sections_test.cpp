/*
 * Checks how work items become the flat list of rows under group, project and collection headers,
 * and how a group remembers that it is folded. The fixture supplies projects, groups and runs that
 * include the awkward cases, and the tests compare the resulting row keys in order. Folding is a
 * flag in a Defaults store, under a key made of the surface and the bucket, which
 * GroupedWorkSections::rows reads and ProjectGroupSurface both reads and toggles. Each test opens
 * its store in a temporary folder, so no flag carries over from one to the next.
 */
#include "../model/work_records.h"
#include "platform/defaults.h"
#include "ui/widgets/project_group_surface.h"
#include "work/grouped_work_sections.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using Kind = WorkListRow::Kind;

// The item carries its own project and collection names, "Project a" and "Collection x", which
// differ from the names in the project list. A header's title thus shows where it was taken from.
std::shared_ptr<const WorkItem> at(const QString &id, const QString &collection, const QString &projectID,
                                   const QString &status = QStringLiteral("active")) {
    return std::make_shared<const WorkItem>(test::workRun(id, status, collection), "Project " + projectID,
                                            "Collection " + collection, QList<RunStep>(), QList<RunGroup>(),
                                            projectID, test::workNow());
}

QStringList keys(const QList<WorkListRow> &rows) {
    QStringList result;
    for (const WorkListRow &row : rows)
        result.append(row.key);
    return result;
}

struct GroupedFixture : ::testing::Test {
    // Declared before the store, whose file path comes from it.
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    // Alpha and Delta share a group but are not neighbors, Gamma has no group, and Elsewhere names
    // a group that is not in the list below.
    const QList<Project> projects{
        test::workProject("a", "Alpha", QString("g1")), test::workProject("b", "Beta", QString("g2")),
        test::workProject("c", "Gamma"), test::workProject("d", "Delta", QString("g1")),
        test::workProject("e", "Elsewhere", QString("no-such-group"))};
    // The third group has no project, so it must not produce a header.
    const QList<ProjectGroup> groups{test::workProjectGroup("g1", "Clients"),
                                     test::workProjectGroup("g2", "Labs"),
                                     test::workProjectGroup("g3", "Empty")};
    // Run 5 belongs to a project missing from the project list. Run 6 comes last but shares
    // project and collection with run 1, so it has to join that section and not open a second one.
    static SharedWorkItems sample() {
        SharedWorkItems made;
        made << at("1", "x", "a") << at("2", "y", "c") << at("3", "z", "d") << at("4", "w", "e")
             << at("5", "v", "unlisted") << at("6", "x", "a", "waiting");
        return made;
    }
    const SharedWorkItems items = sample();
};

TEST_F(GroupedFixture, WithoutGroupsOneListWithProjectHeaders) {
    // With no groups given, the run of the unlisted project is kept under a header of its own, and
    // a single "s:all" row ends the list.
    const QList<WorkListRow> rows =
        GroupedWorkSections::rows(items, true, false, projects, std::nullopt, {}, defaults);
    EXPECT_EQ(keys(rows),
              QStringList({"p:a", "c:a/x", "r:1", "r:6", "p:c", "c:c/y", "r:2", "p:d", "c:d/z", "r:3", "p:e",
                           "c:e/w", "r:4", "p:unlisted", "c:unlisted/v", "r:5", "s:all"}));
    EXPECT_EQ(rows[0].title, "Project a");
    // A project header counts its runs, here 1 and 6.
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[1].count, 2);
    EXPECT_EQ(rows[1].attention, 2) << "a ready run and one waiting for input";
    EXPECT_EQ(
        keys(GroupedWorkSections::rows(items, true, false, projects, QList<ProjectGroup>(), {}, defaults)),
        keys(rows))
        << "an empty group list is no grouping";
}

TEST_F(GroupedFixture, WithoutProjectHeadersEveryCollectionKeepsItsHeader) {
    // The two flags are project headers and compact rows. Groups are passed on purpose, to show
    // that they are ignored once project headers are off.
    const QList<WorkListRow> rows =
        GroupedWorkSections::rows(items, false, true, projects, groups, {}, defaults);
    EXPECT_EQ(keys(rows), QStringList({"c:a/x", "r:1", "r:6", "c:c/y", "r:2", "c:d/z", "r:3", "c:e/w", "r:4",
                                       "c:unlisted/v", "r:5", "s:all"}))
        << "no grouping without project headers";
    EXPECT_TRUE(rows[0].compact);
}

TEST_F(GroupedFixture, GroupsDivideTheListAndFold) {
    QList<WorkListRow> rows = GroupedWorkSections::rows(items, true, false, projects, groups, {}, defaults);
    // Empty buckets and sections of unlisted projects are left out; a project of an unknown group is
    // ungrouped.
    EXPECT_EQ(keys(rows),
              QStringList({"g:g1", "p:a", "c:a/x", "r:1", "r:6", "p:d", "c:d/z", "r:3", "s:g1", "g:ungrouped",
                           "p:c", "c:c/y", "r:2", "p:e", "c:e/w", "r:4", "s:ungrouped"}));
    EXPECT_EQ(rows[0].kind, Kind::GroupHeader);
    EXPECT_EQ(rows[0].title, "Clients");
    // A group header counts projects, not runs: Alpha and Delta make 2, although three runs lie
    // under them.
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_FALSE(rows[0].collapsed);
    EXPECT_EQ(rows[9].title, "Ungrouped");

    defaults.setValue("projectGroup.work.g1.collapsed", true);
    defaults.setValue("projectGroup.team.ungrouped.collapsed", true); // another surface
    // The flags are read on each call, so the list has to be built again after one changes.
    rows = GroupedWorkSections::rows(items, true, false, projects, groups, {}, defaults);
    // A folded group keeps its header but loses its sections and its closing "s:" row; the
    // ungrouped bucket is untouched.
    EXPECT_EQ(keys(rows), QStringList({"g:g1", "g:ungrouped", "p:c", "c:c/y", "r:2", "p:e", "c:e/w", "r:4",
                                       "s:ungrouped"}));
    EXPECT_TRUE(rows[0].collapsed);
}

TEST(ProjectGroupSurface, KeysFlagsAndTexts) {
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    EXPECT_EQ(ProjectGroupSurface::collapsedKey("work", "ungrouped"),
              "projectGroup.work.ungrouped.collapsed");
    ProjectBucket bucket{
        "g1", "Clients", test::workProjectGroup("g1", "Clients"), {test::workProject("a", "Alpha")}};
    ProjectGroupSurface surface(bucket, "work", defaults);
    EXPECT_TRUE(surface.hasHeader());
    EXPECT_FALSE(surface.collapsed());
    EXPECT_EQ(surface.countText(), "1 project");
    EXPECT_EQ(surface.accessibilityLabel(), "Clients, collapse");
    // The toggle writes the flag to the store under the surface's key, as the next line checks,
    // and the label then names the opposite action.
    surface.toggle();
    EXPECT_EQ(defaults.boolean("projectGroup.work.g1.collapsed"), true);
    EXPECT_FALSE(surface.showsContent());
    EXPECT_EQ(surface.accessibilityLabel(), "Clients, expand");
    // Same bucket and same store, but the surface name is part of the key, so the fold made for
    // "work" is not seen here.
    EXPECT_FALSE(ProjectGroupSurface(bucket, "team", defaults).collapsed())
        << "surfaces keep their own flags";

    // Set on purpose, to show that a stored flag is ignored for a bucket that has no header to
    // unfold it from.
    defaults.setValue("projectGroup.work.all.collapsed", true);
    const ProjectGroupSurface all(ProjectBucket{"all", "", std::nullopt, {}}, "work", defaults);
    EXPECT_FALSE(all.hasHeader());
    EXPECT_TRUE(all.showsContent()) << "the unnamed bucket never folds";
}

// The noun is singular for 1 alone, and in the attention text it is the verb that changes.
TEST(WorkListRow, CountTexts) {
    EXPECT_EQ(WorkListRow::taskCountText(1), "1 task");
    EXPECT_EQ(WorkListRow::taskCountText(5), "5 tasks");
    EXPECT_EQ(WorkListRow::taskCountText(0), "0 tasks");
    EXPECT_EQ(WorkListRow::attentionText(1), "1 needs attention");
    EXPECT_EQ(WorkListRow::attentionText(3), "3 need attention");
}

} // namespace
} // namespace kelm
