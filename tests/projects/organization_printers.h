// How the organization tests print what they compare when a check fails: texts as text, and the rows'
// kinds and states by name, rather than bytes and addresses.
#pragma once

#include "model/team_overview_filter.h"
#include "projects/organization_team_rows.h"

#include <QString>

#include <optional>
#include <ostream>

// GoogleTest finds PrintTo by the namespace of the argument's type. QString is in the global
// namespace, so this one stands outside kelm, while the printers of kelm's own types stand inside
// it.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kelm {

// Prints the raw value, so Input reads as input, not as a number.
inline void PrintTo(TeamOverviewFilter filter, std::ostream *out) {
    *out << teamoverviewfilter::rawValue(filter).toStdString();
}

// The switch has no default, so a compiler can warn when a new kind is not named here. The return
// after it answers for a value outside the enumeration.
inline const char *kindName(OrganizationTeamRow::Kind kind) {
    switch (kind) {
    case OrganizationTeamRow::Kind::SectionHeader:
        return "section header";
    case OrganizationTeamRow::Kind::Text:
        return "text";
    case OrganizationTeamRow::Kind::AddChief:
        return "Add Chief of Staff";
    case OrganizationTeamRow::Kind::GroupHeader:
        return "group header";
    case OrganizationTeamRow::Kind::Member:
        return "member";
    }
    return "unknown kind";
}

inline void PrintTo(OrganizationTeamRow::Kind kind, std::ostream *out) {
    *out << kindName(kind);
}

// Each case returns, so the last line is reached only by a value that is none of the named ones.
inline void PrintTo(ChiefSectionState::Content content, std::ostream *out) {
    switch (content) {
    case ChiefSectionState::Content::Unavailable:
        *out << "unavailable";
        return;
    case ChiefSectionState::Content::Loading:
        *out << "loading";
        return;
    case ChiefSectionState::Content::Add:
        *out << "Add Chief of Staff";
        return;
    case ChiefSectionState::Content::NoMatch:
        *out << "no match";
        return;
    case ChiefSectionState::Content::Row:
        *out << "the Chief of Staff's row";
        return;
    }
    *out << "unknown content";
}

// Kind, key and title are printed for each row, the rest only when set. A collapsed group header
// with the count text "1 project" ends in ", 1 project, collapsed". The count is tested for
// presence, so a count of 0 is still printed.
inline void PrintTo(const OrganizationTeamRow &row, std::ostream *out) {
    *out << kindName(row.kind) << ' ' << row.key.toStdString() << " \"" << row.title.toStdString() << '"';
    if (row.count)
        *out << ", count " << *row.count;
    if (!row.countText.isEmpty())
        *out << ", " << row.countText.toStdString();
    if (row.collapsed)
        *out << ", collapsed";
    if (row.statusUnavailable)
        *out << ", status unavailable";
}

} // namespace kelm
