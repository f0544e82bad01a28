#include "team/dock/dock_work_feedback.h"

#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/dock/team_dock_rules.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject feedbackSendParams(const TeamConversationKey &key, const QString &text) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), key.memberID);
    params.insert(QStringLiteral("conversationId"), key.conversationID);
    params.insert(QStringLiteral("text"), text);
    return params;
}

QJsonObject feedbackWithdrawParams(const TeamConversationKey &key, const QString &runID, qint64 revision) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), key.memberID);
    params.insert(QStringLiteral("conversationId"), key.conversationID);
    params.insert(QStringLiteral("runId"), runID);
    params.insert(QStringLiteral("expectedRevision"), revision);
    return params;
}

void requireJson(const QByteArray &reply) {
    QJsonParseError parse;
    QJsonDocument::fromJson(reply, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw CoreError(parse.errorString());
}

TeamConversationTarget feedbackRecordingTarget(const TeamModel &team, const TeamConversationKey &key,
                                               const WorkFeedbackRequest &request) {
    TeamConversationTarget target;
    target.key = key;
    target.memberName = QStringLiteral("Teammate");
    for (const TeamMember &member : team.members()) {
        if (member.id == key.memberID) {
            target.memberName = member.name;
            break;
        }
    }
    target.projectName = QStringLiteral("Work feedback");
    target.conversationTitle = request.title;
    target.question = dockFeedbackKey(key, request);
    return target;
}

} // namespace

DockWorkFeedback::DockWorkFeedback(TeamModel &team, QString memberID, QString conversationID,
                                   WorkFeedbackRequest request, std::optional<TeamAttentionItem> attention,
                                   QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_key{std::move(memberID), std::move(conversationID)}
    , m_request(std::move(request))
    , m_attention(std::move(attention)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = ui::styledLabel(m_request.title, ui::TextStyle::Callout, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_question = ui::styledLabel(m_request.question, ui::TextStyle::Callout, this, false, true);
    m_sentLabel =
        ui::styledLabel(QStringLiteral("Answer sent to the session."), ui::TextStyle::Caption, this, true);
    column->addWidget(m_title);
    column->addWidget(m_question);
    column->addWidget(m_sentLabel);

    m_answerRow = new QWidget(this);
    auto *answer = new QVBoxLayout(m_answerRow);
    answer->setContentsMargins(0, 0, 0, 0);
    auto *line = new QHBoxLayout;
    m_send = new QPushButton(QStringLiteral("Send answer"), m_answerRow);
    m_send->setAutoDefault(false);
    line->addStretch(0);
    line->addWidget(m_send);
    answer->addLayout(line);
    m_withdraw = new QPushButton(QStringLiteral("No longer needed"), m_answerRow);
    m_withdraw->setAutoDefault(false);
    m_withdraw->setToolTip(
        QStringLiteral("Retire only this request. The task stays unfinished and no action is approved."));
    answer->addWidget(m_withdraw, 0, Qt::AlignLeft);
    column->addWidget(m_answerRow);
    m_errorLabel = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, this);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(red);
    column->addWidget(m_errorLabel);

    connect(m_send, &QPushButton::clicked, this, &DockWorkFeedback::send);
    connect(m_withdraw, &QPushButton::clicked, this, &DockWorkFeedback::withdraw);
    connect(&team, &TeamModel::questionDraftsChanged, this, &DockWorkFeedback::render);
    // The dictation target names the member: a rename reaches the field in place, so what is typed there,
    // its focus and cursor outlive every member refresh.
    connect(&team, &TeamModel::membersChanged, this, [this] {
        if (m_field)
            m_field->setTarget(feedbackRecordingTarget(m_team, m_key, m_request));
    });
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &DockWorkFeedback::render);
    connect(&team.dictation(), &TeamDictation::targetChanged, this, &DockWorkFeedback::render);
    render();
}

void DockWorkFeedback::setRequest(const WorkFeedbackRequest &request,
                                  const std::optional<TeamAttentionItem> &attention) {
    const bool reworded = request.question != m_request.question;
    m_request = request;
    m_attention = attention;
    if (reworded) {
        m_sent = false;
        m_sendingQuestion.reset();
        m_error = QStringLiteral("The question changed. Review it before answering.");
        // The answer key holds the wording: the field starts over under the new one.
        delete m_field;
        m_field = nullptr;
    } else if (m_field) {
        m_field->setTarget(feedbackRecordingTarget(m_team, m_key, m_request));
    }
    render();
}

