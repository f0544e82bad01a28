// The organization views' rules as tables: the overview records' encoder, the member filter, the
// dashboard's rows and Chief of Staff section, the sidebar badges, the status counts and the deliveries.
#include "model/json_decoder.h"
#include "model/team_delivery.h"
#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"
#include "projects/chief_access_view.h"
#include "projects/organization_team_rows.h"
#include "projects/team_status_indicator.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// A member with harmless defaults: ready, nothing unread and no input needed, so a test states
// just what matters to it. The id is copied and not moved, because the name is built from it
// afterwards.
TeamOverviewMember member(QString id, std::optional<QString> project, QString status = "ready",
                          qint64 unread = 0, qint64 input = 0) {
    TeamOverviewMember m;
    m.id = id;
    m.projectId = std::move(project);
    m.name = "Name " + id;
    m.status = std::move(status);
    m.unreadCount = unread;
    m.needsInputCount = input;
    return m;
}

// A Chief of Staff belongs to no project and is known by this exact role. It is working, so it
// also passes the Running filter.
TeamOverviewMember chief(QString id = "chief") {
    TeamOverviewMember m = member(std::move(id), std::nullopt, "working");
    m.role = "chief_of_staff";
    return m;
}

// The name is built from the id, so the expected titles in the tests follow from it: p1 gives
// "Project p1".
Project project(QString id, std::optional<QString> group = std::nullopt) {
    Project p;
    p.id = id;
    p.name = "Project " + id;
    p.groupId = std::move(group);
    return p;
}

// Reduces the rows to their keys, so one comparison checks which rows there are and their order.
QStringList keys(const QList<OrganizationTeamRow> &rows) {
    QStringList result;
    for (const OrganizationTeamRow &row : rows)
        result.append(row.key);
    return result;
}

// The row with `key`; when there is none, a failure naming the rows there are, and an empty row.
const OrganizationTeamRow &rowOf(const QList<OrganizationTeamRow> &rows, const QString &key) {
    // The result refers into the given list, which has to live for as long as the row is read.
    for (const OrganizationTeamRow &row : rows) {
        if (row.key == key)
            return row;
    }
    ADD_FAILURE() << "no row " << key.toStdString() << " among " << keys(rows).join(", ").toStdString();
    // ADD_FAILURE lets the test go on, so something valid has to be returned. The empty row is
    // static because a reference to a local would dangle.
    static const OrganizationTeamRow none{};
    return none;
}

} // namespace

TEST(TeamOverviewEncoder, RoundTripsAndLeavesAbsentOptionalsOut) {
    TeamOverviewMember full = member("m1", "p1", "working", 3, 1);
    full.role = "chief_of_staff";
    full.emoji = "\U0001F680";
    full.conversationId = "c1";
    TeamOverviewConversation conversation;
    conversation.id = "c1";
    conversation.title = "Release";
    conversation.updatedAt = "2025-01-01T00:00:00Z";
    conversation.status = "working";
    conversation.inputKey = "in";
    conversation.unreadCount = 3;
    conversation.needsInput = true;
    conversation.inputReasons = {"Question"};
    // The values are given by position, in the order the record declares its fields, so a change
    // of that order would change what each one means here.
    conversation.workFeedback =
        QList<WorkFeedbackRequest>{{"r1", "e1", "p1", "col", "Task", "Why?", "approval"}};
    TeamAttentionItem item;
    item.id = "a1";
    item.version = "v";
    item.kind = "question";
    item.runId = "r1";
    conversation.attentionItems = QList<TeamAttentionItem>{item};
    full.conversations = {conversation};
    const TeamOverviewMember bare = member("m2", std::nullopt);

    const QByteArray bytes = QJsonDocument(toJson(TeamOverview{{full, bare}})).toJson(QJsonDocument::Compact);
    const TeamOverview decoded = decodeRecord<TeamOverview>(bytes);
    ASSERT_EQ(decoded.members.size(), 2);
    // The decoded record is encoded again and the bytes are compared. QJsonObject keeps its keys
    // sorted, so equal contents give equal bytes.
    EXPECT_EQ(QJsonDocument(toJson(decoded)).toJson(QJsonDocument::Compact), bytes);
    // A field that the encoder left out would be absent from both byte strings and pass unnoticed,
    // so one deeply nested value is also read back directly.
    EXPECT_EQ(decoded.members[0].conversations[0].attentionItems->at(0).runId, "r1");

    const QJsonObject bareJson = toJson(bare);
    // An absent optional must have no key at all; a key with a null value would fail this check.
    for (const char *key : {"projectId", "role", "emoji", "conversationId"})
        EXPECT_FALSE(bareJson.contains(key)) << key;
    const QJsonObject conversationJson = toJson(TeamOverviewConversation{});
    for (const char *key : {"status", "inputKey", "replyKey", "workFeedback", "attentionItems"})
        EXPECT_FALSE(conversationJson.contains(key)) << key;
}

