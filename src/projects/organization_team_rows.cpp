/*
 * Builds the dashboard's whole row list from one source value, keeping nothing between calls.
 * rows() puts the Chief of Staff section first, as chiefSection decides it, then walks the project
 * buckets and gives each listed project a header followed by its matching members or one text.
 * Keys are made of fixed prefixes and ids, so a thing keeps its key from one list to the next,
 * while the comparisons at the top tell whether its content changed. The remaining functions
 * answer smaller questions on the same records, such as the title, the sidebar count and the
 * spoken text.
 */
#include "projects/organization_team_rows.h"

#include "model/conversation_link.h"
#include "model/project_bucket.h"
#include "model/text_parts.h"
#include "ui/widgets/project_group_surface.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace kelm {

namespace {

// The four-iterator form of std::equal also compares the lengths, so a list that only grew or
// shrank counts as different. The order of the items matters too.
bool sameAttentionOfDashboardRows(const QList<TeamAttentionItem> &a, const QList<TeamAttentionItem> &b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const TeamAttentionItem &x, const TeamAttentionItem &y) {
            return x.id == y.id && x.version == y.version && x.kind == y.kind && x.title == y.title &&
                   x.detail == y.detail && x.acknowledged == y.acknowledged && x.runId == y.runId &&
                   x.revision == y.revision;
        });
}

bool sameFeedbackOfDashboardRows(const QList<WorkFeedbackRequest> &a, const QList<WorkFeedbackRequest> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const WorkFeedbackRequest &x, const WorkFeedbackRequest &y) {
                          return x.runId == y.runId && x.entryId == y.entryId && x.projectId == y.projectId &&
                                 x.collectionId == y.collectionId && x.title == y.title &&
                                 x.question == y.question && x.kind == y.kind;
                      });
}

// Two absent values are equal and an absent one differs from a present one, even from an empty
// list. The values are read only when both are there.
template <class T, class Same>
bool sameOptionalOfDashboardRows(const std::optional<T> &a, const std::optional<T> &b, Same same) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// Compared field by field, down to the feedback and attention items. A field missing from this
// chain could change without the model noticing, and the row would keep its old value.
bool sameConversationOfDashboardRows(const TeamOverviewConversation &a, const TeamOverviewConversation &b) {
    return a.id == b.id && a.title == b.title && a.updatedAt == b.updatedAt && a.status == b.status &&
           a.inputKey == b.inputKey && a.replyKey == b.replyKey && a.unreadCount == b.unreadCount &&
           a.needsInput == b.needsInput && a.inputReasons == b.inputReasons &&
           sameOptionalOfDashboardRows(a.workFeedback, b.workFeedback, sameFeedbackOfDashboardRows) &&
           sameOptionalOfDashboardRows(a.attentionItems, b.attentionItems, sameAttentionOfDashboardRows);
}

// Conversations are compared in order, so the same ones in another order make the member differ
// and its row is updated.
bool sameMemberOfDashboardRows(const TeamOverviewMember &a, const TeamOverviewMember &b) {
    return a.id == b.id && a.projectId == b.projectId && a.name == b.name && a.status == b.status &&
           a.role == b.role && a.emoji == b.emoji && a.conversationId == b.conversationId &&
           a.revoked == b.revoked && a.unreadCount == b.unreadCount &&
           a.needsInputCount == b.needsInputCount &&
           std::equal(a.conversations.begin(), a.conversations.end(), b.conversations.begin(),
                      b.conversations.end(), sameConversationOfDashboardRows);
}

// A member without a role is not the chief, and the match is exact, including case.
bool isChiefOfDashboardRows(const std::optional<QString> &role) {
    return role && *role == QLatin1String(organizationteam::chiefRole);
}

OrganizationTeamRow sectionHeaderOfDashboardRows(QString key, QString title, std::optional<qint64> count) {
    OrganizationTeamRow row;
    row.kind = OrganizationTeamRow::Kind::SectionHeader;
    row.key = std::move(key);
    row.title = std::move(title);
    row.count = count;
    return row;
}

OrganizationTeamRow textOfDashboardRows(QString key, QString title) {
    OrganizationTeamRow row;
    row.kind = OrganizationTeamRow::Kind::Text;
    row.key = std::move(key);
    row.title = std::move(title);
    return row;
}

// The caller gives the key because one member can have two rows, in the chief section and under a
// project. The row takes its own copy of the member, so it does not depend on the source list
// afterwards.
OrganizationTeamRow memberRowOfDashboardRows(QString key, const TeamOverviewMember &member,
                                             bool unavailable) {
    OrganizationTeamRow row;
    row.kind = OrganizationTeamRow::Kind::Member;
    row.key = std::move(key);
    row.title = member.name;
    row.member = member;
    row.statusUnavailable = unavailable;
    return row;
}

} // namespace

