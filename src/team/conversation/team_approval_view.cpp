/*
 * Draws one approval or question as a card and sends the owner's reply. Answers live in the
 * model's drafts or, for secrets and cards without a conversation, in the shared card state, which
 * also holds the sending flag and the last error. Edits and clicks write there, and
 * refreshControls() copies the result back into the widgets; build() makes them anew when the
 * questions differ. Replies and withdrawals go through perform(), which marks the card as sending,
 * waits and settles it by its id, so another widget for the same card sees the same state.
 */
#include "team/conversation/team_approval_view.h"

#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/conversation/team_symbol.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

const QString withdrawalReason = QStringLiteral("Owner marked this question as no longer needed.");

// The parameters of a card call for its own conversation; `extra` wins over the conversation's keys.
QJsonObject cardParams(const TeamConversationKey &target, const QJsonObject &extra) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), target.memberID);
    params.insert(QStringLiteral("conversationId"), target.conversationID);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

// Approving, declining and answering share this one shape, so a declined card carries its answers
// too, and a card without questions sends an empty object for them.
QJsonObject respondParams(const QString &approvalID, bool approve, const QJsonObject &answers) {
    QJsonObject extra;
    extra.insert(QStringLiteral("approvalId"), approvalID);
    extra.insert(QStringLiteral("approve"), approve);
    extra.insert(QStringLiteral("answers"), answers);
    return extra;
}

} // namespace

