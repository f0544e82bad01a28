/*
 * Shows one entry's inspector in a fixed-size dialog, which grows by a strip of controls while a
 * voice note for that entry is being taken. Changes in the app model close the dialog once the
 * inspector has nothing to show. Changes in the dictation's phase or target lead to syncRecording,
 * which shows or hides the strip and resizes the dialog. A rejection goes through the inspector's
 * editor first if that is open.
 */
#include "collections/entry_detail_sheet.h"

#include "collections/entry_inspector.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/entry_inspector_state.h"
#include "team/model/team_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/widgets/dictation_controls.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kelm {

EntryDetailSheet::EntryDetailSheet(AppModel &model, QString entryID, QWidget *parent)
    : QDialog(parent)
    , m_entryID(std::move(entryID))
    , m_inspector(new EntryInspector(model, this))
    , m_recording(new DictationControls(
          model.team().dictation(),
          [team = QPointer<TeamModel>(&model.team())](bool sendImmediately) {
              // The callback holds a guarded pointer, so a press after the team model is destroyed
              // does nothing.
              if (team)
                  detach(team->finishDictation(sendImmediately), "finishing a voice note");
          },
          model.defaults(), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Details"));
    // The entry's title and notes are kept as its entry draft, with the revision they started from.
    SheetDrafts::keepsNothing(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_inspector->setFixedSize(kWidth, kHeight);
    layout->addWidget(m_inspector);
    m_recording->setObjectName(QStringLiteral("noteRecording"));
    layout->addWidget(m_recording);
    setFixedSize(kWidth, kHeight);
    m_inspector->setEntryID(m_entryID);
    connect(m_inspector, &EntryInspector::dismissRequested, this, &QDialog::accept);
    // Once the entry is gone or trashed the sheet has nothing to show.
    const auto closeWhenGone = [this] {
        // The base reject is enough here, since no editor is open in this form.
        if (m_inspector->form() == EntryInspector::Form::Nothing && isVisible())
            QDialog::reject();
    };
    connect(&model, &AppModel::snapshotChanged, this, closeWhenGone);
    connect(&model, &AppModel::outlineChangesChanged, this, closeWhenGone);
    m_recorder = &model.team().dictation();
    connect(m_recorder, &TeamDictation::phaseChanged, this, &EntryDetailSheet::syncRecording);
    connect(m_recorder, &TeamDictation::targetChanged, this, &EntryDetailSheet::syncRecording);
    // The signals report only later changes, so a recording already running when the sheet opens
    // is picked up here.
    syncRecording();
}

void EntryDetailSheet::syncRecording() {
    const std::optional<TeamConversationTarget> target = m_recorder ? m_recorder->target() : std::nullopt;
    // The recording must be a note for this very entry; with no recorder, no target or another
    // entry's note the strip stays hidden.
    const bool recording = m_recorder && m_recorder->phase() != TeamDictation::Phase::Idle && target &&
                           target->note && target->note->entryID == m_entryID;
    m_recording->setVisible(recording);
    // The strip is laid under the inspector, which keeps its whole height.
    int strip = 0;
    if (recording) {
        // The layout is brought up to date first, so the height asked for below reflects the
        // controls as they are now.
        if (QLayout *own = m_recording->layout())
            own->activate();
        // A negative height means there is no usable answer, and the size hint takes over. A strip
        // of 44 makes the sheet 560 by 604, and a strip of 0 brings it back to 560.
        strip = m_recording->hasHeightForWidth() ? m_recording->heightForWidth(kWidth) : -1;
        if (strip < 0)
            strip = m_recording->sizeHint().height();
    }
    setFixedSize(kWidth, kHeight + strip);
}

void EntryDetailSheet::reject() {
    // With the editor open, this method does not close the dialog itself: it asks the inspector to
    // close its editor, and the dialog is accepted when the inspector emits dismissRequested.
    // During a save the request is refused and the sheet stays.
    if (m_inspector->form() == EntryInspector::Form::Editor) {
        const EntryInspectorState *state = m_inspector->state();
        if (state && state->saving()) {
            ui::refuseWhileBusy(*m_inspector); // "Close" waits for the save
            return;
        }
        m_inspector->closeEditor();
        return;
    }
    QDialog::reject();
}

} // namespace kelm
