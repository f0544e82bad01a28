/*
 * Builds the File, Edit, View and Help menus from one table of commands and carries out the
 * command that is chosen. The constructor makes an action for each row of the table, connects it
 * to perform() and then places the actions in the menus by command. perform() raises a sheet flag
 * on the model, calls one of its operations or runs a callback handed in at construction.
 * updateEnabled() applies menuCommandEnabled() to the actions when a menu is about to open and
 * when the model's snapshot changes.
 */
#include "shell/menu_commands.h"

#include "platform/detached_task.h"
#include "services/feedback/feedback_model.h"
#include "shell/edit_commands.h"
#include "state/app_model.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kelm {

// Built on the first call and shared from then on. Actions are made from these rows alone, so a
// command without a row has no action and action() returns null for it. An empty key sequence
// leaves the command without a shortcut. The menus are laid out in the constructor, so moving a
// row here does not move its entry.
const QList<MenuCommandInfo> &menuCommandInfos() {
    static const QList<MenuCommandInfo> infos{
        {MenuCommand::NewProject, QStringLiteral("New Project\u2026"),
         QKeySequence(QStringLiteral("Ctrl+Shift+N"))},
        {MenuCommand::NewCollection, QStringLiteral("New Collection\u2026"), {}},
        {MenuCommand::Quit, QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q"))},
        {MenuCommand::Storage, QStringLiteral("Storage\u2026"), {}},
        {MenuCommand::Companion, QStringLiteral("iPhone Companion\u2026"), {}},
        {MenuCommand::CodexSetup, QStringLiteral("Codex Setup\u2026"),
         QKeySequence(QStringLiteral("Ctrl+,"))},
        {MenuCommand::Releases, QStringLiteral("Releases"), {}},
        {MenuCommand::Refresh, QStringLiteral("Refresh"), QKeySequence(QStringLiteral("Ctrl+R"))},
        {MenuCommand::Trash, QStringLiteral("Trash\u2026"), {}},
        {MenuCommand::AgentConnections, QStringLiteral("Agent Connections\u2026"), {}},
        {MenuCommand::Integrations, QStringLiteral("Integrations\u2026"), {}},
        {MenuCommand::SendFeedback, QStringLiteral("Send feedback\u2026"), {}},
        {MenuCommand::CheckForUpdates, QStringLiteral("Check for Updates\u2026"), {}},
        {MenuCommand::OpenSourceLicenses, QStringLiteral("Open Source Licenses\u2026"), {}},
    };
    return infos;
}

// A command not named here is enabled, so a new one that depends on something needs its own case.
// With no project and updates configured, Releases gives false, CheckForUpdates true and Trash
// true.
bool menuCommandEnabled(MenuCommand command, bool hasProject, bool updatesConfigured) {
    switch (command) {
    case MenuCommand::NewCollection:
    case MenuCommand::Releases:
        return hasProject;
    case MenuCommand::CheckForUpdates:
        return updatesConfigured;
    default:
        return true;
    }
}

MenuCommands::MenuCommands(AppModel &model, bool updatesConfigured, MenuActions actions, QMenuBar *bar)
    : QObject(bar)
    , m_model(&model)
    , m_updatesConfigured(updatesConfigured)
    , m_callbacks(std::move(actions)) {
    for (const MenuCommandInfo &info : menuCommandInfos()) {
        auto *action = new QAction(info.title, this);
        action->setShortcut(info.shortcut);
        // The shortcut works from whichever window of the application is active, not just the one
        // with this menu bar.
        action->setShortcutContext(Qt::ApplicationShortcut);
        const MenuCommand command = info.command;
        connect(action, &QAction::triggered, this, [this, command] { perform(command); });
        m_actions.insert(command, action);
    }
    // The lookup needs the Quit row to exist: on a missing key, operator[] would insert a null
    // action, which is then dereferenced.
    m_actions[MenuCommand::Quit]->setMenuRole(QAction::QuitRole);

    // Linux has no application menu: creating things and quitting go under File, the settings-like
    // sheets under Edit (where desktops keep preferences), the views under View, and feedback, updates
    // and licences under Help.
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(action(MenuCommand::NewProject));
    file->addAction(action(MenuCommand::NewCollection));
    file->addSeparator();
    file->addAction(action(MenuCommand::Quit));

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    m_edit = new EditCommands(*edit);
    edit->addAction(action(MenuCommand::Storage));
    edit->addAction(action(MenuCommand::Companion));
    edit->addAction(action(MenuCommand::CodexSetup));

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(action(MenuCommand::Releases));
    view->addAction(action(MenuCommand::Refresh));
    view->addAction(action(MenuCommand::Trash));
    view->addAction(action(MenuCommand::AgentConnections));
    view->addAction(action(MenuCommand::Integrations));

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(action(MenuCommand::SendFeedback));
    help->addSeparator();
    help->addAction(action(MenuCommand::CheckForUpdates));
    help->addSeparator();
    help->addAction(action(MenuCommand::OpenSourceLicenses));

    // Each menu refreshes its states just before it opens. The snapshot signal below is needed as
    // well, because a disabled action ignores its shortcut, and a shortcut can be pressed without
    // any menu opening.
    for (QMenu *menu : {file, edit, view, help})
        connect(menu, &QMenu::aboutToShow, this, &MenuCommands::updateEnabled);
    connect(&model, &AppModel::snapshotChanged, this, &MenuCommands::updateEnabled);
    updateEnabled();
}

void MenuCommands::updateEnabled() {
    // The guarded pointer turns null once the model is destroyed; the actions then keep their last
    // state.
    if (!m_model)
        return;
    const bool hasProject = m_model->project().has_value();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(menuCommandEnabled(it.key(), hasProject, m_updatesConfigured));
}

// Runs for a menu choice and for a shortcut alike. The callbacks may be empty, and calling an
// empty std::function throws, so each is tested first.
void MenuCommands::perform(MenuCommand command) {
    if (!m_model)
        return;
    AppModel &model = *m_model;
    switch (command) {
    case MenuCommand::CheckForUpdates:
        if (m_updatesConfigured && m_callbacks.checkForUpdates)
            m_callbacks.checkForUpdates();
        break;
    case MenuCommand::OpenSourceLicenses:
        if (m_callbacks.openLicenses)
            m_callbacks.openLicenses();
        break;
    case MenuCommand::Storage:
        model.setShowingStorage(true);
        break;
    case MenuCommand::Companion:
        model.setShowingCompanion(true);
        break;
    case MenuCommand::CodexSetup:
        model.setShowingCodexSetup(true);
        break;
    case MenuCommand::NewProject:
        model.setShowingNewProject(true);
        break;
    case MenuCommand::NewCollection:
        // Tested again here because the action's state is only as recent as the last
        // updateEnabled(); without a project the command does nothing.
        if (model.project())
            model.setShowingNewCollection(true);
        break;
    case MenuCommand::SendFeedback:
        // The presentation begins before the flag is raised, so whatever reacts to the flag finds
        // it already begun.
        model.feedback().beginPresentation();
        model.setShowingFeedback(true);
        break;
    case MenuCommand::Releases:
        if (model.project())
            model.showReleases();
        break;
    case MenuCommand::Refresh:
        detach(model.refreshOutline(), "The refresh from the menu");
        break;
    case MenuCommand::Trash:
        model.setShowingTrash(true);
        break;
    case MenuCommand::AgentConnections:
        model.setShowingConnections(true);
        break;
    case MenuCommand::Integrations:
        model.setShowingIntegrations(true);
        break;
    case MenuCommand::Quit:
        if (m_callbacks.quit)
            m_callbacks.quit();
        break;
    }
}

} // namespace kelm
