#include "shell/quit_from_dialogs.h"

#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "ui/application/application_filter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace kelm {

namespace {

// The Quit command of the main window `dialog` opened over, or of the main window for a dialog over no
// window; none for a dialog over another window.
QAction *quitFor(const QWidget &dialog) {
    if (dialog.parentWidget()) {
        for (QWidget *parent = dialog.parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *window = qobject_cast<MainWindow *>(parent))
                return window->menuCommands()->action(MenuCommand::Quit);
        }
        return nullptr;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(top); window && window->menuCommands())
            return window->menuCommands()->action(MenuCommand::Quit);
    }
    return nullptr;
}

void offerQuit(QDialog &dialog, QAction &quit) {
    const QKeySequence key = quit.shortcut();
    for (const QAction *action : dialog.actions()) {
        if (action == &quit || (!key.isEmpty() && action->shortcuts().contains(key)))
            return; // two actions on one key would leave it to neither
    }
    dialog.addAction(&quit);
}

class QuitFromDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
                if (QAction *quit = quitFor(*dialog))
                    offerQuit(*dialog, *quit);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void offerQuitInDialogs() {
    ui::installApplicationFilter<QuitFromDialogs>();
}

} // namespace kelm
