// Closing a sheet of the main window as Escape does.
#pragma once

#include "shell/sheet_host.h"
#include "test_support.h"

#include <QDialog>
#include <QPointer>

#include <chrono>

namespace kelm::test {

// Closes the sheet `field` of `sheets`; one that waits for its first load refuses to close until the load
// ends, so it is asked again until it goes. True once it has gone.
[[nodiscard]] inline bool closeSheet(SheetHost &sheets, const QString &field) {
    const QPointer<QDialog> closing = sheets.sheet(field);
    return spinUntil(
        [&] {
            if (closing)
                closing->reject();
            return sheets.sheet(field) == nullptr;
        },
        std::chrono::seconds(30));
}

} // namespace kelm::test
