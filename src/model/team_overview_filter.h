// The filter of the organization team dashboard.
#pragma once

#include <QString>

namespace kelm {

enum class TeamOverviewFilter { All, Running, Unread, Input, Attention };

} // namespace kelm
