#include "shell/main_window.h"

#include "core/development_context.h"
#include "model/development_title.h"
#include "platform/web_content.h"
#include "shell/detail_view.h"
#include "shell/error_alert.h"
#include "shell/main_toolbar_groups.h"
#include "shell/menu_commands.h"
#include "shell/root_view.h"
#include "shell/sheet_host.h"
#include "state/app_model.h"
#include "team/conversation/team_mermaid_view.h"
#include "ui/text/announced_label.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace kelm {

MainWindow::MainWindow(AppModel &model, bool updatesConfigured, MenuActions actions, QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(developmentWindowTitle(DevelopmentContext::current()));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    // The dictation page joins the window after start, and diagrams may: the window is made for them.
    prepareWindowForWebContent(this);
    // Every Markdown view in the window draws its diagrams: a reply in the dock or the knowledge library as
    // in a conversation.
    TeamMermaidView::drawDiagramsInApplication(this);

    m_menus = new MenuCommands(model, updatesConfigured, std::move(actions), menuBar());
    // F10 opens the menu bar, as desktops with menu bars in their windows do.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            &MainWindow::openMenuBar);

    // Escape closes a menu but leaves the bar holding the keyboard, with nothing on screen to show it: the
    // next letters would be lost or open a menu. Once no menu is open the keyboard goes back to where it
    // was. Arrowing along the bar hides one menu and opens the next at once, so only a close lands there.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this && now != menuBar())
            m_lastFocus = now;
    });
    // While a menu of the bar is open the bar holds the keyboard, so that the control below it no longer
    // reads as focused beside the menu: a screen reader would be told of two. As a pop-up takes it, the
    // control keeps its selection and the Edit commands still act on it.
    for (QAction *item : menuBar()->actions()) {
        if (QMenu *menu = item->menu()) {
            connect(menu, &QMenu::aboutToShow, this, [this] {
                if (focusWidget() != menuBar())
                    menuBar()->setFocus(Qt::PopupFocusReason);
            });
            connect(menu, &QMenu::aboutToHide, this,
                    [this] { QTimer::singleShot(0, this, &MainWindow::leaveMenuBar); });
        }
    }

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
    // A project switch that waits for the writer says so on the same line as a quit that waits.
    m_model = &model;
    connect(&model, &AppModel::projectSwitchWaitingChanged, this, &MainWindow::showWaiting);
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

void MainWindow::setQuitStatus(const QString &text) {
    m_quitWaiting = text;
    showWaiting();
}

void MainWindow::showWaiting() {
    // The quit's line stands over a switch's: once it quits, the switch no longer matters.
    const QString text =
        !m_quitWaiting.isEmpty() || !m_model ? m_quitWaiting : m_model->projectSwitchWaiting();
    // A sheet in front covers the window's foot: the line shows in the sheet, where the person looks, and
    // only there, so that it is heard once.
    QWidget *sheet = nullptr;
    if (QWidget *modal = QApplication::activeModalWidget();
        modal && modal != this && qobject_cast<QDialog *>(modal) && modal->layout() &&
        modal->parentWidget() && modal->parentWidget()->window() == this)
        sheet = modal;
    if (m_sheetQuitStatus && (text.isEmpty() || m_sheetQuitStatus->window() != sheet))
        delete m_sheetQuitStatus.data();
    if (!text.isEmpty() && sheet) {
        if (!m_sheetQuitStatus) {
            auto *line = ui::announcedPlainLabel(QString(), sheet);
            line->setObjectName(QStringLiteral("quitStatus"));
            if (auto *box = qobject_cast<QBoxLayout *>(sheet->layout()))
                box->addWidget(line);
            else if (auto *grid = qobject_cast<QGridLayout *>(sheet->layout()))
                grid->addWidget(line, grid->rowCount(), 0, 1, -1);
            else if (auto *form = qobject_cast<QFormLayout *>(sheet->layout()))
                form->addRow(line);
            else
                sheet->layout()->addWidget(line);
            m_sheetQuitStatus = line;
        }
        m_sheetQuitStatus->setText(text);
        m_sheetQuitStatus->show();
    }

    if (!m_quitStatus) {
        if (text.isEmpty())
            return;
        // Heard as it shows: the window does nothing else while the quit waits.
        m_quitStatus = ui::announcedPlainLabel(QString(), this);
        m_quitStatus->setObjectName(QStringLiteral("quitStatus"));
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(m_quitStatus, 1);
    }
    m_quitStatus->setText(text);
    statusBar()->setVisible(!text.isEmpty() && !m_sheetQuitStatus);
}

void MainWindow::leaveMenuBar() {
    QMenuBar *bar = menuBar();
    if (QApplication::activePopupWidget() || focusWidget() != bar)
        return;
    // The bar ends its keyboard mode as it loses the keyboard. No Escape is sent to it for that: a key made
    // in code is first tried as a shortcut of the active window, which is by now the sheet the menu's command
    // opened, and would press its Close. Under that sheet, the control only becomes the one the window
    // gives the keyboard back to, untold.
    if (m_lastFocus && m_lastFocus->isVisible())
        m_lastFocus->setFocus(Qt::MenuBarFocusReason);
    else
        bar->clearFocus();
}

bool MainWindow::focusNextPrevChild(bool next) {
    // A screen makes controls as its data comes (rows, a loaded dashboard), and Qt puts each new control
    // last in the Tab order, after the tray and dock below the screen: they go back into the screen first.
    m_root->detail()->placeScreenInTabOrder();
    return QMainWindow::focusNextPrevChild(next);
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit contentShown();
}

} // namespace kelm