TEST(TeamOverviewFilterRule, MatchesByTheOneRule) {
    using F = TeamOverviewFilter;
    struct Case {
        const char *name;
        TeamOverviewMember member;
        bool revoked;
        QList<F> matching;
    };
    // Running needs the exact status "working", so another letter case or a trailing space does
    // not match, and a revoked member does not match either. Attention holds when either count is
    // above zero. Negative counts are treated as zero.
    const QList<Case> cases{
        {"working", member("a", "p", "working"), false, {F::All, F::Running}},
        {"other case", member("a", "p", "Working"), false, {F::All}},
        {"trailing space", member("a", "p", "working "), false, {F::All}},
        {"revoked working", member("a", "p", "working"), true, {F::All}},
        {"input only", member("a", "p", "ready", 0, 3), false, {F::All, F::Input, F::Attention}},
        {"unread only", member("a", "p", "ready", 2, 0), false, {F::All, F::Unread, F::Attention}},
        {"negative counts", member("a", "p", "ready", -1, -4), false, {F::All}},
    };
    // The case is taken by value, because the revoked flag is written into its member before
    // matching.
    for (Case c : cases) {
        c.member.revoked = c.revoked;
        // Each filter is tried on each member, so one that matches when it is not listed fails
        // just like one that does not match when it is.
        for (F filter : teamoverviewfilter::allCases())
            EXPECT_EQ(teamoverviewfilter::matches(filter, c.member), c.matching.contains(filter))
                << c.name << " " << teamoverviewfilter::rawValue(filter).toStdString();
    }
}

TEST(TeamOverviewFilterRule, RawValuesAndLabels) {
    const QStringList raws{"all", "running", "unread", "input", "attention"};
    const QStringList labels{"All members", "Running", "Unread", "Needs input", "Needs attention"};
    // The loop below indexes five entries in a fixed order, so the test stops here if the number
    // of filters changes.
    ASSERT_EQ(teamoverviewfilter::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const TeamOverviewFilter filter = teamoverviewfilter::allCases().at(i);
        EXPECT_EQ(teamoverviewfilter::rawValue(filter), raws[i]);
        EXPECT_EQ(teamoverviewfilter::label(filter), labels[i]);
        EXPECT_EQ(teamoverviewfilter::fromRawValue(raws[i]), filter);
    }
    // Reading a raw value is exact: capitals, a trailing space, the empty text and a label in
    // place of the raw value all give nothing.
    for (const char *raw : {"All", "all ", "", "needs input"})
        EXPECT_FALSE(teamoverviewfilter::fromRawValue(raw)) << raw;
}

TEST(OverviewMemberRow, AccessibilitySummary) {
    TeamOverviewMember ada = member("a", "p", "working", 2, 1);
    ada.name = "Ada";
    // The parts keep their order: name, status, input, unread. A failed overview replaces the
    // status word but leaves the counts in. Input is stated without its number, and the status
    // "ready" is read out as Idle.
    EXPECT_EQ(organizationteam::accessibilitySummary(ada, false), "Ada, Working, Needs input, 2 unread");
    EXPECT_EQ(organizationteam::accessibilitySummary(ada, true),
              "Ada, Status unavailable, Needs input, 2 unread");
    // An unread count of -2 adds no part, just as a count of 0 adds none for input.
    EXPECT_EQ(organizationteam::accessibilitySummary(member("b", "p", "ready", -2, 0), false),
              "Name b, Idle");
}

TEST(OverviewMemberRow, ConversationLinks) {
    EXPECT_EQ(organizationteam::conversationLink("m1", "c1"), QString("kelm://team/m1/c1"));
    // An id with a space or a slash, or an empty one, gives no link at all. A slash, for example,
    // would read as one more part of the path.
    for (const auto &[memberID, conversationID] :
         QList<std::pair<QString, QString>>{{"m 1", "c1"}, {"m1", "c/2"}, {"", "c1"}, {"m1", ""}})
        EXPECT_FALSE(organizationteam::conversationLink(memberID, conversationID)) << memberID.toStdString();
}