TeamApprovalView::TeamApprovalView(TeamModel &team, TeamApproval approval,
                                   std::optional<TeamConversationKey> target, QWidget *parent)
    : QFrame(parent)
    , m_team(team)
    , m_approval(std::move(approval))
    , m_target(std::move(target)) {
    setObjectName(QStringLiteral("approvalCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    build();
    // The signals share one type, which lets one loop connect them. What modelBusy() and answer()
    // return is read from the model and not stored here, so a change there has to refresh the
    // controls.
    for (auto signal :
         {&TeamModel::questionDraftsChanged, &TeamModel::actingChanged,
          &TeamModel::stoppingConversationsChanged, &TeamModel::selectionChanged, &TeamModel::membersChanged})
        connect(&team, signal, this, &TeamApprovalView::refreshControls);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &TeamApprovalView::refreshControls);
    connect(&team.dictation(), &TeamDictation::targetChanged, this, &TeamApprovalView::refreshControls);
    // The store serves other cards as well, so changes under other ids are passed over. The id is
    // worked out when the signal comes, so it follows the approval held at that time.
    connect(&team.cardStates(), &TeamCardStates::changed, this, [this](const QString &id) {
        if (id == cardID())
            refreshControls();
    });
}

// Member, conversation and approval together, so equal approval ids in two conversations keep
// separate states. Without a target the approval id alone tells cards apart.
QString TeamApprovalView::cardID() const {
    return m_target ? TeamCardStates::cardID(m_target->memberID, m_target->conversationID, m_approval.id)
                    : TeamCardStates::cardID(QString(), QString(), m_approval.id);
}

// Gives a copy. Changing it has no effect until setState() writes it back, and that write replaces
// the whole state, so a copy must not be held across another write.
TeamCardState TeamApprovalView::state() const {
    return m_team.cardStates().value(cardID());
}

void TeamApprovalView::setState(const TeamCardState &state) {
    m_team.cardStates().set(cardID(), state);
}

void TeamApprovalView::setApproval(const TeamApproval &approval) {
    // Compares what build() turns into widgets. When it is equal the widgets stay, and with them
    // the focus and cursor of someone typing.
    const bool sameQuestions = [&] {
        // Only the presence of a revision is compared, as it helps decide whether the withdraw
        // button exists: going from 3 to 4 refreshes, going from none to 3 rebuilds. withdraw()
        // reads the number when it is clicked.
        if (approval.questions.size() != m_approval.questions.size() || approval.kind != m_approval.kind ||
            approval.title != m_approval.title || approval.detail != m_approval.detail ||
            approval.revision.has_value() != m_approval.revision.has_value())
            return false;
        for (qsizetype i = 0; i < approval.questions.size(); ++i) {
            const TeamQuestion &a = approval.questions[i];
            const TeamQuestion &b = m_approval.questions[i];
            if (a.id != b.id || a.question != b.question || a.secret() != b.secret())
                return false;
            const QList<TeamQuestionOption> optionsA = a.options.value_or(QList<TeamQuestionOption>());
            const QList<TeamQuestionOption> optionsB = b.options.value_or(QList<TeamQuestionOption>());
            if (optionsA.size() != optionsB.size())
                return false;
            for (qsizetype j = 0; j < optionsA.size(); ++j)
                if (optionsA[j].label != optionsB[j].label ||
                    optionsA[j].description != optionsB[j].description)
                    return false;
        }
        return true;
    }();
    m_approval = approval;
    if (sameQuestions)
        refreshControls();
    else
        build();
}

// The pointer leads into m_approval and is good until setApproval() replaces it. With repeated ids
// the first question is found.
const TeamQuestion *TeamApprovalView::question(const QString &questionID) const {
    for (const TeamQuestion &question : m_approval.questions)
        if (question.id == questionID)
            return &question;
    return nullptr;
}

// A model draft needs a conversation for its key, which a card without a target cannot give. A
// false result therefore also promises that m_target may be dereferenced, and answer() and
// setAnswer() depend on that.
bool TeamApprovalView::keptLocally(const TeamQuestion &question) const {
    return !m_target || question.secret();
}

QString TeamApprovalView::answer(const QString &questionID) const {
    const TeamQuestion *found = question(questionID);
    // An id that matches no question reads the card state too. setAnswer() has to choose the side
    // by the same test, or text would be stored in one place and read from the other.
    if (!found || keptLocally(*found))
        return state().localAnswers.value(questionID);
    return m_team.questionDrafts().value(TeamQuestionDraftKey{*m_target, m_approval.id, questionID});
}

void TeamApprovalView::setAnswer(const QString &questionID, const QString &text) {
    const TeamQuestion *found = question(questionID);
    if (!found || keptLocally(*found)) {
        // Secrets never reach the model's drafts.
        TeamCardState next = state();
        next.localAnswers.insert(questionID, text);
        setState(next);
        return;
    }
    m_team.editQuestionDraft(TeamQuestionDraftKey{*m_target, m_approval.id, questionID}, text);
}

QJsonObject TeamApprovalView::answers() const {
    QJsonObject result;
    for (const TeamQuestion &question : m_approval.questions)
        result.insert(question.id, answer(question.id));
    return result;
}

// True during a model action, and while the conversation the model has selected is being stopped;
// with no selection the second case cannot hold.
bool TeamApprovalView::modelBusy() const {
    if (m_team.acting())
        return true;
    const std::optional<QString> member = m_team.memberId();
    const std::optional<QString> conversation = m_team.conversationId();
    return member && conversation && m_team.stoppingConversations().contains({*member, *conversation});
}

// A recording for one question counts for the whole card, as the comparison stops at the approval
// id. A target left over in the idle phase does not count.
bool TeamApprovalView::dictatingHere() const {
    const TeamDictation &dictation = m_team.dictation();
    const std::optional<TeamConversationTarget> &target = dictation.target();
    return dictation.phase() != TeamDictation::Phase::Idle && target && target->question &&
           target->question->approvalID == m_approval.id;
}

bool TeamApprovalView::canSendAnswer() const {
    return !submitting() && !modelBusy() && answersReady();
}

// Leaves out the sending and model checks that canSendAnswer() adds. refreshControls() uses this
// one for the send button, because setBusy() on the whole card already covers those two waits;
// clicks and the Return key go through canSendAnswer().
bool TeamApprovalView::answersReady() const {
    if (answering() || dictatingHere())
        return false;
    // Blanks do not count: the answers "Yes" and two spaces leave a card with two questions
    // unready. A card without questions passes.
    for (const TeamQuestion &question : m_approval.questions)
        if (answer(question.id).trimmed().isEmpty())
            return false;
    return true;
}

// A secret gets no target, so a spoken answer has no draft key to go to; the same holds for a card
// without a conversation.
std::optional<TeamConversationTarget> TeamApprovalView::recordingTarget(const TeamQuestion &question) const {
    if (!m_target || question.secret())
        return std::nullopt;
    TeamConversationTarget target;
    target.key = *m_target;
    target.memberName = QStringLiteral("Teammate");
    for (const TeamMember &member : m_team.members()) {
        if (member.id == m_target->memberID) {
            target.memberName = member.name;
            break;
        }
    }
    target.projectName = QStringLiteral("Answer");
    target.conversationTitle = question.question;
    target.question = TeamQuestionDraftKey{*m_target, m_approval.id, question.id};
    return target;
}

void TeamApprovalView::chooseOption(const QString &questionID, const QString &label) {
    TeamCardState next = state();
    next.customAnswers.remove(questionID);
    // Written before setAnswer(), which may read the state afresh to add the answer. Writing this
    // copy afterwards would put the old answers back.
    setState(next);
    setAnswer(questionID, label);
    // With a single question the choice is the whole reply and goes out at once, after setAnswer()
    // so that answers() holds it. With more questions it waits for the send button.
    if (m_approval.questions.size() == 1 && canSendAnswer())
        respond(true);
    refreshControls();
}

void TeamApprovalView::writeOwnAnswer(const QString &questionID) {
    TeamCardState next = state();
    next.customAnswers.insert(questionID);
    setState(next);
    // An answer equal to an option is cleared, so the field opens empty: with the options "Yes"
    // and "No", a chosen "Yes" is dropped, while a draft such as "Later" stays.
    const TeamQuestion *found = question(questionID);
    if (found) {
        const QString current = answer(questionID);
        for (const TeamQuestionOption &option : found->options.value_or(QList<TeamQuestionOption>())) {
            if (option.label == current) {
                setAnswer(questionID, QString());
                break;
            }
        }
    }
    // Comes before the focus, because it shows the field and puts in the text that the cursor is
    // then moved past. A secret question has no such field and skips the rest.
    refreshControls();
    if (const QuestionControls controls = m_controls.value(questionID); controls.field) {
        controls.field->setFocus();
        // An answer already drafted goes on where it ends.
        controls.field->editor()->moveCursor(QTextCursor::End);
    }
}

void TeamApprovalView::respond(bool approve) {
    detach(perform(QStringLiteral("team.respond"), respondParams(m_approval.id, approve, answers())),
           "answering a card");
}

void TeamApprovalView::withdraw() {
    if (!m_approval.revision)
        return;
    QJsonObject extra;
    extra.insert(QStringLiteral("questionId"), m_approval.id);
    extra.insert(QStringLiteral("expectedRevision"), *m_approval.revision);
    extra.insert(QStringLiteral("reason"), withdrawalReason);
    detach(perform(QStringLiteral("team.questions.withdraw"), extra), "withdrawing a question");
}

QCoro::Task<void> TeamApprovalView::perform(QString method, QJsonObject extra) {
    // The send is the card's, not this widget's: a card built again meanwhile sees it running and
    // cannot start another, and it settles even when this widget has gone. Nothing below touches
    // `this` after the first suspension.
    const QString id = cardID();
    // The flag lives in the shared store, so this also stops a second widget with the same card
    // id. It is tested and set with no wait between, so two calls cannot both pass.
    TeamCardState start = state();
    if (start.submitting)
        co_return;
    const QPointer<TeamModel> team(&m_team);
    start.submitting = true;
    start.error.reset();
    m_team.cardStates().set(id, start);
    std::optional<QString> failure;
    if (m_target) {
        // Copied because refreshing the drafts needs it after the wait, when m_target may be gone.
        const TeamConversationKey target = *m_target;
        QCoro::Task<std::optional<QString>> call = callForFailure(
            m_team.sharedClient(), method, cardParams(target, extra), ReplyReading::ObjectOrArray);
        const std::optional<QString> result = co_await std::move(call);
        failure = result;
        // Drafts and model are refreshed while the card is still marked as sending, so it does not
        // open for input on old data. The model is checked again between the two waits.
        if (!failure && team) {
            QCoro::Task<void> drafts = team->refreshQuestionDrafts(target);
            co_await std::move(drafts);
            if (team) {
                QCoro::Task<void> refresh = team->refresh();
                co_await std::move(refresh);
            }
        }
    } else {
        QCoro::Task<bool> action = m_team.action(method, extra);
        co_await std::move(action);
    }
    if (!team)
        co_return;
    // Read again instead of reusing `start`, which is as old as the call; writing that back would
    // undo answers or choices stored during the wait.
    TeamCardState settled = team->cardStates().value(id);
    settled.submitting = false;
    settled.error = failure;
    team->cardStates().set(id, settled);
}

// With the options "Yes" and "No", an empty answer or "Yes" keeps the field hidden, while a draft
// "Later" shows it even when customAnswers does not name the question, so text the owner wrote
// earlier is not left out of sight.
bool TeamApprovalView::showsField(const TeamQuestion &question) const {
    const QList<TeamQuestionOption> options = question.options.value_or(QList<TeamQuestionOption>());
    if (options.isEmpty() || state().customAnswers.contains(question.id))
        return true;
    const QString current = answer(question.id);
    if (current.isEmpty())
        return false;
    return std::none_of(options.begin(), options.end(),
                        [&](const TeamQuestionOption &option) { return option.label == current; });
}

QList<QPushButton *> TeamApprovalView::optionButtons(const QString &questionID) const {
    return m_controls.value(questionID).options;
}

TeamQuestionAnswerField *TeamApprovalView::answerField(const QString &questionID) const {
    const QuestionControls controls = m_controls.value(questionID);
    // isHidden() looks at the field's own flag, where isVisible() would also be false while the
    // window is not yet shown.
    return controls.field && !controls.field->isHidden() ? controls.field : nullptr;
}

QLineEdit *TeamApprovalView::secretField(const QString &questionID) const {
    return m_controls.value(questionID).secret;
}

void TeamApprovalView::build() {
    // The old controls are children of m_content and go with it at once, so no pointer to them may
    // stay: m_controls is cleared here and the button members are reset below. For the same reason
    // a handler of one of these controls must not lead here directly.
    delete m_content;
    m_controls.clear();
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool isQuestion = m_approval.isQuestion();

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *icon = new QLabel(m_content);
    icon->setPixmap(teamSymbol(isQuestion ? QStringLiteral("bubble.left.and.bubble.right")
                                          : QStringLiteral("hand.raised"),
                               palette().color(QPalette::WindowText))
                        .pixmap(16, 16));
    title->addWidget(icon, 0, Qt::AlignTop);
    QLabel *heading = ui::plainLabel(m_approval.title, m_content);
    heading->setFont(ui::font(ui::TextStyle::Headline, font()));
    title->addWidget(heading, 1);
    column->addLayout(title);

    if (!m_approval.detail.isEmpty()) {
        QLabel *detail = ui::plainLabel(m_approval.detail, m_content);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(ui::font(ui::TextStyle::Callout, font()).pointSizeF());
        detail->setFont(mono);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(detail);
    }

    const bool single = m_approval.questions.size() == 1;
    for (const TeamQuestion &question : m_approval.questions) {
        QuestionControls controls;
        QLabel *text = ui::plainLabel(question.question, m_content);
        QFont medium = font();
        medium.setWeight(QFont::Medium);
        text->setFont(medium);
        column->addWidget(text);
        const QString questionID = question.id;
        const QList<TeamQuestionOption> options = question.options.value_or(QList<TeamQuestionOption>());
        for (const TeamQuestionOption &option : options) {
            QString label = option.label;
            if (option.description && !option.description->isEmpty())
                label += QLatin1Char('\n') + *option.description;
            auto *button = new QPushButton(ui::asWritten(label), m_content);
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"));
            button->setToolTip(single ? QStringLiteral("Send this answer")
                                      : QStringLiteral("Select this answer; send all answers below"));
            // The button text may include the description and has passed through asWritten(), so
            // the bare label is kept here for refreshControls() to compare with the answer.
            button->setProperty("optionLabel", option.label);
            const QString optionLabel = option.label;
            connect(button, &QPushButton::clicked, this,
                    [this, questionID, optionLabel] { chooseOption(questionID, optionLabel); });
            column->addWidget(button, 0, Qt::AlignLeft);
            controls.options.append(button);
        }
        if (!options.isEmpty()) {
            controls.writeOwn = new QPushButton(QString::fromUtf8("Write your own answer…"), m_content);
            controls.writeOwn->setFlat(true);
            controls.writeOwn->setCursor(Qt::PointingHandCursor);
            QPalette palette = controls.writeOwn->palette();
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
            controls.writeOwn->setPalette(palette);
            connect(controls.writeOwn, &QPushButton::clicked, this,
                    [this, questionID] { writeOwnAnswer(questionID); });
            column->addWidget(controls.writeOwn, 0, Qt::AlignLeft);
        }
        if (question.secret()) {
            controls.secret = new QLineEdit(m_content);
            controls.secret->setEchoMode(QLineEdit::Password);
            controls.secret->setPlaceholderText(QStringLiteral("Your answer"));
            controls.secret->setAccessibleName(QStringLiteral("Your answer"));
            // textEdited() fires for typing and not for setText(), so the text that
            // refreshControls() puts in does not come back as an edit.
            connect(controls.secret, &QLineEdit::textEdited, this,
                    [this, questionID](const QString &text) { setAnswer(questionID, text); });
            connect(controls.secret, &QLineEdit::returnPressed, this, [this] {
                if (canSendAnswer())
                    respond(true);
            });
            column->addWidget(controls.secret);
        } else {
            controls.field = new TeamQuestionAnswerField(m_team, recordingTarget(question), m_content);
            controls.field->edited = [this, questionID](const QString &text) { setAnswer(questionID, text); };
            controls.field->submit = [this] {
                if (canSendAnswer())
                    respond(true);
            };
            column->addWidget(controls.field);
        }
        m_controls.insert(questionID, controls);
    }

    auto *buttons = new QHBoxLayout;
    m_withdraw = nullptr;
    m_send = m_allow = m_decline = nullptr;
    if (m_approval.kind == QLatin1String("asyncQuestion") && m_approval.revision) {
        m_withdraw = new QPushButton(QStringLiteral("No longer needed"), m_content);
        m_withdraw->setToolTip(QStringLiteral("Remove this request for input without submitting an answer"));
        connect(m_withdraw, &QPushButton::clicked, this, &TeamApprovalView::withdraw);
        buttons->addWidget(m_withdraw);
    }
    buttons->addStretch(1);
    if (isQuestion) {
        m_send = new QPushButton(m_approval.questions.size() < 2 ? QStringLiteral("Send answer")
                                                                 : QStringLiteral("Send all answers"),
                                 m_content);
        m_send->setDefault(true);
        connect(m_send, &QPushButton::clicked, this, [this] {
            if (canSendAnswer())
                respond(true);
        });
        buttons->addWidget(m_send);
    } else {
        // These two go straight to respond() with no check of the answers; perform() still turns
        // away a second send.
        m_decline = new QPushButton(QStringLiteral("Decline"), m_content);
        m_allow = new QPushButton(QStringLiteral("Allow once"), m_content);
        m_allow->setDefault(true);
        connect(m_decline, &QPushButton::clicked, this, [this] { respond(false); });
        connect(m_allow, &QPushButton::clicked, this, [this] { respond(true); });
        buttons->addWidget(m_decline);
        buttons->addWidget(m_allow);
    }
    column->addLayout(buttons);
    m_errorLabel = ui::announcedPlainLabel(QString(), m_content);
    m_errorLabel->setFont(ui::font(ui::TextStyle::Caption, font()));
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(palette);
    column->addWidget(m_errorLabel);
    // Fills in the answers, the enabled states and the error, so it needs the error label and the
    // whole control map in place.
    refreshControls();
}

void TeamApprovalView::refreshControls() {
    const TeamCardState card = state();
    const bool submitting = card.submitting;
    const bool busy = modelBusy();
    const bool dictating = dictatingHere();
    // The card waits for its answer, or for the model's action, with the keyboard where it is.
    ui::setBusy(*m_content, submitting || busy,
                submitting ? QStringLiteral("Sending the answer\u2026")
                           : QStringLiteral("Waiting for Team\u2026"));
    for (const TeamQuestion &question : std::as_const(m_approval.questions)) {
        const QuestionControls controls = m_controls.value(question.id);
        const QString current = answer(question.id);
        for (QPushButton *button : controls.options) {
            const bool chosen = button->property("optionLabel").toString() == current;
            button->setIcon(
                teamSymbol(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                           palette().color(QPalette::Link)));
            button->setEnabled(!answering() && !dictating);
        }
        if (controls.writeOwn)
            controls.writeOwn->setEnabled(!answering());
        // Set only when different, because setText() moves the cursor to the end: a refresh after
        // a key typed in the middle would otherwise throw it out of place.
        if (controls.secret && controls.secret->text() != current)
            controls.secret->setText(current);
        if (controls.field) {
            controls.field->setVisible(showsField(question));
            controls.field->setText(current);
            controls.field->setDisabled(answering());
        }
    }
    if (m_withdraw)
        m_withdraw->setEnabled(!answering());
    if (m_send)
        m_send->setEnabled(answersReady());
    m_errorLabel->setText(card.error.value_or(QString()));
    m_errorLabel->setVisible(card.error.has_value());
}

// QFrame's own painting is not called, so no frame is drawn. The card's look is this tint at 8
// percent opacity with corners of radius 12, and the child widgets paint over it.
void TeamApprovalView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::attentionColor();
    fill.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace kelm
