/*
 * Supplies what the sidebar's list needs for team rows: the mark for a member's status, the
 * member's context menu, and the actions for adding a member or choosing one again. The functions
 * keep no state of their own; they read the models passed in and send their results to the model's
 * sheets or to the team model.
 */
#include "team/conversation/team_sidebar.h"

#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/model/team_model.h"
#include "ui/text/as_written.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QtMath>

namespace kelm::TeamSidebar {

Accessory accessory(const QString &status) {
    if (status == QLatin1String("working"))
        return Accessory::Progress;
    if (status == QLatin1String("waiting"))
        return Accessory::Waiting;
    return Accessory::None;
}

void paintAccessory(QPainter *painter, const QRect &rect, Accessory accessory, int phase) {
    if (accessory == Accessory::None)
        return;
    // The mark is a centred square of at most 14 pixels, smaller where the row leaves less room.
    const int side = qMin(14, qMin(rect.width(), rect.height()));
    const QRect box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    if (accessory == Accessory::Waiting) {
        Icons::tinted(QStringLiteral("bubble.left"), ui::attentionColor())
            .paint(painter, box, Qt::AlignCenter);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(box).center();
    QColor colour = painter->pen().color();
    for (int spoke = 0; spoke < 8; ++spoke) {
        const qreal angle = spoke * M_PI / 4;
        const QPointF direction(qSin(angle), -qCos(angle));
        // The spoke at the current phase has age 0 and is opaque; each one behind it is 0.11
        // fainter. At phase 2, spoke 2 has alpha 1.0, spoke 1 has 0.89, and spoke 3 has age (2 - 3
        // + 8) % 8 = 7 and alpha 0.23. Adding 8 keeps the remainder from going negative.
        const int age = (phase - spoke + 8) % 8;
        colour.setAlphaF(float(1.0 - age * 0.11));
        painter->setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(centre + direction * (side * 0.18), centre + direction * (side * 0.45));
    }
    painter->restore();
}

QList<TeamMenuItem> memberMenuItems(const TeamMember &member, bool canManage) {
    QList<TeamMenuItem> items;
    const auto add = [&](const char *title) {
        TeamMenuItem item;
        item.title = QString::fromUtf8(title);
        item.enabled = canManage;
        items.append(item);
    };
    add("Rename member…");
    if (member.role != QStringLiteral("chief_of_staff"))
        add("Move to project…");
    add("Remove member…");
    return items;
}

void fillMemberMenu(QMenu &menu, AppModel &model, TeamModel &team, const TeamMember &member) {
    const QPointer<AppModel> guarded(&model);
    for (const TeamMenuItem &item : memberMenuItems(member, team.canManage(member))) {
        QAction *action = menu.addAction(ui::menuItemText(item.title));
        action->setEnabled(item.enabled);
        // The kind is read from the start of the title, and whatever matches neither word becomes
        // Remove. Change the titles in memberMenuItems() and these tests together.
        const TeamMemberAction::Kind kind =
            item.title.startsWith(QStringLiteral("Rename")) ? TeamMemberAction::Kind::Rename
            : item.title.startsWith(QStringLiteral("Move")) ? TeamMemberAction::Kind::Move
                                                            : TeamMemberAction::Kind::Remove;
        // The member is copied because the action may fire after the caller's reference has gone;
        // the guarded pointer covers a model that went first.
        QObject::connect(action, &QAction::triggered, &menu, [guarded, member, kind] {
            if (guarded)
                guarded->sheets().setMemberAction(TeamMemberAction{member, kind});
        });
    }
}

bool canAdd(const TeamModel &team) {
    return team.projectID().has_value();
}

void requestAdd(AppModel &model) {
    // Checked again here, so a request without a selected project opens no sheet.
    if (canAdd(model.team()))
        model.sheets().setMemberSheet(TeamMemberSheetRequest{});
}

void chosenAgain(AppModel &model, const QString &tag) {
    // Tags of other sections are ignored, and so is a team tag that names no member.
    if (navigation::section(tag) != QLatin1String("team"))
        return;
    const std::optional<QString> memberID = navigation::detail(tag);
    // A link is already opening a particular conversation of this member.
    if (!memberID || model.openingTeamMemberID() == memberID)
        return;
    detach(model.team().reopenMember(*memberID, model.snapshot().agentAccess), "opening a member again");
}

} // namespace kelm::TeamSidebar
