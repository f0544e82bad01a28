// The field for one question's answer: the composer's plain-text editor in a small box ("Return sends
// your answer"), and a microphone that dictates into this question's answer draft.
#pragma once

#include "model/team_conversation_target.h"

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace kelm {

class TeamMessageEditor;
class TeamModel;

class TeamQuestionAnswerField : public QWidget {
    Q_OBJECT
public:
    // Without a target the field offers no dictation.
    TeamQuestionAnswerField(TeamModel &team, std::optional<TeamConversationTarget> target,
                            QWidget *parent = nullptr);

    // The binding: what the field shows, and where the owner's edits go.
    void setText(const QString &text);
    QString text() const;
    std::function<void(const QString &)> edited;
    std::function<void()> submit;

    void setDisabled(bool disabled);
    // Points dictation at a renamed member or conversation without rebuilding the field (and losing
    // what is typed, the focus and the cursor). The question the field answers stays the same.
    void setTarget(const TeamConversationTarget &target);
    // Whether the running recording is this field's.
    bool recording() const;
    // Follows the recorder; the card calls it when the recorder announces a change.
    void refresh();

    TeamMessageEditor *editor() const { return m_editor; }
    QToolButton *dictationButton() const { return m_mic; }

private:
    TeamModel &m_team;
    std::optional<TeamConversationTarget> m_target;
    bool m_disabled = false;
    TeamMessageEditor *m_editor;
    QToolButton *m_mic = nullptr;
};

} // namespace kelm
