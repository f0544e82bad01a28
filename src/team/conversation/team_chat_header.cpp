/*
 * Lays out the conversation header once and refills it from a TeamChatContext on each show().
 * Clicks leave as signals, so the header starts no Team work itself. The session menu is one
 * reused object whose contents are requested just before it opens. Compact mode is independent of
 * show(): it changes margins and the name's font, working from the full size recorded in the
 * constructor.
 */
#include "team/conversation/team_chat_header.h"

#include "platform/icons.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The button has an icon and no text, so the help string also serves as its accessible name.
QToolButton *iconButton(const QString &symbol, const QString &help, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// A file-local painted circle. The header holds it as a plain QWidget pointer and casts back to
// reach setBusy().
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(6, 6);
    }
    void setBusy(bool busy) {
        m_busy = busy;
        // Schedules a repaint; the new colour shows once the event loop delivers it.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Colours are looked up while painting, so a theme change is picked up at the next
        // repaint.
        painter.setBrush(m_busy ? ui::attentionColor() : ui::secondaryTextColor(this));
        painter.drawEllipse(rect());
    }

private:
    bool m_busy = false;
};

} // namespace

// The icon, name and folder are empty until the first show(). The stretch after the messages
// button pushes the status and the remaining buttons to the right edge.
TeamChatHeader::TeamChatHeader(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(12);

    m_icon = new TeamMemberIcon(std::nullopt, 35, this);
    row->addWidget(m_icon);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(4);
    m_name = new ui::ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("memberName"));
    QFont nameFont = m_name->font();
    // Scales the platform's own font instead of fixing a size: a 13 point base gives 23 points, a
    // 10 point base about 17.7.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 23.0 / 13.0);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    // The full size is the reference for setCompact(), which must not work from an already reduced
    // font.
    m_nameSize = nameFont.pointSizeF();
    identity->addWidget(m_name);
    m_model = new QLabel(this);
    m_model->setObjectName(QStringLiteral("modelLabel"));
    // Plain text keeps Qt from interpreting markup-like characters in a model label.
    m_model->setTextFormat(Qt::PlainText);
    m_model->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_model->setFont(ui::font(ui::TextStyle::Caption, m_model->font()));
    ui::makeSecondary(m_model);
    identity->addWidget(m_model);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(4);
    m_folderSymbol = new QLabel(this);
    m_folderSymbol->setPixmap(Icons::icon(QStringLiteral("folder")).pixmap(12, 12));
    folderRow->addWidget(m_folderSymbol);
    m_folder = new ui::ElidedLabel(QString(), this);
    m_folder->setObjectName(QStringLiteral("folderLabel"));
    m_folder->setFont(ui::font(ui::TextStyle::Caption, m_folder->font()));
    ui::makeSecondary(m_folder);
    folderRow->addWidget(m_folder, 1);
    identity->addLayout(folderRow);
    row->addLayout(identity);

    QToolButton *deliveries =
        iconButton(QStringLiteral("paperplane"), QStringLiteral("Chief of Staff messages"), this);
    row->addWidget(deliveries);
    row->addStretch(1);

    m_status = new QWidget(this);
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_statusDot = new StatusDot(m_status);
    statusRow->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    m_statusText = new QLabel(m_status);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(ui::font(ui::TextStyle::Caption, m_statusText->font()));
    ui::makeSecondary(m_statusText);
    statusRow->addWidget(m_statusText);
    row->addWidget(m_status);

    m_loops = new QToolButton(this);
    m_loops->setObjectName(QStringLiteral("loops"));
    m_loops->setIcon(Icons::icon(QStringLiteral("calendar.badge.clock")));
    m_loops->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_loops->setAutoRaise(true);
    row->addWidget(m_loops);
    QToolButton *knowledge =
        iconButton(QStringLiteral("books.vertical"), QStringLiteral("Member knowledge"), this);
    row->addWidget(knowledge);
    QToolButton *integrations =
        iconButton(QStringLiteral("link"), QStringLiteral("Member integrations"), this);
    row->addWidget(integrations);
    m_settings = iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Member settings"), this);
    m_settings->setObjectName(QStringLiteral("memberSettings"));
    row->addWidget(m_settings);

    m_session = iconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Session menu"), this);
    m_session->setObjectName(QStringLiteral("sessionMenu"));
    // Removes the tooltip iconButton() has just set; the accessible name it set stays.
    m_session->setToolTip(QString());
    m_session->setFixedWidth(28);
    // The menu opens on press, which is why this button has no clicked connection.
    m_session->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt adds to a button with a menu, which would crowd the fixed 28 pixel
    // width.
    m_session->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the button is made the parent to have the menu deleted
    // with it.
    auto *menu = new QMenu(m_session);
    m_session->setMenu(menu);
    // aboutToShow fires before the menu appears, so a directly connected receiver can fill it in
    // time. The same menu comes back on each opening and nothing here empties it.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { emit sessionMenuRequested(menu); });
    row->addWidget(m_session);

    connect(deliveries, &QToolButton::clicked, this, &TeamChatHeader::deliveriesRequested);
    connect(m_loops, &QToolButton::clicked, this, &TeamChatHeader::loopsRequested);
    connect(knowledge, &QToolButton::clicked, this, &TeamChatHeader::knowledgeRequested);
    connect(integrations, &QToolButton::clicked, this, &TeamChatHeader::integrationsRequested);
    connect(m_settings, &QToolButton::clicked, this, &TeamChatHeader::settingsRequested);
}

