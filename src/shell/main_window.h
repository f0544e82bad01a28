// The main window: menus, toolbar, the root view, the window-wide sheets and the error alert.
#pragma once

#include "shell/menu_commands.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/announced_label.h"

#include <QMainWindow>
#include <QPointer>

namespace kelm {

class AppModel;
class ErrorAlert;
class RootView;
class SheetHost;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1320, 840};
    static constexpr QSize kMinimumSize = ui::kSmallestWindow;

    MainWindow(AppModel &model, bool updatesConfigured, MenuActions actions, QWidget *parent = nullptr);

    RootView *rootView() const { return m_root; }
    MenuCommands *menuCommands() const { return m_menus; }
    SheetHost *sheets() const { return m_sheets; }
    ErrorAlert *alert() const { return m_alert; }
    // Opens the first menu of the menu bar, for the keyboard (F10).
    void openMenuBar();
    // What a quit being decided waits for, along the window's foot (in the sheet open in front, when one
    // is); none when empty. A project switch that waits says so on the same line.
    void setQuitStatus(const QString &text);
    ui::AnnouncedLabel *quitStatus() const { return m_quitStatus; }
    // The same line in the sheet open in front of the window while the quit waits; null without one.
    ui::AnnouncedLabel *sheetQuitStatus() const { return m_sheetQuitStatus; }

private:
    // Shows what a quit waits for or, when it waits for nothing, what a project switch waits for.
    void showWaiting();

signals:
    // The window's content came on screen (the start task runs on each).
    void contentShown();

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Once no menu is open, takes the keyboard from the menu bar back to where it was.
    void leaveMenuBar();

    RootView *m_root;
    MenuCommands *m_menus;
    SheetHost *m_sheets;
    ErrorAlert *m_alert;
    QPointer<QWidget> m_lastFocus; // the last control of the window that had the keyboard, not the bar
    ui::AnnouncedLabel *m_quitStatus = nullptr;     // made by the first quit that waits
    QPointer<ui::AnnouncedLabel> m_sheetQuitStatus; // in the open sheet, while the quit waits
    QString m_quitWaiting;
    QPointer<AppModel> m_model;
};

} // namespace kelm
