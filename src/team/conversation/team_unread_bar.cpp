#include "team/conversation/team_unread_bar.h"

#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kelm {

TeamUnreadBar::TeamUnreadBar(TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_team(team) {
    setObjectName(QStringLiteral("unreadBar"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(20, 6, 20, 6);
    m_text = new QLabel(this);
    m_text->setFont(ui::font(ui::TextStyle::Caption, m_text->font()));
    ui::makeSecondary(m_text);
    line->addWidget(m_text);
    line->addStretch(1);
    m_markAll = new QPushButton(QStringLiteral("Mark all read"), this);
    m_markAll->setFlat(true);
    m_markAll->setCursor(Qt::PointingHandCursor);
    QPalette palette = m_markAll->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    m_markAll->setPalette(palette);
    line->addWidget(m_markAll);
    connect(m_markAll, &QPushButton::clicked, this, [this] {
        if (m_state)
            detach(m_team.markAllRead(*m_state, m_memberID), "marking all replies read");
    });
    setVisible(false);
}

QString TeamUnreadBar::text(qint64 count) {
    return countText(count, QStringLiteral("unread reply"), QStringLiteral("unread replies")) +
           QStringLiteral(" in this conversation");
}

void TeamUnreadBar::showCount(const QString &memberID, const std::optional<TeamState> &state) {
    m_memberID = memberID;
    m_state = state;
    const qint64 count = state ? state->unreadCount.value_or(0) : 0;
    setVisible(count >= 1);
    m_text->setText(text(count));
}

} // namespace kelm
