// Whether a dictated note opens for review before it is saved: one preference for every project.
#pragma once

namespace kelm {

class Defaults;

struct NoteReviewPreference {
    static constexpr const char *key = "notes.reviewAfterRecording";

    // True unless a Boolean false is stored.
    static bool enabled(const Defaults &defaults);
    static void setEnabled(Defaults &defaults, bool on);
};

} // namespace kelm
