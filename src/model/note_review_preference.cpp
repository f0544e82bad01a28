/*
 * Reads and writes one Boolean preference through the Defaults passed in, counting it as on when
 * none is found.
 */
#include "model/note_review_preference.h"

#include "platform/defaults.h"

namespace kelm {

bool NoteReviewPreference::enabled(const Defaults &defaults) {
    return defaults.boolean(QString::fromLatin1(key)).value_or(true);
}

void NoteReviewPreference::setEnabled(Defaults &defaults, bool on) {
    defaults.setValue(QString::fromLatin1(key), on);
}

} // namespace kelm
