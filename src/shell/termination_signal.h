// Turns SIGTERM, SIGINT and SIGHUP into one Qt signal on the main thread. The handler only writes a byte to a
// pipe; the notifier reads it in the event loop.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelm {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    // Installs the process-wide handler once; later calls return the same watcher.
    static TerminationSignal *install();
    // Once the event loop has ended nothing reads the pipe: such a signal from then on ends the process at
    // once, as it would have without the handler, rather than being lost while the end runs.
    static void endWithoutTheLoop();

signals:
    void received();

private:
    explicit TerminationSignal(int readFd);
    QSocketNotifier *m_notifier;
    int m_readFd;
};

} // namespace kelm