TeamQuestionDraftKey DockWorkFeedback::answerKey() const {
    return dockFeedbackKey(m_key, m_request);
}

QString DockWorkFeedback::answer() const {
    return m_team.questionDrafts().value(answerKey());
}

bool DockWorkFeedback::canSend() const {
    if (m_sending || answer().trimmed().isEmpty())
        return false;
    const TeamDictation &dictation = m_team.dictation();
    if (dictation.phase() != TeamDictation::Phase::Idle && dictation.target() &&
        dictation.target()->question && *dictation.target()->question == answerKey())
        return false;
    return true;
}

void DockWorkFeedback::send() {
    if (!canSend())
        return;
    m_sending = true;
    m_waitingFor = QStringLiteral("Sending the answer\u2026");
    m_error.reset();
    m_sendingQuestion = m_request.question;
    render();
    detach(sendAnswer(answer(), m_request.question), "sending work feedback");
}

void DockWorkFeedback::withdraw() {
    if (m_sending || !m_attention || !m_attention->revision)
        return;
    m_sending = true;
    m_waitingFor = QStringLiteral("Withdrawing the request\u2026");
    m_error.reset();
    render();
    detach(sendWithdrawal(*m_attention->revision), "withdrawing work feedback");
}

QCoro::Task<void> DockWorkFeedback::sendAnswer(QString text, QString question) {
    const QPointer<DockWorkFeedback> self(this);
    std::optional<QString> failure;
    std::optional<CoreNoAnswer> unanswered;
    try {
        const QJsonObject params = feedbackSendParams(m_key, dockFeedbackMessage(m_request, text));
        const QByteArray reply = co_await m_team.client().call(QStringLiteral("team.send"), params);
        requireJson(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    if (!self)
        co_return;
    if (failure) {
        if (m_sendingQuestion == question)
            m_error = failure;
        m_sending = false;
        render();
        if (!unanswered)
            co_return;
        // Sent after all: the answer reads as sent, unless it was sent again meanwhile, whose own reply
        // tells.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            const QByteArray reply = co_await std::move(late);
            requireJson(reply);
        } catch (const std::exception &) {
            co_return;
        }
        if (!self || m_sending)
            co_return;
        m_sending = true;
        if (m_sendingQuestion == question)
            m_error.reset();
    }
    if (m_sendingQuestion == question)
        m_sent = true;
    render();
    co_await m_team.refresh();
    if (!self)
        co_return;
    m_sending = false;
    render();
}

QCoro::Task<void> DockWorkFeedback::sendWithdrawal(qint64 revision) {
    const QPointer<DockWorkFeedback> self(this);
    std::optional<QString> failure;
    try {
        const QJsonObject params = feedbackWithdrawParams(m_key, m_request.runId, revision);
        const QByteArray reply = co_await m_team.client().call(QStringLiteral("team.work.withdraw"), params);
        requireJson(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (!failure) {
        co_await m_team.refresh();
        if (!self)
            co_return;
    }
    m_error = failure;
    m_sending = false;
    render();
}

void DockWorkFeedback::render() {
    m_title->setText(m_request.title);
    m_question->setText(m_request.question);
    m_sentLabel->setVisible(m_sent);
    m_answerRow->setVisible(!m_sent);
    if (!m_field) {
        m_field = new TeamQuestionAnswerField(m_team, feedbackRecordingTarget(m_team, m_key, m_request),
                                              m_answerRow);
        m_field->edited = [this](const QString &text) { m_team.editQuestionDraft(answerKey(), text); };
        m_field->submit = [this] { send(); };
        static_cast<QHBoxLayout *>(m_answerRow->layout()->itemAt(0)->layout())->insertWidget(0, m_field, 1);
    }
    if (m_field->text() != answer())
        m_field->setText(answer());
    // The answer waits for its request with the keyboard where it is.
    ui::setBusy(*m_answerRow, m_sending, m_waitingFor);
    m_send->setEnabled(m_sending || canSend());
    m_withdraw->setVisible(m_request.kind == QStringLiteral("feedback") && m_attention &&
                           m_attention->revision);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

} // namespace kelm
