/*
 * Fills the link actions with desktop services; the clipboard and the diagram functions stay
 * unset, and only opening a file reports whether it worked.
 */
#include "ui/team_link_actions.h"

#include "platform/file_manager.h"

#include <QDesktopServices>

namespace kelm {

TeamLinkActions TeamLinkActions::desktop() {
    TeamLinkActions actions;
    actions.openSession = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.openFile = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    actions.revealFile = &revealInFileManager;
    actions.openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return actions;
}

} // namespace kelm
