// The card for what an agent waits on: a question card (options, typed or dictated answers, "Send
// answer") or an approval card ("Decline", "Allow once"). Answers live in the Team model's answer
// drafts, except secret ones and those of a card without a conversation, which the model's card states
// keep in memory with the rest of what the owner did on the card, so a card built again shows it.
#pragma once

#include "model/team_conversation_target.h"
#include "model/team_question_records.h"
#include "team/model/team_card_states.h"
#include "ui/text/announced_label.h"

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class TeamModel;
class TeamQuestionAnswerField;

class TeamApprovalView : public QFrame {
    Q_OBJECT
public:
    // Without a target the card answers through the model's open conversation.
    TeamApprovalView(TeamModel &team, TeamApproval approval, std::optional<TeamConversationKey> target,
                     QWidget *parent = nullptr);

    // The same item as the core now sends it; local answers stay.
    void setApproval(const TeamApproval &approval);
    const TeamApproval &approval() const { return m_approval; }

    QString answer(const QString &questionID) const;
    void setAnswer(const QString &questionID, const QString &text);
    QJsonObject answers() const;
    bool canSendAnswer() const;
    // Every question answered, and nothing answering or dictating here: what a wait does not change.
    bool answersReady() const;
    std::optional<TeamConversationTarget> recordingTarget(const TeamQuestion &question) const;

    // An option pressed: on a card of one question that can be sent, the answer goes at once.
    void chooseOption(const QString &questionID, const QString &label);
    // "Write your own answer…".
    void writeOwnAnswer(const QString &questionID);
    void respond(bool approve);
    void withdraw();
    QCoro::Task<void> perform(QString method, QJsonObject extra);

    bool submitting() const { return state().submitting; }
    std::optional<QString> submissionError() const { return state().error; }

    // Controls, for tests and accessibility.
    QList<QPushButton *> optionButtons(const QString &questionID) const;
    TeamQuestionAnswerField *answerField(const QString &questionID) const;
    QLineEdit *secretField(const QString &questionID) const;
    QPushButton *sendButton() const { return m_send; }
    QPushButton *allowButton() const { return m_allow; }
    QPushButton *declineButton() const { return m_decline; }
    QPushButton *withdrawButton() const { return m_withdraw; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct QuestionControls {
        QList<QPushButton *> options;
        QPushButton *writeOwn = nullptr;
        QLineEdit *secret = nullptr;
        TeamQuestionAnswerField *field = nullptr;
    };

    QString cardID() const;
    TeamCardState state() const;
    void setState(const TeamCardState &state);
    const TeamQuestion *question(const QString &questionID) const;
    bool keptLocally(const TeamQuestion &question) const;
    bool modelBusy() const;
    bool answering() const { return m_approval.answering.value_or(false); }
    bool dictatingHere() const;
    bool showsField(const TeamQuestion &question) const;
    void build();
    void refreshControls();

    TeamModel &m_team;
    TeamApproval m_approval;
    std::optional<TeamConversationKey> m_target;

    QHash<QString, QuestionControls> m_controls;
    QWidget *m_content = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_allow = nullptr;
    QPushButton *m_decline = nullptr;
    QPushButton *m_withdraw = nullptr;
    ui::AnnouncedLabel *m_errorLabel = nullptr;
};

} // namespace kelm
