// Pairs the application with Corvanta Access and saves the result as an integration connection. The core
// brokers the flow: it hands out a link and a verification text, Access opens the link and asks the owner
// to approve, and the core's status then carries an access token and a profile id. The token goes to the
// keyring under a new reference and the connection is validated and saved as a local ("stdio") one under
// the credential journal's lock; the new connection is then tested once.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class CoreCalling;
class IntegrationCredentialJournal;

class AccessPairingModel : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<QCoro::Task<void>(QString url, QString applicationPath)>;
    using TokenSaver = std::function<QCoro::Task<void>(QString token, QString reference)>;

    // Empty collaborators mean the defaults: open(), the shared journal, the application's token store.
    explicit AccessPairingModel(Opener openApplication = {}, IntegrationCredentialJournal *journal = nullptr,
                                TokenSaver saveToken = {}, QObject *parent = nullptr);
    ~AccessPairingModel() override;

    // "idle", "starting", "waiting", "saving", "ready", "saved" or "failed".
    QString phase() const { return m_phase; }
    QString verification() const { return m_verification; }
    std::optional<QString> error() const { return m_error; }
    QString profileId() const { return m_profileId; }
    std::optional<QString> flowId() const { return m_flowId; }
    bool busy() const { return isBusyPhase(m_phase); }
    static bool isBusyPhase(const QString &phase);

    // Starts a pairing unless one is busy; the outcome shows in phase() and error(), never as a throw.
    // `saved` is called once the connection is saved, before its test. `client` must outlive the pairing.
    void start(CoreCalling &client, QString appPath, QString name, std::function<void()> saved);
    // Stops a pairing that is not saving and tells the core to drop its flow.
    void cancel();

    // Opens `url` with the program at `applicationPath`, without a shell.
    static QCoro::Task<void> open(QString url, QString applicationPath);

    // How long to wait between status requests.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

signals:
    void changed();

private:
    struct Run;

    QCoro::Task<void> pair(std::shared_ptr<Run> run, CoreCalling *client, QString appPath, QString name,
                           std::function<void()> saved);
    void setPhase(const QString &phase);

    Opener m_open;
    IntegrationCredentialJournal *m_journal;
    TokenSaver m_saveToken;
    std::chrono::milliseconds m_pollInterval{750};

    QString m_phase = QStringLiteral("idle");
    QString m_verification;
    std::optional<QString> m_error;
    QString m_profileId;
    std::optional<QString> m_flowId;
    CoreCalling *m_client = nullptr;
    std::shared_ptr<Run> m_run;
};

// The parameters of a paired connection, for "team.integrations.validate" and ".save".
QJsonObject pairedConnectionParams(const QString &id, const QString &name, const QString &appPath,
                                   const QString &profileId, const QString &credentialRef);

} // namespace kelm
