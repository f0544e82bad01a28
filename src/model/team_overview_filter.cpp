/*
 * Defines the member filters: their order, their raw values and labels, and the test a member must
 * pass. Raw text is read back by searching allCases() with rawValue(), so the two directions
 * cannot drift apart. The switches have no default case and end in a fallback for a value outside
 * the enum.
 */
#include "model/team_overview_filter.h"

#include "model/team_overview_member.h"

namespace kelm::teamoverviewfilter {

// The list is built once and shared by reference. A case left out here could no longer be read by
// fromRawValue().
const QList<TeamOverviewFilter> &allCases() {
    static const QList<TeamOverviewFilter> cases{TeamOverviewFilter::All, TeamOverviewFilter::Running,
                                                 TeamOverviewFilter::Unread, TeamOverviewFilter::Input,
                                                 TeamOverviewFilter::Attention};
    return cases;
}

QString rawValue(TeamOverviewFilter filter) {
    switch (filter) {
    case TeamOverviewFilter::All:
        return QStringLiteral("all");
    case TeamOverviewFilter::Running:
        return QStringLiteral("running");
    case TeamOverviewFilter::Unread:
        return QStringLiteral("unread");
    case TeamOverviewFilter::Input:
        return QStringLiteral("input");
    case TeamOverviewFilter::Attention:
        return QStringLiteral("attention");
    }
    return {};
}

std::optional<TeamOverviewFilter> fromRawValue(const QString &raw) {
    for (TeamOverviewFilter filter : allCases()) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QString label(TeamOverviewFilter filter) {
    switch (filter) {
    case TeamOverviewFilter::All:
        return QStringLiteral("All members");
    case TeamOverviewFilter::Running:
        return QStringLiteral("Running");
    case TeamOverviewFilter::Unread:
        return QStringLiteral("Unread");
    case TeamOverviewFilter::Input:
        return QStringLiteral("Needs input");
    case TeamOverviewFilter::Attention:
        return QStringLiteral("Needs attention");
    }
    return {};
}

// Only Running looks at revocation: a revoked member with status "working" fails it, yet still
// passes Unread with one unread reply.
bool matches(TeamOverviewFilter filter, const TeamOverviewMember &member) {
    switch (filter) {
    case TeamOverviewFilter::All:
        return true;
    case TeamOverviewFilter::Running:
        return !member.revoked && member.status == QLatin1String("working");
    case TeamOverviewFilter::Unread:
        return member.unreadCount > 0;
    case TeamOverviewFilter::Input:
        return member.needsInputCount > 0;
    case TeamOverviewFilter::Attention:
        // The union of Unread and Input: no unread replies and one request for input is enough.
        return member.unreadCount > 0 || member.needsInputCount > 0;
    }
    return false;
}

} // namespace kelm::teamoverviewfilter
