// The member filter of the organization views: its cases in their order, raw values, labels and the one
// rule that decides whether a member passes, shared by the dashboard, its Chief of Staff section and the
// toolbar's counts.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamOverviewMember;

enum class TeamOverviewFilter { All, Running, Unread, Input, Attention };

namespace teamoverviewfilter {

// Every case in declaration order.
const QList<TeamOverviewFilter> &allCases();
QString rawValue(TeamOverviewFilter filter);
// Exactly one of the five raw values, letter case included; anything else is none.
std::optional<TeamOverviewFilter> fromRawValue(const QString &raw);
QString label(TeamOverviewFilter filter);
// Counts pass only above 0, and the status compares exactly.
bool matches(TeamOverviewFilter filter, const TeamOverviewMember &member);

} // namespace teamoverviewfilter

} // namespace kelm
