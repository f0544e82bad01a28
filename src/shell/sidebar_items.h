// The rows of the main window's sidebar list as plain values, computed from the application state by the
// sidebar section rules. Free of widgets: the list model diffs one such list against the next.
#pragma once

#include "model/snapshot.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"
#include "platform/pasteboard_types.h"
#include "state/work_overview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

class AppModel;
class SidebarVisibility;

struct SidebarItem {
    enum class Kind {
        Header,  // a section's title, never selected
        Row,     // a row that stands for a navigation value
        Loading, // "Loading collections…" while a project's snapshot is on its way
        Block,   // a region another part of the window fills (the organization sidebar)
    };

    Kind kind = Kind::Row;
    // Unique in the list: the navigation value of a row, "header:" and the section for a header. The
    // diff follows an item from one list to the next by it.
    QString key;
    // "team", "collections", "roadmap", "work", "releases", "maintenance", "knowledge" or "organization".
    QString section;
    QString title;
    QString symbol;
    std::optional<QString> tag;           // the navigation value a row writes when chosen
    std::optional<QString> collectionID;  // a collection row: dragged, dropped on, and its menu
    std::optional<WorkOverview> overview; // a Work overview row
    int attention = 0;                    // the count after an overview row's title; none below 1
    std::optional<int> workAttention;     // a Work collection row: the count its title ends with
    QString name;                         // a Work collection row: its title without the count
    bool shortcutMenu = false;            // a header that offers the shortcut menu
    bool sectionStart = false;            // set apart from what comes before it
    // A Team member row: its id, icon emoji and working status ("working" and "waiting" show a mark).
    std::optional<QString> memberID;
    std::optional<QString> emoji;
    QString memberStatus;
    bool addMember = false; // the "Add team member…" row, chosen but never selected
    bool disabled = false;

    bool selectable() const { return kind == Kind::Row && tag.has_value(); }
    // Where the arrow keys stop: the rows to choose, "Add team member…" while it can add one, and a header's
    // shortcut button, which Return, Space or the menu key opens. Nothing in the list is out of the
    // keyboard's reach.
    bool keyboardStop() const { return selectable() || (addMember && !disabled) || shortcutMenu; }
    // What a row's height follows from; a row that keeps its key but changes its shape is replaced.
    bool sameShape(const SidebarItem &other) const {
        return kind == other.kind && sectionStart == other.sectionStart && shortcutMenu == other.shortcutMenu;
    }
    bool hasMenu() const;
    // The row's name for assistive technologies: its title, and what the count it shows stands for.
    QString accessibleName() const;
    QString toolTip() const;

    friend bool operator==(const SidebarItem &, const SidebarItem &) = default;
};

// Everything the sidebar list shows, gathered from the application state.
struct SidebarSource {
    bool organizationMode = false;
    bool projectLoading = false;
    bool releasesVisible = false;
    bool overviewAllVisible = true;
    bool overviewProjectVisible = true;
    QList<TeamMember> members;
    QList<TeamOverviewMember> overview; // the organization rows' badges
    bool teamProjectSelected = false;   // members can be added
    const Snapshot *snapshot = nullptr;
    const SidebarVisibility *visibility = nullptr;

    static SidebarSource of(const AppModel &model);
};

// The list, top to bottom, with unique keys: a collection or member whose id repeats an earlier one's is
// left out, and so is a Work row of a collection whose id reads as an overview's ("all", "project"), as
// a selection bound to the navigation value could never tell such rows apart.
QList<SidebarItem> buildSidebarItems(const SidebarSource &source, const QDateTime &now);

} // namespace kelm
