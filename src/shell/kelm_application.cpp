#include "shell/kelm_application.h"

#if defined(__SANITIZE_ADDRESS__)
#include "platform/sees_every_object.h"

#include <QEvent>
#include <QObject>

#include <sanitizer/lsan_interface.h>
#endif

namespace kelm {

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Whether the leak checker is told to pass over what this thread allocates: from a display key's arrival
// until the application filters installed before the bridge's see it, which they do only when the bridge
// let the key through. Only the main thread delivers events.
bool passingOver = false;

void passOver(bool pass) {
    if (pass == passingOver)
        return;
    passingOver = pass;
    if (pass)
        __lsan_disable();
    else
        __lsan_enable();
}

bool isKey(const QEvent *event) {
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

// The first application filter, so the last one asked: the bridge installs its own once something
// listens, and a filter installed later is asked first.
class BehindTheBridge : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *event) override {
        if (passingOver && isKey(event))
            passOver(false);
        return false;
    }
};

} // namespace

bool KelmApplication::notify(QObject *receiver, QEvent *event) {
    // The bridge takes only keys from the display; the copies it posts later arrive as plain events.
    const bool fromTheDisplay = event->spontaneous() && isKey(event) && !passingOver;
    if (fromTheDisplay)
        passOver(true);
    const bool handled = QApplication::notify(receiver, event);
    if (fromTheDisplay)
        passOver(false);
    return handled;
}
#endif

KelmApplication::KelmApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
#if defined(__SANITIZE_ADDRESS__)
    installEventFilter(new BehindTheBridge(this));
#endif
}

} // namespace kelm
