// What assistive technologies see of the organization dashboard: a list whose children are its rows (a
// member as a list item read by its summary, a section's or group's title as a heading, a text as static
// text), and whose member rows hold their "Needs input" button and conversations menu as push buttons
// named for the member, that press as a click does. Only the control that has the keyboard is focused.
#pragma once

namespace kelm {

class OrganizationTeamList;

// Registers the accessibility of the dashboard's list once per process; later calls do nothing.
void installOrganizationTeamAccessibility();

// Tells assistive technologies which control of the current row has the keyboard (when the list has it).
void announceOrganizationTeamFocus(OrganizationTeamList *list);

} // namespace kelm