// The model's setRows uses this to find the rows to replace and signal. A new field of the row
// that is shown or acted on has to be compared here as well, or its changes stay out of the list.
bool OrganizationTeamRow::operator==(const OrganizationTeamRow &other) const {
    return kind == other.kind && key == other.key && title == other.title && count == other.count &&
           scope == other.scope && projectID == other.projectID && bucketID == other.bucketID &&
           countText == other.countText && collapsed == other.collapsed &&
           statusUnavailable == other.statusUnavailable &&
           sameOptionalOfDashboardRows(member, other.member, sameMemberOfDashboardRows);
}

namespace organizationteam {

// Only the second part is looked at, not the prefix: "orgTeam:p1" gives "p1", while "orgTeam:all"
// and "orgTeam" give none. Empty parts are skipped, so "orgTeam::p1" also gives "p1".
std::optional<QString> projectIDOf(const QString &navigation) {
    const QStringList parts = navigation.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts.at(1) != QLatin1String("all"))
        return parts.at(1);
    return std::nullopt;
}

QString title(const QList<Project> &projects, const std::optional<QString> &projectID) {
    QString name = QStringLiteral("All projects");
    if (projectID) {
        for (const Project &project : projects) {
            if (project.id == *projectID) {
                name = project.name;
                break;
            }
        }
    }
    return joinedParts({QStringLiteral("Team"), name});
}

// The pointer leads into the given list and holds only as long as that list lives unchanged; null
// when there is no chief.
const TeamMember *chiefOf(const QList<TeamMember> &members) {
    for (const TeamMember &member : members) {
        if (isChiefOfDashboardRows(member.role))
            return &member;
    }
    return nullptr;
}

// Draws on two sources: the overview has the details a row needs, while the member list can only
// tell that a chief exists. The overview is searched first, and its first chief wins.
ChiefSectionState chiefSection(const OrganizationTeamSource &source) {
    ChiefSectionState state;
    for (const TeamOverviewMember &member : source.overview) {
        if (isChiefOfDashboardRows(member.role)) {
            state.chief = member;
            break;
        }
    }
    const bool hasChief = state.chief || chiefOf(source.members);
    // A chief known from either source counts as 1, even after a failed load. 0 is claimed only
    // after a load without an error; until then the count stays empty, since the answer is not
    // known.
    if (hasChief)
        state.count = 1;
    else if (source.overviewLoaded && !source.overviewError)
        state.count = 0;
    using Content = ChiefSectionState::Content;
    // Without a chief from the overview, an error comes before everything else. A chief found only
    // in the member list shows as loading, not as "Add", which would offer to add a second one.
    if (!state.chief) {
        if (source.overviewError)
            state.content = Content::Unavailable;
        else if (!source.overviewLoaded || hasChief)
            state.content = Content::Loading;
        else
            state.content = Content::Add;
    } else {
        // The filter decides only whether the row is shown; the header's count stays 1 for a chief
        // it hides. A chief in the overview is shown even when there is also an error, with its
        // status marked unavailable by rows().
        state.content =
            teamoverviewfilter::matches(source.filter, *state.chief) ? Content::Row : Content::NoMatch;
    }
    return state;
}

