/*
 * Keeps the note review choice in one object that the model creates on first request and owns; a
 * changed value is stored before the signal goes out, so observers find both already updated.
 */
#include "state/note_review_setting.h"

#include "model/note_review_preference.h"
#include "state/app_model.h"

namespace kelm {

NoteReviewSetting::NoteReviewSetting(Defaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(&defaults)
    , m_enabled(NoteReviewPreference::enabled(defaults)) {}

void NoteReviewSetting::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    NoteReviewPreference::setEnabled(*m_defaults, on);
    emit enabledChanged(on);
}

NoteReviewSetting &AppModel::noteReview() {
    if (!m_noteReview)
        m_noteReview = new NoteReviewSetting(*m_defaults, this);
    return *m_noteReview;
}

} // namespace kelm
