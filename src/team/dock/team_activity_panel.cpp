#include "team/dock/team_activity_panel.h"

#include "platform/icons.h"
#include "team/composer/team_member_icon.h"
#include "team/conversation/team_approval_view.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/session_attention_view.h"
#include "ui/scroll_focus.h"
#include "ui/ui_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

TeamActivityPanel::TeamActivityPanel(TeamModel &team,
                                     std::function<void(const WorkDetailSelection &)> openWork,
                                     QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_openWork(std::move(openWork)) {
    setAutoFillBackground(true);
    QPalette tinted = palette();
    QColor wash = tinted.color(QPalette::Highlight);
    const QColor base = tinted.color(QPalette::Window);
    // The accent at 4 % over the window colour.
    tinted.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.96f + wash.redF() * 0.04f,
                                                       base.greenF() * 0.96f + wash.greenF() * 0.04f,
                                                       base.blueF() * 0.96f + wash.blueF() * 0.04f));
    setPalette(tinted);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::divider(this));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    m_icon = new TeamMemberIcon(std::nullopt, 17, this);
    header->addWidget(m_icon);
    m_name = ui::styledLabel(QString(), ui::TextStyle::Caption, this);
    QFont semibold = m_name->font();
    semibold.setWeight(QFont::DemiBold);
    m_name->setFont(semibold);
    m_name->setWordWrap(false);
    header->addWidget(m_name);
    m_title = ui::styledLabel(QString(), ui::TextStyle::Caption, this);
    m_title->setWordWrap(false);
    header->addWidget(m_title, 1);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(40);
    m_progress->setTextVisible(false);
    header->addWidget(m_progress);
    m_open = new QPushButton(QStringLiteral("Open session"), this);
    m_open->setAutoDefault(false);
    header->addWidget(m_open);
    m_hide = new QPushButton(this);
    m_hide->setAutoDefault(false);
    m_hide->setToolTip(
        QStringLiteral("Hide these current reminders. New or changed requests will still appear; "
                       "approvals remain visible."));
    header->addWidget(m_hide);
    m_close = new QToolButton(this);
    m_close->setIcon(Icons::icon(QStringLiteral("xmark")));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close activity panel"));
    m_close->setAccessibleName(QStringLiteral("Close activity panel"));
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(ui::divider(this));

    m_scroll = new QScrollArea(this);

    ui::leaveFocusToControls(*m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(12, 12, 12, 12);
    m_content->setSpacing(10);
    m_questionScroll = new QScrollArea(body);
    ui::leaveFocusToControls(*m_questionScroll);
    m_questionScroll->setWidgetResizable(true);
    m_questionScroll->setFrameShape(QFrame::NoFrame);
    m_questionScroll->setMaximumHeight(230);
    auto *cards = new QWidget(m_questionScroll);
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    m_questionScroll->setWidget(cards);
    m_content->addWidget(m_questionScroll);
    m_reasons = ui::styledLabel(QString(), ui::TextStyle::Callout, body, true);
    m_content->addWidget(m_reasons);
    m_error = ui::styledLabel(QString(), ui::TextStyle::Caption, body);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(red);
    m_content->addWidget(m_error);
    m_content->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);

    connect(m_open, &QPushButton::clicked, this, &TeamActivityPanel::openClicked);
    connect(m_hide, &QPushButton::clicked, this, &TeamActivityPanel::hideClicked);
    connect(m_close, &QToolButton::clicked, this, &TeamActivityPanel::closeClicked);
    // The replies test their markers against the scroll area: again on every scroll, resize and layout.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_unread)
            m_unread->retest();
    });
    m_scroll->viewport()->installEventFilter(this);
    body->installEventFilter(this);
}

QList<TeamApprovalView *> TeamActivityPanel::cards() const {
    QList<TeamApprovalView *> out;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (auto *card = qobject_cast<TeamApprovalView *>(m_cardColumn->itemAt(i)->widget()))
            out.append(card);
    }
    return out;
}

QRectF TeamActivityPanel::viewport() const {
    const QWidget *area = m_scroll->viewport();
    if (!area->isVisible() || !window())
        return {};
    return QRectF(area->mapTo(window(), QPoint(0, 0)), QSizeF(area->size()));
}