TEST(OrganizationDashboard, NavigationAndTitle) {
    const QList<Project> projects{project("p1")};
    struct Case {
        QString navigation;
        std::optional<QString> id;
        QString title;
    };
    // Both "all" and an empty id mean no single project. The id of a deleted project is kept as it
    // stands, and it is the title that falls back to all projects when the list does not have it.
    for (const Case &c : QList<Case>{{"orgTeam:all", std::nullopt, "Team \u00b7 All projects"},
                                     {"orgTeam:", std::nullopt, "Team \u00b7 All projects"},
                                     {"orgTeam:p1", "p1", "Team \u00b7 Project p1"},
                                     {"orgTeam:gone", "gone", "Team \u00b7 All projects"}}) {
        EXPECT_EQ(organizationteam::projectIDOf(c.navigation), c.id) << c.navigation.toStdString();
        EXPECT_EQ(organizationteam::title(projects, organizationteam::projectIDOf(c.navigation)), c.title);
    }
    OrganizationTeamSource source;
    source.projects = projects;
    source.projectID = "gone";
    // The overview counts as loaded, so the section offers to add a Chief of Staff instead of
    // reading as loading.
    source.overviewLoaded = true;
    // A deleted project: only the Chief of Staff section.
    EXPECT_EQ(keys(organizationteam::rows(source)), QStringList({"chief:header", "chief:add"}));
}

TEST(OrganizationDashboard, GroupsBucketsAndCounts) {
    OrganizationTeamSource source;
    source.projects = {project("p1", "g1"), project("p2", "g1"), project("p3", "g2")};
    source.groups = QList<ProjectGroup>{{"g1", "Clients", 0, 1}, {"g2", "Labs", 1, 1}, {"g3", "Empty", 2, 1}};
    source.overviewLoaded = true;
    source.overview = {member("a", "p1", "working"), member("b", "p1", "ready", 1),
                       member("c", "p3", "ready"), member("d", "elsewhere", "working"),
                       member("e", std::nullopt, "working")};
    // Collapsing is asked for by bucket id, so the source holds no list of collapsed groups.
    source.collapsed = [](const QString &bucket) { return bucket == "g2"; };

    QList<OrganizationTeamRow> rows = organizationteam::rows(source);
    // Empty group and the empty ungrouped bucket dropped; a collapsed group hides its projects; members of
    // no listed project are nowhere.
    EXPECT_EQ(keys(rows), QStringList({"chief:header", "chief:add", "group:g1", "project:p1", "member:a",
                                       "member:b", "project:p2", "empty:p2", "group:g2"}));
    EXPECT_EQ(rowOf(rows, "project:p1").count, 2);
    EXPECT_EQ(rowOf(rows, "empty:p2").title, "No team members in this project.");
    EXPECT_TRUE(rowOf(rows, "group:g2").collapsed);
    EXPECT_EQ(rowOf(rows, "group:g1").countText, "2 projects");
    EXPECT_EQ(rowOf(rows, "group:g2").countText, "1 project");

    // With the filter on, a project's count is that of its matching members: in p1 only a is
    // working, so 2 becomes 1, and in p3 none is. Without a collapse function no group is
    // collapsed, which brings the rows of p3 into the list.
    source.filter = TeamOverviewFilter::Running;
    source.collapsed = nullptr;
    rows = organizationteam::rows(source);
    EXPECT_EQ(rowOf(rows, "project:p1").count, 1);
    EXPECT_EQ(rowOf(rows, "project:p3").count, 0);
    EXPECT_EQ(rowOf(rows, "empty:p3").title, "No team members match this filter.");

    // One project's scope ignores groups: no group header even though the project has one.
    source.projectID = "p1";
    source.filter = TeamOverviewFilter::All;
    EXPECT_EQ(keys(organizationteam::rows(source)),
              QStringList({"chief:header", "chief:add", "project:p1", "member:a", "member:b"}));

    // Every row of a failed reload reads as unavailable.
    source.overviewError = "The core is gone.";
    for (const OrganizationTeamRow &row : organizationteam::rows(source)) {
        // Headers and placeholder rows have no member and no status to be unavailable, so they are
        // passed over.
        if (row.member) {
            EXPECT_TRUE(row.statusUnavailable);
        }
    }
}

