// The application object. In a build with the leak checker it tells the checker about the accessibility
// bridge's key copies: while anything listens on the bus, the bridge takes each key event, keeps a copy
// until its listeners have seen it, and never frees a copy whose window went meanwhile (Escape that closes
// a window leaves its release so) or that it still holds when the process ends. Those blocks are the
// toolkit's, so they are not counted; what our own filters and handlers allocate for a key still is
// (platform/application_filters.h).
#pragma once

#include <QApplication>

namespace kelm {

class KelmApplication : public QApplication {
public:
    KelmApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kelm
