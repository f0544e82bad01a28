#include "shell/termination_signal.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelm {

namespace {

// A logout or a service stop (SIGTERM), Ctrl+C in a terminal (SIGINT), the terminal or the session going
// away (SIGHUP): each ends the application as its Quit command does.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_writeFd = -1;

std::atomic_bool g_loopEnded{false};
std::atomic_int g_received{SIGTERM};
static_assert(std::atomic_bool::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic_int::is_always_lock_free, "written in a signal handler");

// What the signal does without the handler: the process ends of it.
void endOfSignal(int number) {
    ::signal(number, SIG_DFL);
    ::raise(number);
}

void onTerminate(int number) {
    if (g_loopEnded.load()) {
        endOfSignal(number);
        return;
    }
    g_received.store(number);
    const char byte = 1;
    // Async-signal-safe; a full pipe only means a request is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
}

} // namespace

TerminationSignal::TerminationSignal(int readFd)
    : QObject(QCoreApplication::instance())
    , m_notifier(new QSocketNotifier(readFd, QSocketNotifier::Read, this))
    , m_readFd(readFd) {
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        while (::read(m_readFd, buffer, sizeof buffer) > 0) {
        }
        // With no application left to quit (its end is under way, or it never started), the signal does
        // what it would have done without the handler.
        if (!isSignalConnected(QMetaMethod::fromSignal(&TerminationSignal::received))) {
            endOfSignal(g_received.load());
            return;
        }
        emit received();
    });
}

TerminationSignal *TerminationSignal::install() {
    static TerminationSignal *instance = nullptr;
    if (instance)
        return instance;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return nullptr;
    g_writeFd = fds[1];
    instance = new TerminationSignal(fds[0]);

    // A handler rather than "ignore": an ignored signal stays ignored in the core child after exec, and
    // the core must still end on SIGTERM.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kQuitSignals)
        ::sigaction(number, &action, nullptr);
    return instance;
}

void TerminationSignal::endWithoutTheLoop() {
    g_loopEnded = true;
}

} // namespace kelm