void TeamActivityPanel::updateViewport() {
    if (m_unread)
        m_unread->setViewport(viewport());
}

bool TeamActivityPanel::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        if (watched == m_scroll->widget() && !m_fitting) {
            m_fitting = true;
            fitHeight();
            m_fitting = false;
        }
        updateViewport();
        if (m_unread)
            m_unread->retest();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TeamActivityPanel::setContent(const TeamActivityPanelContent &content) {
    const bool another = !m_session || m_session->conversationID != content.session.conversationID;
    m_session = content.session;
    m_icon->setEmoji(content.emoji);
    m_name->setText(content.memberName + QStringLiteral(" · ") + content.place);
    m_title->setText(content.conversation.title);
    m_title->setToolTip(content.conversation.title);
    m_progress->setVisible(content.opening);
    m_open->setText(content.opening ? QStringLiteral("Opening…") : QStringLiteral("Open session"));
    m_open->setEnabled(!content.opening);
    const QList<TeamAttentionItem> reminders = dockUnacknowledged(content.conversation);
    m_hide->setVisible(!reminders.isEmpty());
    m_hide->setText(QStringLiteral("Hide reminders (%1)").arg(reminders.size()));
    m_hide->setEnabled(!content.hiding && !content.opening);
    m_close->setEnabled(!content.opening);

    // Question cards, kept by question id so a typed answer survives. A question the core also lists as a
    // reminder keeps its card: the attention list shows no reminder of a question, and hiding reminders
    // must never take away what is still asked.
    const QList<TeamApproval> &visible = content.questions;
    const TeamConversationKey key{content.session.memberID, content.session.conversationID};
    if (another) {
        qDeleteAll(m_cards);
        m_cards.clear();
    }
    QMap<QString, TeamApprovalView *> kept;
    for (const TeamApproval &question : visible) {
        TeamApprovalView *card = m_cards.take(question.id);
        if (card)
            card->setApproval(question);
        else
            card = new TeamApprovalView(m_team, question, key, m_questionScroll->widget());
        m_cardColumn->removeWidget(card);
        m_cardColumn->addWidget(card);
        kept.insert(question.id, card);
    }
    qDeleteAll(m_cards);
    m_cards = kept;
    m_questionScroll->setVisible(!visible.isEmpty());
    const std::optional<QString> reasons =
        visible.isEmpty() ? dockReasonsLine(content.conversation) : std::nullopt;
    m_reasons->setVisible(reasons.has_value());
    m_reasons->setText(reasons.value_or(QString()));

    if (another) {
        delete m_attention;
        delete m_unread;
        QWidget *body = m_scroll->widget();
        m_attention = new SessionAttentionView(
            m_team, TeamWorkspaceTarget{content.session.memberID, content.session.conversationID}, m_openWork,
            body);
        m_content->insertWidget(2, m_attention);
        m_unread = new DockUnreadReplies(m_team, content.session.memberID, content.session.conversationID,
                                         content.conversation.replyKey, body);
        m_content->insertWidget(3, m_unread);
    }
    m_attention->setItems(content.conversation.attentionItems.value_or(QList<TeamAttentionItem>()),
                          content.conversation.workFeedback.value_or(QList<WorkFeedbackRequest>()));
    m_unread->setQuestions(content.questions);
    m_unread->setReplyKey(content.conversation.replyKey);
    updateViewport();

    m_error->setVisible(content.error.has_value());
    m_error->setText(content.error.value_or(QString()));
    fitHeight();
}

void TeamActivityPanel::fitHeight() {
    // As tall as the content, at most 320; the question cards at most 230 of it.
    QWidget *cards = m_questionScroll->widget();
    m_questionScroll->setFixedHeight(std::min(230, cards->sizeHint().height()));
    QWidget *body = m_scroll->widget();
    body->layout()->invalidate();
    const int width = std::max(m_scroll->viewport()->width(), 300);
    const int content = body->layout()->hasHeightForWidth() ? body->layout()->totalHeightForWidth(width)
                                                            : body->sizeHint().height();
    const int chrome = layout()->sizeHint().height() - m_scroll->sizeHint().height();
    setFixedHeight(std::min(320, chrome + content + 2));
}

} // namespace kelm