TEST(OrganizationDashboard, ChiefOfStaffSection) {
    using C = ChiefSectionState::Content;
    // The Chief of Staff may be known from the member list before the overview has it, so the
    // section looks at both sources and the cases fill them separately.
    TeamMember listed;
    listed.id = "chief";
    listed.role = "chief_of_staff";
    // The role is compared exactly, so a capital letter makes this an ordinary member and the
    // section still offers to add one.
    TeamOverviewMember other = chief("other");
    other.role = "Chief_of_staff";
    TeamOverviewMember idle = chief();
    idle.status = "ready";
    struct Case {
        const char *name;
        QList<TeamOverviewMember> overview;
        QList<TeamMember> members;
        bool loaded;
        std::optional<QString> error;
        TeamOverviewFilter filter;
        std::optional<qint64> count;
        C content;
    };
    // The count is absent while nobody can tell: before the first load, or after a failure with no
    // Chief of Staff listed. It is 0 once a load has found none and 1 when there is one, even if a
    // failed reload or the filter keeps the row away. With two in the overview the count stays 1
    // and the first is shown.
    const QList<Case> cases{
        {"before the first load",
         {},
         {},
         false,
         std::nullopt,
         TeamOverviewFilter::All,
         std::nullopt,
         C::Loading},
        {"none anywhere", {}, {}, true, std::nullopt, TeamOverviewFilter::All, 0, C::Add},
        {"other letter case", {other}, {}, true, std::nullopt, TeamOverviewFilter::All, 0, C::Add},
        {"listed, not in overview", {}, {listed}, true, std::nullopt, TeamOverviewFilter::All, 1, C::Loading},
        {"first load failed", {}, {}, false, "failed", TeamOverviewFilter::All, std::nullopt, C::Unavailable},
        {"reload failed", {}, {}, true, "failed", TeamOverviewFilter::All, std::nullopt, C::Unavailable},
        {"reload failed, listed", {}, {listed}, true, "failed", TeamOverviewFilter::All, 1, C::Unavailable},
        {"filtered out", {idle}, {}, true, std::nullopt, TeamOverviewFilter::Running, 1, C::NoMatch},
        {"shown", {chief(), chief("second")}, {}, true, std::nullopt, TeamOverviewFilter::Running, 1, C::Row},
    };
    for (const Case &c : cases) {
        OrganizationTeamSource source;
        source.overview = c.overview;
        source.members = c.members;
        source.overviewLoaded = c.loaded;
        source.overviewError = c.error;
        source.filter = c.filter;
        const ChiefSectionState state = organizationteam::chiefSection(source);
        EXPECT_EQ(state.count, c.count) << c.name;
        EXPECT_EQ(state.content, c.content) << c.name;
        // The record is read for the Row case alone, as the other contents have no row to show.
        if (c.content == C::Row) {
            EXPECT_EQ(state.chief->id, "chief") << c.name;
        }
    }
}

TEST(OrganizationSidebarBadge, CountsMembersNotConversations) {
    const QList<TeamOverviewMember> overview{
        member("a", "p1", "ready", 0, 2), member("b", "p1", "ready", 3, 1), member("c", "p2"),
        member("d", "p3", "ready", -1, -1), member("e", std::nullopt, "ready", 4, 4)};
    // In p1 one member has 2 inputs and the other 3 unread and 1 input. The badge says 2, the
    // number of members, not the sum of 6. The negative counts in p3 add nothing, and the member
    // without a project counts for none.
    EXPECT_EQ(organizationteam::projectAttention(overview, "p1"), 2);
    EXPECT_EQ(organizationteam::projectAttention(overview, "p2"), 0);
    EXPECT_EQ(organizationteam::projectAttention(overview, "p3"), 0);
    EXPECT_EQ(organizationteam::projectAttention(overview, "nowhere"), 0);
}

