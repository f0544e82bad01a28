#include "team/conversation/team_sidebar.h"

#include "state/navigation.h"
#include "team/model/team_model.h"
#include "ui/sidebar_row.h"
#include "ui/ui_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelm {

TeamSidebar::TeamSidebar(TeamModel &team, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    if (team.members().isEmpty())
        return;
    auto *header = new QLabel(QStringLiteral("Team"), this);
    QFont font = ui::font(ui::TextStyle::Caption, header->font());
    font.setWeight(QFont::DemiBold);
    header->setFont(font);
    header->setContentsMargins(12, 2, 8, 4);
    ui::makeSecondary(header);
    layout->addWidget(header);
    for (const TeamMember &member : team.members())
        layout->addWidget(
            new SidebarRow(QStringLiteral("person.2"), member.name, navigation::team(member.id), this));
}

} // namespace kelm
