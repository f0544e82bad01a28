// The "Team" section of the window's sidebar. Its rows live in the sidebar's one list (so keyboard,
// selection and scrolling work across sections); this is what the section adds to them: the working mark
// of a member row, the member's context menu, and "Add team member…".
#pragma once

#include "model/team_records.h"
#include "team/conversation/team_chat_rules.h"

#include <QList>

class QMenu;
class QPainter;
class QRect;

namespace kelm {

class AppModel;
class TeamModel;

namespace TeamSidebar {

// What a member row shows after its name: progress while working, an orange bubble while waiting.
enum class Accessory { None, Progress, Waiting };
Accessory accessory(const QString &status);
// Draws it in `rect`; `phase` (0…7) turns the progress spokes.
void paintAccessory(QPainter *painter, const QRect &rect, Accessory accessory, int phase);

// "Rename member…", "Move to project…" (not for the Chief of Staff) and "Remove member…", disabled
// while the member cannot be managed.
QList<TeamMenuItem> memberMenuItems(const TeamMember &member, bool canManage);
// Fills `menu` with them; choosing one opens the member action's sheet.
void fillMemberMenu(QMenu &menu, AppModel &model, TeamModel &team, const TeamMember &member);

// Adding needs a selected project.
bool canAdd(const TeamModel &team);
void requestAdd(AppModel &model);

// A row chosen while the window already shows it: a member row opens the member's conversations again.
void chosenAgain(AppModel &model, const QString &tag);

} // namespace TeamSidebar

} // namespace kelm
