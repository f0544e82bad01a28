#include "shell/application_rules.h"

#include "dictation/views/dictation_media_view.h"
#include "outline/views/outline_accessible.h"
#include "platform/freed_memory.h"
#include "projects/manage_projects_sheet.h"
#include "projects/organization_team_accessible.h"
#include "projects/team_input_details.h"
#include "shell/quit_from_dialogs.h"
#include "shell/sidebar_accessible.h"
#include "team/composer/team_dictation_dock.h"
#include "team/dock/team_dock_chip_accessible.h"
#include "team/members/codex_accounts_sheet.h"
#include "ui/accessibility/button_accessible.h"
#include "ui/accessibility/combo_accessible.h"
#include "ui/accessibility/item_view_accessible.h"
#include "ui/accessibility/popup_focus.h"
#include "ui/accessibility/scroll_area_accessible.h"
#include "ui/accessibility/tool_button_accessible.h"
#include "ui/accessibility/widget_accessible.h"
#include "ui/focus/opening_focus.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/wheel_focus.h"
#include "ui/keys/key_repeat.h"
#include "ui/sheets/alert_title.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/announced_label.h"
#include "ui/text/menu_text.h"
#include "ui/text/one_line_fields.h"
#include "ui/theme/menu_button_style.h"
#include "ui/widgets/link_button.h"

namespace kelm {

void installApplicationRules() {
    // The style, before the first widget is polished with another.
    ui::giveMenuArrowsRoom();

    // Event filters of the application object.
    ui::keepOpeningFocus();
    ui::keepFocusInView();
    ui::keepWheelOffFieldValues();
    ui::keepAlertTitlesWhole();
    ui::refuseInputToBusyAreas();
    ui::watchKeyReleases();
    ui::watchFocusBackFromPopups();
    ui::keepFieldsOnOneLine();
    holdFreedMemoryWhileInputArrives();
    SheetDrafts::install();
    offerQuitInDialogs();

    // Accessibility. A factory installed later is asked first, and each answers only for its own kind,
    // so the rules for kinds of widget come first and those written for one class after them.
    ui::installWidgetAccessibility();
    ui::installComboAccessibility();
    ui::installItemViewAccessibility();
    ui::installScrollAreaAccessibility();
    ui::installToolButtonAccessibility();
    ui::installButtonAccessibility();
    ui::installAnnouncedLabelAccessibility();
    ui::installMenuItemAccessibility();
    ui::installLinkButtonAccessibility();
    installOutlineAccessibility();
    installSidebarAccessibility();
    installManageProjectsRowAccessibility();
    installOrganizationTeamAccessibility();
    installInputDetailsAccessibility();
    installDockChipAccessibility();
    installDictationDockAccessibility();
    installDictationMediaAccessibility();
    installCodexAccountRowAccessibility();
}

} // namespace kelm