QList<OrganizationTeamRow> rows(const OrganizationTeamSource &source) {
    QList<OrganizationTeamRow> result;
    const bool unavailable = source.overviewError.has_value();

    const ChiefSectionState chief = chiefSection(source);
    OrganizationTeamRow chiefHeader = sectionHeaderOfDashboardRows(
        QStringLiteral("chief:header"), QStringLiteral("Chief of Staff"), chief.count);
    chiefHeader.scope = QStringLiteral("Organization");
    result.append(std::move(chiefHeader));
    switch (chief.content) {
    case ChiefSectionState::Content::Unavailable:
        // The three texts of this section share one key, so going from loading to unavailable
        // changes the row in place instead of removing one and inserting another.
        result.append(textOfDashboardRows(QStringLiteral("chief:text"),
                                          QStringLiteral("Chief of Staff status unavailable.")));
        break;
    case ChiefSectionState::Content::Loading:
        result.append(textOfDashboardRows(QStringLiteral("chief:text"),
                                          QStringLiteral("Loading Chief of Staff\u2026")));
        break;
    case ChiefSectionState::Content::Add: {
        OrganizationTeamRow add;
        add.kind = OrganizationTeamRow::Kind::AddChief;
        add.key = QStringLiteral("chief:add");
        add.title = QStringLiteral("Add Chief of Staff");
        result.append(std::move(add));
        break;
    }
    case ChiefSectionState::Content::NoMatch:
        result.append(textOfDashboardRows(QStringLiteral("chief:text"),
                                          QStringLiteral("No team members match this filter.")));
        break;
    case ChiefSectionState::Content::Row:
        result.append(
            memberRowOfDashboardRows(QStringLiteral("chief:") + chief.chief->id, *chief.chief, unavailable));
        break;
    }

    QList<Project> projects;
    for (const Project &project : source.projects) {
        if (!source.projectID || project.id == *source.projectID)
            projects.append(project);
    }
    // Members by project, in the overview's order, already filtered.
    QHash<QString, QList<const TeamOverviewMember *>> listed;
    // Keeps pointers into source.overview, which stays unchanged during this call; the rows copy
    // the members later. Members without a project are left out, and those of a project not in
    // scope are collected but never reached below.
    for (const TeamOverviewMember &member : source.overview) {
        if (member.projectId && teamoverviewfilter::matches(source.filter, member))
            listed[*member.projectId].append(&member);
    }
    // Groups play no part when a single project is in scope, and groups that are absent count as
    // an empty list.
    const QList<ProjectGroup> groups =
        source.projectID ? QList<ProjectGroup>{} : source.groups.value_or(QList<ProjectGroup>{});
    // Under a filter an empty section may still have members, so the text speaks of the filter and
    // not of the project.
    const QString emptyText = source.filter == TeamOverviewFilter::All
                                  ? QStringLiteral("No team members in this project.")
                                  : QStringLiteral("No team members match this filter.");
    for (const ProjectBucket &bucket : ProjectBucket::make(projects, groups)) {
        if (bucket.projects.isEmpty())
            continue;
        // A bucket without a name gets no header and cannot be collapsed, so its projects are
        // always listed.
        if (!bucket.name.isEmpty()) {
            OrganizationTeamRow header;
            header.kind = OrganizationTeamRow::Kind::GroupHeader;
            header.key = QStringLiteral("group:") + bucket.id;
            header.title = bucket.name;
            header.bucketID = bucket.id;
            header.countText = ProjectGroupSurface::countText(bucket.projects.size());
            // An empty std::function throws when called, so it is tested first; without one, no
            // group is collapsed.
            header.collapsed = source.collapsed && source.collapsed(bucket.id);
            // Read before the header is moved into the result, as the flag is needed afterwards.
            const bool collapsed = header.collapsed;
            result.append(std::move(header));
            if (collapsed)
                continue;
        }
        for (const Project &project : bucket.projects) {
            // The count is that of the matching members: with 5 in the project and 2 passing the
            // filter, the header shows 2. A project without matches keeps its header, with 0 and
            // the empty text below it.
            const QList<const TeamOverviewMember *> members = listed.value(project.id);
            OrganizationTeamRow header = sectionHeaderOfDashboardRows(QStringLiteral("project:") + project.id,
                                                                      project.name, members.size());
            header.projectID = project.id;
            result.append(std::move(header));
            if (members.isEmpty())
                result.append(textOfDashboardRows(QStringLiteral("empty:") + project.id, emptyText));
            for (const TeamOverviewMember *member : members)
                result.append(
                    memberRowOfDashboardRows(QStringLiteral("member:") + member->id, *member, unavailable));
        }
    }
    return result;
}

// Counts members, not messages: one with 3 unread replies and 1 input request adds 1. It works on
// the overview as given, whatever filter the dashboard has.
int projectAttention(const QList<TeamOverviewMember> &overview, const QString &projectID) {
    int count = 0;
    for (const TeamOverviewMember &member : overview) {
        if (member.projectId && *member.projectId == projectID &&
            (member.unreadCount > 0 || member.needsInputCount > 0))
            ++count;
    }
    return count;
}

// For example "Sam, Status unavailable, Needs input, 3 unread". The number of input requests is
// not spoken, and parts with a zero count are left out.
QString accessibilitySummary(const TeamOverviewMember &member, bool statusUnavailable) {
    QStringList parts{member.name,
                      statusUnavailable ? QStringLiteral("Status unavailable") : member.statusLabel()};
    if (member.needsInputCount >= 1)
        parts.append(QStringLiteral("Needs input"));
    if (member.unreadCount >= 1)
        parts.append(QString::number(member.unreadCount) + QStringLiteral(" unread"));
    return parts.join(QStringLiteral(", "));
}

// The kelm:: is needed: without it the name would find this very function, which would then call
// itself without end.
std::optional<QString> conversationLink(const QString &memberID, const QString &conversationID) {
    return kelm::conversationLink(memberID, conversationID);
}

} // namespace organizationteam

} // namespace kelm
