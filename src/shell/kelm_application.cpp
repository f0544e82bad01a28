/*
 * Wraps Qt's event delivery: the begin call's answer is kept in a local, so nested deliveries each
 * end only what they themselves began.
 */
#include "shell/kelm_application.h"

#include "platform/application_filters.h"

namespace kelm {

bool KelmApplication::notify(QObject *receiver, QEvent *event) {
    const bool displayKey = beginDisplayKeyDelivery(event);
    const bool handled = QApplication::notify(receiver, event);
    if (displayKey)
        endDisplayKeyDelivery();
    return handled;
}

KelmApplication::KelmApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    watchForTheToolkitsKeyCopies();
}

} // namespace kelm
