/*
 * Lets the owner type or dictate the answer to one question. Typing and sending leave through the
 * edited and submit callbacks, while the microphone starts and finishes dictation through the team
 * model. The recorder is shared, so recording() compares its target with this field's question,
 * and refresh() derives the state of editor and button from that each time the recorder or the
 * disabled flag changes.
 */
#include "team/conversation/team_question_answer_field.h"

#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_symbol.h"
#include "team/model/team_model.h"
#include "ui/keys/key_names.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace kelm {

TeamQuestionAnswerField::TeamQuestionAnswerField(TeamModel &team,
                                                 std::optional<TeamConversationTarget> target,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_target(std::move(target))
    , m_editor(new TeamMessageEditor(QStringLiteral("Your answer"), this)) {
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    m_editor->setFixedHeight(52);
    m_editor->setToolTip(QStringLiteral("%1 sends your answer. %2 adds a new line.")
                             .arg(ui::keyName(QKeySequence(Qt::Key_Return)),
                                  ui::keyName(QKeySequence(Qt::SHIFT | Qt::Key_Return))));
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: palette(base); border-radius: 5px; }"));
    line->addWidget(m_editor, 1);
    // Focus given to the field ("Write your own answer…" revealing it) lands in the editor.
    setFocusProxy(m_editor);
    // Drawn by the editor in the palette's placeholder colour, so the empty field never looks filled in.
    m_editor->setPlaceholderText(QStringLiteral("Your answer"));
    // The callback is looked up at each edit, so the owner of the field can set or replace it
    // after construction; while it is empty, edits are not passed on.
    m_editor->edited = [this](const QString &text) {
        if (edited)
            edited(text);
    };
    m_editor->send = [this] {
        if (submit)
            submit();
    };
    // Whether there is a microphone is decided here for good: setTarget() replaces an existing
    // target but never adds one.
    if (m_target) {
        m_mic = new QToolButton(this);
        line->addWidget(m_mic);
        connect(m_mic, &QToolButton::clicked, this, [this] {
            // One button both starts and stops. The target is read at the click, so a change made
            // by setTarget() applies to the next recording. With no active window, a null window
            // handle is passed.
            if (!recording()) {
                m_team.beginDictation(*m_target, QApplication::activeWindow()
                                                     ? QApplication::activeWindow()->windowHandle()
                                                     : nullptr);
                return;
            }
            detach(m_team.finishDictation(false), "finishing a dictated answer");
        });
        connect(&team.dictation(), &TeamDictation::phaseChanged, this, &TeamQuestionAnswerField::refresh);
        connect(&team.dictation(), &TeamDictation::targetChanged, this, &TeamQuestionAnswerField::refresh);
    }
    refresh();
}

void TeamQuestionAnswerField::setText(const QString &text) {
    m_editor->showText(text);
}

QString TeamQuestionAnswerField::text() const {
    return m_editor->toPlainText();
}

void TeamQuestionAnswerField::setTarget(const TeamConversationTarget &target) {
    // A field made without a target has no microphone to aim.
    if (m_target)
        m_target = target;
}

// The flag is kept because refresh() also runs on recorder changes and must not enable a disabled
// field again.
void TeamQuestionAnswerField::setDisabled(bool disabled) {
    m_disabled = disabled;
    refresh();
}

// Only the questions are compared, so a recording stays this field's even if another part of the
// target, such as a renamed member, differs. A target without a question never matches.
bool TeamQuestionAnswerField::recording() const {
    const TeamDictation &dictation = m_team.dictation();
    if (dictation.phase() == TeamDictation::Phase::Idle || !m_target || !m_target->question)
        return false;
    const std::optional<TeamConversationTarget> &running = dictation.target();
    return running && running->question && *running->question == *m_target->question;
}

// While this field records, its text can still be edited but not sent.
void TeamQuestionAnswerField::refresh() {
    const bool mine = recording();
    m_editor->setEditable(!m_disabled);
    m_editor->setCanSend(!m_disabled && !mine);
    if (!m_mic)
        return;
    const TeamDictation::Phase phase = m_team.dictation().phase();
    m_mic->setIcon(mine ? teamSymbol(QStringLiteral("stop.fill"), palette().color(QPalette::ButtonText))
                        : Icons::icon(QStringLiteral("mic")));
    m_mic->setToolTip(mine ? QStringLiteral("Stop and review your answer")
                           : QStringLiteral("Record an answer"));
    m_mic->setAccessibleName(mine ? QStringLiteral("Stop recording answer")
                                  : QStringLiteral("Record an answer"));
    // When idle, the button can start a recording. During this field's own recording it works only
    // in the Listening phase, as the stop button. In other phases, or while another target is
    // being recorded, it is disabled.
    m_mic->setEnabled(!m_disabled && (phase == TeamDictation::Phase::Idle ||
                                      (mine && phase == TeamDictation::Phase::Listening)));
}

} // namespace kelm
