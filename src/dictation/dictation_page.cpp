/*
 * Settles a page call once and hands the outcome to its awaiter: the first result is stored, then
 * finished() is emitted, and result() reads it.
 */
#include "dictation/dictation_page.h"

#include "core/core_error.h"

#include <qcoro/qcorosignal.h>

namespace kelm {

void DictationPageCall::succeed(const QVariant &value) {
    if (m_settled)
        return;
    m_settled = true;
    m_value = value;
    emit finished();
}

void DictationPageCall::failWith(const QString &message) {
    if (m_settled)
        return;
    m_settled = true;
    m_error = message;
    emit finished();
}

QCoro::Task<QVariant> DictationPageCall::result(std::shared_ptr<DictationPageCall> call) {
    // A call already settled has emitted finished() before, so waiting for it would never end.
    if (!call->settled())
        co_await qCoro(call.get(), &DictationPageCall::finished);
    if (call->m_error)
        throw CoreError(*call->m_error);
    co_return call->m_value;
}

} // namespace kelm
