/*
 * Settles one promise: a shared flag lets the first success or failure through and turns later
 * ones into no-ops, so the destructor can fail unconditionally.
 */
#include "core/call_completion.h"

#include "core/core_error.h"
#include "core/core_messages.h"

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
    // Finishing ends the future, so the result has to be in it first.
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

} // namespace kelm