TEST(TeamStatusCounts, CountsEveryMemberByTheFilterRule) {
    TeamOverviewMember revoked = member("r", "p", "working");
    revoked.revoked = true;
    const QList<TeamOverviewMember> overview{member("a", "p", "working", 1, 1), chief(), revoked,
                                             member("b", std::nullopt, "ready", 0, 2)};
    // Running counts the first member and the Chief of Staff but not the revoked one. Input counts
    // two members although their requests add up to 3. Projects play no part here, so members
    // without one are included.
    EXPECT_EQ(TeamStatusIndicator::count(overview, TeamOverviewFilter::Running), 2);
    EXPECT_EQ(TeamStatusIndicator::count(overview, TeamOverviewFilter::Unread), 1);
    EXPECT_EQ(TeamStatusIndicator::count(overview, TeamOverviewFilter::Input), 2);
    EXPECT_EQ(TeamStatusIndicator::count({}, TeamOverviewFilter::Input), 0);
    EXPECT_EQ(TeamStatusIndicator::helpText(TeamOverviewFilter::Running, 3),
              "3 agents \u00b7 Running \u00b7 all projects");
    EXPECT_EQ(TeamStatusIndicator::accessibleText(TeamOverviewFilter::Input, 3),
              "3 agents, Needs input. Open Organization.");
    // The toolbar reads one agent as one.
    EXPECT_EQ(TeamStatusIndicator::helpText(TeamOverviewFilter::Input, 1),
              "1 agent \u00b7 Needs input \u00b7 all projects");
    EXPECT_EQ(TeamStatusIndicator::accessibleText(TeamOverviewFilter::Unread, 1),
              "1 agent, Unread. Open Organization.");
    EXPECT_EQ(TeamStatusIndicator::accessibleText(TeamOverviewFilter::Running, 0),
              "0 agents, Running. Open Organization.");
    // Of the filters shown in the toolbar, only Input is highlighted, and only when its count is
    // above zero.
    for (TeamOverviewFilter filter : TeamStatusIndicator::shownFilters()) {
        EXPECT_FALSE(TeamStatusIndicator::highlighted(filter, 0));
        EXPECT_EQ(TeamStatusIndicator::highlighted(filter, 1), filter == TeamOverviewFilter::Input);
    }
}

TEST(ChiefAccess, VoiceNoteTitle) {
    TeamState state;
    state.conversationId = "c2";
    TeamConversation first;
    first.id = "c1";
    first.title = "Plans";
    state.conversations = {first};
    // The open conversation is c2 but the list holds c1 alone, so a general title is used, not the
    // title of some other conversation.
    EXPECT_EQ(ChiefAccessView::conversationTitle(state), "Conversation");
    first.id = "c2";
    // The list holds a copy, so changing `first` is not enough and the list is set again.
    state.conversations = {first};
    EXPECT_EQ(ChiefAccessView::conversationTitle(state), "Plans");
}

TEST(TeamDeliveryRecords, DecodeWholeOrNothing) {
    const QByteArray one =
        R"({"requestId":"r","sourceMemberId":"s","targetMemberId":"t","targetConversationId":"c","text":"x",)"
        R"("status":"failed","detail":"","sessionUrl":"kelm://team/t/c"})";
    // No deliveries key, or a root that is not an object, reads as an empty list and not as an
    // error.
    EXPECT_EQ(decodeRecord<TeamDeliveries>(QByteArray("{}")).deliveries.size(), 0);
    EXPECT_EQ(decodeRecord<TeamDeliveries>(QByteArray("[1]")).deliveries.size(), 0);
    EXPECT_EQ(decodeRecord<TeamDeliveries>("{\"deliveries\":[" + one + "]}").deliveries.size(), 1);
    // An empty detail is accepted, as in the record above, but one without the key is not. The
    // good record before it is not returned either: the whole decoding throws, so a shortened list
    // cannot pass for a full one.
    QByteArray incomplete = one;
    incomplete.replace(R"("detail":"",)", "");
    EXPECT_THROW(decodeRecord<TeamDeliveries>("{\"deliveries\":[" + one + "," + incomplete + "]}"),
                 DecodeError);

    struct Case {
        QString status;
        QString title;
        bool retryable;
    };
    // The title capitalizes the words of any status, known or not, while retrying depends on the
    // exact lower-case value. So "FAILED" is titled Failed like "failed", but cannot be retried.
    for (const Case &c : QList<Case>{{"failed", "Failed", true},
                                     {"stopped", "Stopped", true},
                                     {"uncertain", "Uncertain", true},
                                     {"delivered", "Delivered", false},
                                     {"FAILED", "Failed", false},
                                     {"partly done", "Partly Done", false}}) {
        TeamDelivery delivery;
        delivery.status = c.status;
        EXPECT_EQ(delivery.statusTitle(), c.title);
        EXPECT_EQ(delivery.retryable(), c.retryable) << c.status.toStdString();
    }
}
