// An event filter of the application object that holds for every window: made and put in once, however
// often it is asked for, and made again for a new application object.
#pragma once

#include <QApplication>
#include <QPointer>

#include "platform/application_filters.h"
#include "platform/sees_every_object.h"

namespace kelm::ui {

template <class Filter> void installApplicationFilter() {
    static QPointer<Filter> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    addApplicationFilter(installed);
}

} // namespace kelm::ui
