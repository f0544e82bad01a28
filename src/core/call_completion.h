#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <exception>

namespace kelm {

// The waiting side of one call. It is settled exactly once: the first
// outcome wins, later ones are ignored, and one that is dropped unsettled
// fails its caller rather than leaving it waiting forever. The caller awaits
// `future()` on its own thread; settling may happen on any thread.
class CallCompletion {
public:
    CallCompletion();
    ~CallCompletion();
    CallCompletion(const CallCompletion &) = delete;
    CallCompletion &operator=(const CallCompletion &) = delete;

    QFuture<QByteArray> future() { return m_promise.future(); }

    void succeed(QByteArray result);
    void fail(const QString &message);
    void fail(std::exception_ptr error);

private:
    QPromise<QByteArray> m_promise;
    bool m_settled = false;
};

} // namespace kelm
