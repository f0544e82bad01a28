#include "platform/web_content.h"

#include <QCoreApplication>
#include <QQuickWidget>

#include <unistd.h>

namespace kelm {

void prepareWebContent() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void prepareWindowForWebContent(QWidget *window) {
    static const QString name = QStringLiteral("webContentSurface");
    if (window->findChild<QQuickWidget *>(name, Qt::FindDirectChildrenOnly))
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
