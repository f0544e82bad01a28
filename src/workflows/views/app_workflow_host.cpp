/*
 * Passes the editor's calls on to AppModel, testing the QPointer each time because this host does
 * not own the model.
 */
#include "workflows/views/app_workflow_host.h"

#include "core/core_error.h"
#include "state/app_model.h"

namespace kelm {

namespace {

class GoneCore : public CoreCalling {
public:
    QCoro::Task<QByteArray> call(QString, QJsonObject) override {
        throw CoreError(QStringLiteral("The local core is unavailable. Quit and reopen Kelm to reconnect."));
        // Never reached, but it makes the body a coroutine, so the error is held in the task and
        // thrown where that is awaited.
        co_return QByteArray();
    }
};

} // namespace

AppWorkflowHost::AppWorkflowHost(AppModel &model)
    : m_model(&model) {}

CoreCalling &AppWorkflowHost::client() {
    static GoneCore gone;
    if (!m_model)
        return gone;
    return m_model->client();
}

QCoro::Task<void> AppWorkflowHost::refresh() {
    if (!m_model)
        co_return;
    QCoro::Task<void> refreshing = m_model->refresh();
    co_await std::move(refreshing);
}

const Snapshot &AppWorkflowHost::snapshot() const {
    // Static, since a reference to it is returned.
    static const Snapshot empty = AppModel::emptySnapshot();
    return m_model ? m_model->snapshot() : empty;
}

bool AppWorkflowHost::connected() const {
    return m_model && m_model->connected();
}

} // namespace kelm
