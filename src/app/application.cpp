/*
 * Starts Qt, shows the main window with a title from the development context, and runs the event
 * loop.
 */
#include "app/application.h"

#include "core/development_context.h"

#include <QApplication>
#include <QMainWindow>

namespace kelm {

int runApplication(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanta Kelm"));
    QApplication::setOrganizationDomain(QStringLiteral("corvanta.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.corvanta.kelm"));

    // Declared after the application object, so it is destroyed first, as Qt widgets must be.
    QMainWindow window;
    window.setWindowTitle(DevelopmentContext::current().windowTitle());
    window.setMinimumSize(1000, 650);
    window.resize(1320, 840);
    window.show();
    return app.exec();
}

} // namespace kelm
