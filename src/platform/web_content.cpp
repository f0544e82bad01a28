#include "platform/web_content.h"

#include <QCoreApplication>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <unistd.h>

namespace kelm {

namespace {

bool webContentDrawsThroughGpu() {
    return QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi());
}

} // namespace

void prepareWebContent() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A page drawn through the GPU puts its whole window on the GPU's path: every repaint of the window, a
    // key's caret included, is then uploaded, composed and swapped, which waits on the display (tens of
    // milliseconds a frame over X without a GPU). The pages here (the recorder's, a 1 by 1 view that is
    // always in the main window, and diagrams that do not move) need none of it. QT_QUICK_BACKEND chosen
    // by the person running the program still wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Drawn in software, the program needs no GL of its own: without this the display's platform loads the
    // GL driver (Mesa's, on a machine without a GPU) at start and unloads it before the program ends, and
    // what the driver keeps is then nobody's to name. A GL integration the person chose still wins.
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if ((backend.isEmpty() || backend == "software") && qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void prepareWindowForWebContent(QWidget *window) {
    static const QString name = QStringLiteral("webContentSurface");
    // Pages drawn in software fit into any window as it is.
    if (!webContentDrawsThroughGpu() || window->findChild<QQuickWidget *>(name, Qt::FindDirectChildrenOnly))
        return;
    // The engine's views draw through a Qt Quick widget; a window that holds one when it is made gets the
    // surface they need. This one is never shown, so it draws nothing and costs no more than its object.
    auto *surface = new QQuickWidget(window);
    surface->setObjectName(name);
    surface->setAttribute(Qt::WA_DontShowOnScreen);
    surface->setFocusPolicy(Qt::NoFocus);
    surface->setGeometry(0, 0, 0, 0);
    surface->hide();
}

} // namespace kelm
