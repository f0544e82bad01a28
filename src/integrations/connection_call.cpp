/*
 * Runs one core call whose reply is dropped, then brings the model's snapshot up to date, and
 * turns a thrown error into text for the caller.
 */
#include "integrations/connection_call.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "state/app_model.h"

namespace kelm {

QCoro::Task<std::optional<QString>> callAndRefresh(QPointer<AppModel> model, QString method,
                                                   QJsonObject params) {
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> calling = model->client().call(method, params);
        const QByteArray reply = co_await std::move(calling);
        Q_UNUSED(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Tested again because the model may have been destroyed while the call was awaited.
    if (!failure && model) {
        QCoro::Task<void> refreshing = model->refresh();
        co_await std::move(refreshing);
    }
    co_return failure;
}

} // namespace kelm
