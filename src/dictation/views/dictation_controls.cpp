/*
 * Builds the row of controls for a recording and keeps it in step with the recorder. Cancel goes
 * straight to the recorder, while both finish buttons go through the callback given at
 * construction, whose flag tells sending from keeping. The handlers leave phase label and buttons
 * alone: a phase or target change signalled by the recorder runs one sync, which works them out
 * afresh.
 */
#include "dictation/views/dictation_controls.h"

#include "dictation/team_dictation.h"
#include "model/note_review_preference.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelm {

DictationControls::DictationControls(TeamDictation &dictation, std::function<void(bool)> finish,
                                     Defaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_dictation(&dictation)
    , m_onFinish(std::move(finish))
    , m_defaults(defaults) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_phase = new QLabel(this);
    m_phase->setTextFormat(Qt::PlainText);
    row->addWidget(m_phase);
    m_review = new QCheckBox(QStringLiteral("Review note after recording"), this);
    m_review->setChecked(NoteReviewPreference::enabled(m_defaults));
    // Connected after the stored preference has been shown, so that setting the box up does not
    // write the value back.
    connect(m_review, &QCheckBox::toggled, this,
            [this](bool on) { NoteReviewPreference::setEnabled(m_defaults, on); });
    row->addWidget(m_review);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    // The recorder is held weakly and may be gone before this row, in which case the click does
    // nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_dictation)
            m_dictation->cancel();
    });
    row->addWidget(m_cancel);
    m_finishAndSend = new QPushButton(QStringLiteral("Finish and send"), this);
    m_finishAndSend->setAutoDefault(false);
    connect(m_finishAndSend, &QPushButton::clicked, this, [this] {
        if (m_onFinish)
            m_onFinish(true);
    });
    row->addWidget(m_finishAndSend);
    m_finish = new QPushButton(QStringLiteral("Finish"), this);
    m_finish->setAutoDefault(false);
    connect(m_finish, &QPushButton::clicked, this, [this] {
        if (m_onFinish)
            m_onFinish(false);
    });
    row->addWidget(m_finish);
    connect(&dictation, &TeamDictation::phaseChanged, this, &DictationControls::sync);
    connect(&dictation, &TeamDictation::targetChanged, this, &DictationControls::sync);
    // The signals report changes only, so the state the recorder is already in has to be read once
    // here.
    sync();
}

void DictationControls::sync() {
    if (!m_dictation)
        return;
    const TeamDictation::Phase phase = m_dictation->phase();
    switch (phase) {
    case TeamDictation::Phase::Connecting:
        m_phase->setText(QString::fromUtf8("Connecting…"));
        break;
    case TeamDictation::Phase::Listening:
        m_phase->setText(QStringLiteral("Listening"));
        break;
    case TeamDictation::Phase::Finishing:
        m_phase->setText(QString::fromUtf8("Finishing…"));
        break;
    case TeamDictation::Phase::Idle:
        m_phase->setText(QString());
        break;
    }
    // Without a target the recording counts as no note: the review box hides and "Finish and send"
    // shows.
    const bool note = m_dictation->target() && m_dictation->target()->note;
    m_review->setVisible(note);
    // A note is never sent: it goes to its entry.
    m_finishAndSend->setVisible(!note);
    const bool listening = phase == TeamDictation::Phase::Listening;
    m_finish->setEnabled(listening);
    m_finishAndSend->setEnabled(listening);
    // Cancel also works while connecting and finishing, when both finish buttons are disabled, so
    // a recording that hangs there can still be dropped.
    m_cancel->setEnabled(phase != TeamDictation::Phase::Idle);
}

} // namespace kelm
