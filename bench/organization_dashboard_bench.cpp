// Main-thread cost of bringing the organization views up to date after an overview reload of 300 members
// of 8 conversations each in which one member's counts changed: the dashboard's rows rebuilt and diffed
// into its list (shown offscreen, laid out and painted), the sidebar's rows with their badges, and the
// toolbar's three counts. The floor, BM_OrganizationStandardReset, resets a QStandardItemModel of the
// same rows under the same kind of view and paints it.
#include "bench_main.h"
#include "model/team_overview_member.h"
#include "projects/organization_team_delegate.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_rows.h"
#include "projects/team_status_indicator.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>

using namespace kelm;

namespace {

constexpr int memberCount = 300;
constexpr int projectCount = 8;

// A list view whose pending layout and paint can be settled in each iteration.
class SettledView : public QListView {
public:
    void settle() {
        executeDelayedItemsLayout();
        QCoreApplication::processEvents();
    }
};

QList<TeamOverviewMember> overview(int changedUnread) {
    QList<TeamOverviewMember> members;
    members.reserve(memberCount);
    for (int m = 0; m < memberCount; ++m) {
        TeamOverviewMember member;
        member.id = QStringLiteral("member-%1").arg(m);
        member.projectId = QStringLiteral("project-%1").arg(m % projectCount);
        member.name = QStringLiteral("Member %1").arg(m);
        member.status = m % 3 == 0 ? QStringLiteral("working") : QStringLiteral("ready");
        member.unreadCount = m == 150 ? changedUnread : m % 5;
        member.needsInputCount = m % 7 == 0 ? 1 : 0;
        for (int c = 0; c < 8; ++c) {
            TeamOverviewConversation conversation;
            conversation.id = QStringLiteral("c-%1-%2").arg(m).arg(c);
            conversation.title = QStringLiteral("Conversation %1").arg(c);
            conversation.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
            conversation.unreadCount = c == 0 ? member.unreadCount : 0;
            conversation.needsInput = c == 0 && member.needsInputCount > 0;
            conversation.inputReasons = {QStringLiteral("Question")};
            member.conversations.append(conversation);
        }
        members.append(member);
    }
    return members;
}

Snapshot projects() {
    Snapshot snapshot;
    for (int p = 0; p < projectCount; ++p) {
        Project project;
        project.id = QStringLiteral("project-%1").arg(p);
        project.name = QStringLiteral("Project %1").arg(p);
        snapshot.projects.append(project);
    }
    return snapshot;
}

struct Fixture {
    Snapshot snapshot = projects();
    QList<TeamOverviewMember> before = overview(1);
    QList<TeamOverviewMember> after = overview(4);
    OrganizationTeamModel rows;
    OrganizationTeamDelegate delegate;
    SettledView view;
    SidebarModel sidebar;

    Fixture() {
        view.setModel(&rows);
        view.setItemDelegate(&delegate);
        view.resize(900, 700);
        view.show();
        rows.setRows(dashboard(before));
        sidebar.apply(sidebarItems(before));
        view.settle();
    }

    QList<OrganizationTeamRow> dashboard(const QList<TeamOverviewMember> &members) const {
        OrganizationTeamSource source;
        source.projects = snapshot.projects;
        source.overview = members;
        source.overviewLoaded = true;
        return organizationteam::rows(source);
    }

    QList<SidebarItem> sidebarItems(const QList<TeamOverviewMember> &members) const {
        SidebarSource source;
        source.organizationMode = true;
        source.snapshot = &snapshot;
        source.overview = members;
        return buildSidebarItems(source, QDateTime::currentDateTimeUtc());
    }
};

void BM_OrganizationOneMemberChanged(benchmark::State &state) {
    Fixture fixture;
    bool changed = false;
    int counts = 0;
    for (auto _ : state) {
        changed = !changed;
        const QList<TeamOverviewMember> &members = changed ? fixture.after : fixture.before;
        fixture.rows.setRows(fixture.dashboard(members));
        fixture.sidebar.apply(fixture.sidebarItems(members));
        for (TeamOverviewFilter filter : TeamStatusIndicator::shownFilters())
            counts += TeamStatusIndicator::count(members, filter);
        fixture.view.settle();
    }
    benchmark::DoNotOptimize(counts);
}
BENCHMARK(BM_OrganizationOneMemberChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same rows as plain items, reset as a whole and painted.
void BM_OrganizationStandardReset(benchmark::State &state) {
    Fixture fixture;
    QStandardItemModel model;
    SettledView view;
    view.setModel(&model);
    view.resize(900, 700);
    view.show();
    bool changed = false;
    for (auto _ : state) {
        changed = !changed;
        const QList<OrganizationTeamRow> rows = fixture.dashboard(changed ? fixture.after : fixture.before);
        model.clear();
        for (const OrganizationTeamRow &row : rows)
            model.appendRow(new QStandardItem(row.title));
        view.settle();
    }
}
BENCHMARK(BM_OrganizationStandardReset)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
