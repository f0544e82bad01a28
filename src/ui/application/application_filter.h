// An event filter of the application object that holds for every window: made and put in once, however
// often it is asked for, and made again for a new application object.
#pragma once

#include <QApplication>
#include <QPointer>

// An application filter sees every object, the web engine's among them, whose classes are built without
// run-time type information: the sanitizer's type check would take each call made on them for a fault.
// Every application filter's eventFilter() carries it (the rules check refuses one that does not).
#define KELM_SEES_EVERY_OBJECT __attribute__((no_sanitize("vptr")))

namespace kelm::ui {

template <class Filter> void installApplicationFilter() {
    static QPointer<Filter> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace kelm::ui
