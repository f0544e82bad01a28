#include "core/call_completion.h"

#include "core/core_error.h"
#include "core/core_messages.h"

#include <QFutureWatcher>

#include <coroutine>

namespace kelm {

CallCompletion::CallCompletion() {
    m_promise.start();
}

CallCompletion::~CallCompletion() {
    // A future cancelled without a result would hand its awaiter nothing.
    fail(core_messages::unavailable());
}

void CallCompletion::succeed(QByteArray result) {
    if (m_settled)
        return;
    m_settled = true;
    m_promise.addResult(std::move(result));
    m_promise.finish();
}

void CallCompletion::fail(const QString &message) {
    fail(std::make_exception_ptr(CoreError(message)));
}

void CallCompletion::fail(std::exception_ptr error) {
    if (m_settled)
        return;
    m_settled = true;
    m_promise.setException(error);
    m_promise.finish();
}

namespace {

// Suspends even when the reply is there already: the watcher posts its end to this thread's loop.
class LaterTurn {
public:
    explicit LaterTurn(QFuture<QByteArray> reply)
        : m_reply(std::move(reply)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto *watcher = new QFutureWatcher<QByteArray>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_reply);
    }
    QByteArray await_resume() const { return m_reply.result(); }

private:
    QFuture<QByteArray> m_reply;
};

} // namespace

QCoro::Task<QByteArray> replyInALaterTurn(QFuture<QByteArray> reply) {
    co_return co_await LaterTurn(std::move(reply));
}

} // namespace kelm
