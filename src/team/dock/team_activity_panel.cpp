#include "team/dock/team_activity_panel.h"

#include "model/text_parts.h"
#include "platform/icons.h"
#include "team/conversation/team_approval_view.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/dock_work_feedback.h"
#include "team/dock/session_attention_view.h"
#include "ui/focus/scroll_focus.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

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
    // The cards are part of the one scroll area: a card of its own scroll area would open scrolled and
    // show a second bar beside the panel's.
    m_cardBox = new QWidget(body);
    m_cardColumn = new QVBoxLayout(m_cardBox);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    m_content->addWidget(m_cardBox);
    m_reasons = ui::styledLabel(QString(), ui::TextStyle::Callout, body, true);
    m_content->addWidget(m_reasons);
    m_error = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, body);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(red);
    m_content->addWidget(m_error);
    m_content->addStretch(1);
    // Watched before the anchor below watches them, so the replies test their markers once the owner's
    // place is back.
    body->installEventFilter(this);
    m_scroll->setWidget(body);
    m_scroll->viewport()->installEventFilter(this);
    // Replies, reminders and questions load and arrive above what the owner reads, points at or types in.
    ui::keepWidgetsStill(*m_scroll, Qt::Vertical, {.item = [body](QWidget *control) -> QWidget * {
        // A control shows with the rest of its card or row below it ("Send answer").
        for (QWidget *up = control; up && up != body; up = up->parentWidget()) {
            if (qobject_cast<TeamApprovalView *>(up) || qobject_cast<DockWorkFeedback *>(up))
                return up;
        }
        return nullptr;
    }});
    column->addWidget(m_scroll, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMaximumHeight(panelHeight);

    connect(m_open, &QPushButton::clicked, this, &TeamActivityPanel::openClicked);
    connect(m_hide, &QPushButton::clicked, this, &TeamActivityPanel::hideClicked);
    connect(m_close, &QToolButton::clicked, this, &TeamActivityPanel::closeClicked);
    // The replies test their markers against the scroll area: again on every scroll, resize and layout.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_unread)
            m_unread->retest();
    });
}

QSize TeamActivityPanel::sizeHint() const {
    // Whatever the content: its height follows the room alone.
    return {QWidget::sizeHint().width(), panelHeight};
}

SessionAttentionView *TeamActivityPanel::attention() const {
    return m_attention;
}

DockUnreadReplies *TeamActivityPanel::unread() const {
    return m_unread;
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
    if (watched != m_scroll->widget() && watched != m_scroll->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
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
    m_name->setText(joinedParts({content.memberName, content.place}));
    m_title->setText(content.conversation.title);
    m_title->setToolTip(content.conversation.title);
    m_progress->setVisible(content.opening);
    m_open->setText(content.opening ? QStringLiteral("Opening…") : QStringLiteral("Open session"));
    const QList<TeamAttentionItem> reminders = dockUnacknowledged(content.conversation);
    m_hide->setVisible(!reminders.isEmpty());
    m_hide->setText(QStringLiteral("Hide reminders (%1)").arg(reminders.size()));
    // The header's buttons wait for the conversation to open, and Hide for the reminders hidden, with the
    // keyboard where it is.
    const QString opening = QStringLiteral("Opening the conversation\u2026");
    ui::setBusy(*m_open, content.opening, opening);
    ui::setBusy(*m_close, content.opening, opening);
    ui::setBusy(*m_hide, content.opening || content.hiding,
                content.opening ? opening : QStringLiteral("Hiding the reminders\u2026"));

    // Question cards, kept by question id so a typed answer survives. A question the core also lists as a
    // reminder keeps its card: the attention list shows no reminder of a question, and hiding reminders
    // must never take away what is still asked.
    const QList<TeamApproval> &visible = content.questions;
    const TeamConversationKey key{content.session.memberID, content.session.conversationID};
    // Another conversation, or the panel opened again, starts at its top.
    const bool fresh = another || m_fresh;
    m_fresh = false;
    if (fresh)
        ui::startWidgetsAfresh(*m_scroll);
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
            card = new TeamApprovalView(m_team, question, key, m_cardBox);
        m_cardColumn->removeWidget(card);
        m_cardColumn->addWidget(card);
        kept.insert(question.id, card);
    }
    qDeleteAll(m_cards);
    m_cards = kept;
    m_cardBox->setVisible(!visible.isEmpty());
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
    if (fresh)
        ui::startWidgetsAfresh(*m_scroll);
}

void TeamActivityPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_fresh = true;
}

} // namespace kelm
