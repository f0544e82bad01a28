// One work-feedback request in the activity panel: the task and its question, an answer sent into the
// member's conversation, and for a request with a reminder, "No longer needed".
#pragma once

#include "model/team_conversation_key.h"
#include "model/team_state_parts.h"
#include "ui/text/announced_label.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace kelm {

class TeamModel;
class TeamQuestionAnswerField;

class DockWorkFeedback : public QWidget {
    Q_OBJECT
public:
    DockWorkFeedback(TeamModel &team, QString memberID, QString conversationID, WorkFeedbackRequest request,
                     std::optional<TeamAttentionItem> attention, QWidget *parent = nullptr);

    // The host passes the request again after each refresh; a new wording resets the row.
    void setRequest(const WorkFeedbackRequest &request, const std::optional<TeamAttentionItem> &attention);

    TeamQuestionDraftKey answerKey() const;
    QString answer() const;
    bool canSend() const;
    void send();
    void withdraw();

    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    std::optional<QString> error() const { return m_error; }
    TeamQuestionAnswerField *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *withdrawButton() const { return m_withdraw; }

private:
    QCoro::Task<void> sendAnswer(QString text, QString question);
    QCoro::Task<void> sendWithdrawal(qint64 revision);
    void render();

    TeamModel &m_team;
    TeamConversationKey m_key;
    WorkFeedbackRequest m_request;
    std::optional<TeamAttentionItem> m_attention;
    bool m_sending = false;
    QString m_waitingFor; // what the sending is heard as
    bool m_sent = false;
    std::optional<QString> m_sendingQuestion;
    std::optional<QString> m_error;

    QLabel *m_title;
    QLabel *m_question;
    QLabel *m_sentLabel;
    QWidget *m_answerRow;
    TeamQuestionAnswerField *m_field = nullptr;
    QPushButton *m_send;
    QPushButton *m_withdraw;
    ui::AnnouncedLabel *m_errorLabel;
};

} // namespace kelm
