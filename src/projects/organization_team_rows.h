// The rows of the organization Team dashboard as plain values: the Chief of Staff section, then a section
// per project bucket and project with its header, its empty text or its members. Free of widgets, so the
// rules are tested as tables and the list model diffs one list against the next by key.
#pragma once

#include "model/project.h"
#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelm {

struct OrganizationTeamRow {
    enum class Kind : quint8 {
        SectionHeader, // a project's or the Chief of Staff's header: title, count, scope
        Text,          // a waiting, failure or empty text
        AddChief,      // "Add Chief of Staff"
        GroupHeader,   // a project group's collapsible header
        Member,        // one member
    };

    Kind kind = Kind::Member;
    QString key; // the row's identity from one list to the next
    QString title;
    std::optional<qint64> count;      // section headers
    QString scope;                    // section headers
    std::optional<QString> projectID; // a project's header: its title opens the project
    QString bucketID;                 // group headers
    QString countText;                // group headers
    bool collapsed = false;           // group headers
    std::optional<TeamOverviewMember> member;
    bool statusUnavailable = false; // members: the last overview load failed

    bool operator==(const OrganizationTeamRow &other) const;
};

// What the Chief of Staff section shows, by its two rules.
struct ChiefSectionState {
    enum class Content { Unavailable, Loading, Add, NoMatch, Row };
    std::optional<qint64> count; // none: the header shows no count
    Content content = Content::Loading;
    std::optional<TeamOverviewMember> chief;
};

struct OrganizationTeamSource {
    QList<Project> projects;
    std::optional<QList<ProjectGroup>> groups;
    std::optional<QString> projectID; // one project's scope; none for all
    TeamOverviewFilter filter = TeamOverviewFilter::All;
    QList<TeamOverviewMember> overview;
    QList<TeamMember> members;
    bool overviewLoaded = false;
    std::optional<QString> overviewError;
    // Whether the owner collapsed the group section of that bucket.
    std::function<bool(const QString &bucketID)> collapsed;
};

namespace organizationteam {

inline constexpr char chiefRole[] = "chief_of_staff";

// The project id of an "orgTeam:" navigation value: its second part unless that is "all".
std::optional<QString> projectIDOf(const QString &navigation);
// "Team · " and the project's name, or "All projects" when none is chosen or it is gone.
QString title(const QList<Project> &projects, const std::optional<QString> &projectID);
ChiefSectionState chiefSection(const OrganizationTeamSource &source);
QList<OrganizationTeamRow> rows(const OrganizationTeamSource &source);
// The sidebar badge of a project: its members with unread replies or input requests.
int projectAttention(const QList<TeamOverviewMember> &overview, const QString &projectID);
// The first member of the list whose role is exactly the Chief of Staff's.
const TeamMember *chiefOf(const QList<TeamMember> &members);
// The text of a member's accessibility summary: name, status, "Needs input", "<n> unread".
QString accessibilitySummary(const TeamOverviewMember &member, bool statusUnavailable);
// "kelm://team/<member>/<conversation>", or none when that forms no link.
std::optional<QString> conversationLink(const QString &memberID, const QString &conversationID);

} // namespace organizationteam

} // namespace kelm