// Hides QWidget::show() for calls through this type. Everything displayed is overwritten, apart
// from the status text when no state is loaded.
void TeamChatHeader::show(const TeamChatContext &context, const QList<TeamCodexModel> &catalogue) {
    const TeamMember &member = context.member;
    m_icon->setEmoji(member.emoji);
    m_name->setText(member.name);
    TeamModelSelection selection;
    selection.models = context.state ? context.state->models : catalogue;
    selection.model = member.model;
    m_model->setText(selection.chatLabel(member.reasoningEffort));
    // Shows the last path component and leaves the full path to the tooltips: /work/app reads as
    // app, while a path ending in a slash gives an empty label.
    m_folder->setText(QFileInfo(member.repositoryPath).fileName());
    m_folder->setToolTip(member.repositoryPath);
    m_folderSymbol->setToolTip(member.repositoryPath);

    // Without a state the old dot and text remain in the hidden row, and statusText() reports an
    // empty string.
    m_status->setVisible(context.state.has_value());
    if (context.state) {
        // The cast holds because the constructor is the one place that sets m_statusDot, and it
        // creates a StatusDot.
        static_cast<StatusDot *>(m_statusDot)->setBusy(context.busyStatus());
        m_statusText->setText(context.statusLabel(*context.state));
    }
    // A member without a project has no loops button at all, whatever the count.
    m_loops->setVisible(member.projectId.has_value());
    m_loops->setText(QStringLiteral("Loops (") + QString::number(context.loops) + QLatin1Char(')'));
    m_settings->setEnabled(context.settingsEnabled());
    // The menu waits for the Team model's work, an action chosen from it, with the keyboard where it is.
    ui::setBusy(*m_session, context.teamWait());
}

// An unchanged mode returns early and so avoids a needless new layout.
void TeamChatHeader::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The sides stay at 22 so nothing shifts horizontally; just the top and bottom shrink, from 22
    // and 22 to 8 and 6.
    layout()->setContentsMargins(22, compact ? 8 : 22, 22, compact ? 6 : 22);
    QFont nameFont = m_name->font();
    // Computed from the recorded full size, so repeated switching does not drift: 23 points
    // becomes 17.25 and then 23 again.
    nameFont.setPointSizeF(compact ? m_nameSize * 0.75 : m_nameSize);
    m_name->setFont(nameFont);
}

QString TeamChatHeader::statusText() const {
    return m_status->isVisibleTo(this) ? m_statusText->text() : QString();
}

QString TeamChatHeader::modelLabel() const {
    return m_model->text();
}

QString TeamChatHeader::folderLabel() const {
    return m_folder->text();
}

} // namespace kelm
