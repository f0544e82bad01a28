// The application's menus. Each command raises one AppModel sheet flag or calls one operation; the
// Command key of the original layout is Ctrl here.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;

namespace kelm {

class AppModel;
class EditCommands;

enum class MenuCommand {
    CheckForUpdates,
    OpenSourceLicenses,
    Storage,
    Companion,
    CodexSetup,
    NewProject,
    NewCollection,
    SendFeedback,
    Releases,
    Refresh,
    Trash,
    AgentConnections,
    Integrations,
    Quit,
};

struct MenuCommandInfo {
    MenuCommand command;
    QString title;
    QKeySequence shortcut;
};

// Every command with its title and key, in menu order.
const QList<MenuCommandInfo> &menuCommandInfos();

// Whether a command can be chosen now: the two that need a project and the update check that needs a
// configured build; every other command always.
bool menuCommandEnabled(MenuCommand command, bool hasProject, bool updatesConfigured);

struct MenuActions {
    std::function<void()> checkForUpdates;
    std::function<void()> openLicenses;
    std::function<void()> quit;
};

class MenuCommands : public QObject {
    Q_OBJECT
public:
    MenuCommands(AppModel &model, bool updatesConfigured, MenuActions actions, QMenuBar *bar);

    QAction *action(MenuCommand command) const { return m_actions.value(command); }
    EditCommands &editCommands() const { return *m_edit; }
    // Re-evaluates the disabled states from the model.
    void updateEnabled();

private:
    void perform(MenuCommand command);

    QPointer<AppModel> m_model;
    bool m_updatesConfigured;
    MenuActions m_callbacks;
    QHash<MenuCommand, QAction *> m_actions;
    EditCommands *m_edit = nullptr;
};

} // namespace kelm
