// When a process ended, seen from outside it: a thread waits on a descriptor of the process, which the
// system makes readable the moment the process has ended, whoever its parent is and whether or not it was
// reaped yet.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelm::test {

class ProcessEnd {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProcessEnd(pid_t pid)
        : m_descriptor(int(::syscall(SYS_pidfd_open, pid, 0))) {
        if (m_descriptor < 0)
            return; // gone already: no descriptor is given for a process that is not there
        m_watcher = std::thread([this] {
            pollfd watched{m_descriptor, POLLIN, 0};
            // Woken every tenth of a second to see whether the test is done with it.
            while (!m_stopping.load()) {
                if (::poll(&watched, 1, 100) > 0) {
                    Clock::rep none = 0;
                    m_endedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
                    return;
                }
            }
        });
    }
    ~ProcessEnd() {
        m_stopping = true;
        if (m_watcher.joinable())
            m_watcher.join();
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ProcessEnd(const ProcessEnd &) = delete;
    ProcessEnd &operator=(const ProcessEnd &) = delete;

    // Whether the process could be watched: it was there when this was made.
    bool watching() const { return m_descriptor >= 0; }
    // When it ended; none while it runs. An end the watcher has not woken for yet counts from now.
    std::optional<Clock::time_point> endedAt() {
        if (m_endedAt.load() == 0 && m_descriptor >= 0) {
            pollfd watched{m_descriptor, POLLIN, 0};
            if (::poll(&watched, 1, 0) > 0) {
                Clock::rep none = 0;
                m_endedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
            }
        }
        const Clock::rep at = m_endedAt.load();
        if (at == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(at));
    }

private:
    int m_descriptor;
    std::atomic_bool m_stopping{false};
    std::atomic<Clock::rep> m_endedAt{0};
    std::thread m_watcher;
};

} // namespace kelm::test
