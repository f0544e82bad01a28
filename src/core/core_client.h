#pragma once

#include "core/core_calling.h"
#include "core/core_request.h"
#include "core/development_context.h"

#include <QThread>

#include <memory>
#include <optional>

namespace kelm {

class CoreConnection;
class IntegrationTokenStore;

// What tests change; the application keeps the defaults.
struct CoreClientOptions {
    CoreTimeouts timeouts;
    // The environment the child's variables are copied from; this process's when absent.
    std::optional<Environment> environment;
    // Where the data directory comes from when none is given; resolved over
    // `environment` and this bundle when absent.
    std::optional<DevelopmentContext> developmentContext;
    // Answers the core's credential requests; the Secret Service when null.
    std::shared_ptr<IntegrationTokenStore> tokenStore;
};

// The one connection to the local core: starts it as a child process on the
// first call, writes requests, matches replies and passes events on. Its
// state lives on its own thread ("app.corvanta.kelm.core"); calls resume on
// the caller's thread, callbacks run on the client's thread.
class CoreClient final : public DesktopCoreCalling {
public:
    // Absent paths mean the bundle's Helpers/node and Resources/core.cjs;
    // an absent data directory means the development context's, if any.
    explicit CoreClient(std::optional<QString> nodePath = std::nullopt,
                        std::optional<QString> corePath = std::nullopt,
                        std::optional<QString> dataDirectory = std::nullopt, CoreClientOptions options = {});
    // Ends the child and fails the calls still waiting. The child is asked
    // to end and waited for, up to the exit time-out, so a core ending
    // cleanly finishes writing its workspace: the application destroys its
    // client once, on its way out, after its event loop has ended. Not to be
    // destroyed from one of its own callbacks.
    ~CoreClient() override;

    CoreClient(const CoreClient &) = delete;
    CoreClient &operator=(const CoreClient &) = delete;

    QCoro::Task<QByteArray> call(QString method, QJsonObject params = {}) override;

    void setOnChange(Callback callback) override;
    void setOnTeamChange(Callback callback) override;
    void setOnExit(ExitCallback callback) override;
    void stop() override;
    bool end(std::chrono::milliseconds bound) override;

    const QString &nodePath() const { return m_nodePath; }
    const QString &corePath() const { return m_corePath; }
    const std::optional<QString> &dataDirectory() const { return m_dataDirectory; }

private:
    template <typename Work> void post(Work &&work);

    QString m_nodePath;
    QString m_corePath;
    std::optional<QString> m_dataDirectory;
    QThread m_thread;
    CoreConnection *m_connection = nullptr; // owned by m_thread's lifetime
};

} // namespace kelm
