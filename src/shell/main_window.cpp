#include "shell/main_window.h"

#include "core/development_context.h"
#include "projects/main_toolbar_groups.h"
#include "shell/error_alert.h"
#include "shell/menu_commands.h"
#include "shell/root_view.h"
#include "shell/sheet_host.h"
#include "state/app_model.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>

#include <algorithm>

namespace kelm {

MainWindow::MainWindow(AppModel &model, bool updatesConfigured, MenuActions actions, QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(DevelopmentContext::current().windowTitle());
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    m_menus = new MenuCommands(model, updatesConfigured, std::move(actions), menuBar());
    // F10 opens the menu bar, as desktops with menu bars in their windows do.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            &MainWindow::openMenuBar);

    auto *toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setEnabled(false);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addWidget(new MainToolbarGroups(model, model.team(), toolbar));
    addToolBar(Qt::TopToolBarArea, toolbar);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_root = new RootView(model, this);
    setCentralWidget(m_root);
    m_sheets = new SheetHost(model, this);
    m_sheets->setQuitAction(m_menus->action(MenuCommand::Quit));
    m_alert = new ErrorAlert(model, this); // last, so that it shows over any sheet
}

void MainWindow::openMenuBar() {
    QMenuBar *bar = menuBar();
    const QList<QAction *> menus = bar->actions();
    const auto first = std::find_if(menus.cbegin(), menus.cend(), [](const QAction *menu) {
        return menu->menu() && menu->isVisible() && menu->isEnabled();
    });
    if (first != menus.cend())
        bar->setActiveAction(*first);
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit contentShown();
}

} // namespace kelm
