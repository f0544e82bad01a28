// What a Team conversation or dictation is aimed at.
#pragma once

#include "model/team_note_target.h"

#include <optional>

namespace kelm {

struct TeamConversationTarget {
    // Present when the dictation is for a note on an entry.
    std::optional<TeamNoteTarget> note;
};

} // namespace kelm
