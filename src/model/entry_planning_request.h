// A request to plan one entry, shown by the entry planning view while it is set.
#pragma once

#include "model/project.h"

namespace kelm {

struct EntryPlanningRequest {
    Entry entry;
    bool markAsMilestone = false;
};

} // namespace kelm
