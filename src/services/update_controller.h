// Software updates: checks an HTTPS feed, downloads the signed archive it names, verifies its Ed25519ph
// signature with the key of this build, unpacks it beside the bundle and, once the unpacked bundle is
// the announced version, swaps the two folders when the owner chooses "Install and Relaunch" and the
// application quits through its one quit path.
#pragma once

#include "services/update_feed.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelm {

struct UpdateSettings {
    QString feedURL;
    QByteArray publicKey; // 32 bytes
    QString version;      // of the running build
    QString build;
    QString bundlePath;                    // the ".app" folder that is replaced
    QList<QSslCertificate> caCertificates; // trusted beside the system's; tests put their own here
    qint64 maxFeedBytes = 256 * 1024;
    qint64 maxArchiveBytes = qint64(2) << 30;
    // Starts the installed program once this process has ended; the application's waits for its pid.
    std::function<bool(const QString &program)> relaunch;
};

class UpdateController : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Checking, UpToDate, Available, Downloading, Staged, Failed };

    // The running bundle's settings from its Info.json.
    explicit UpdateController(const QJsonObject &bundleInfo, QObject *parent = nullptr);
    UpdateController(UpdateSettings settings, bool configured, QObject *parent = nullptr);
    ~UpdateController() override;

    // An https feed address, a padded Base64 signing key of exactly 32 bytes, and no development workspace
    // id.
    static bool configured(const QJsonObject &bundleInfo);
    bool isConfigured() const { return m_configured; }

    Phase phase() const { return m_phase; }
    // What the dialog says in the current phase.
    QString message() const { return m_message; }
    const std::optional<UpdateFeed> &feed() const { return m_feed; }
    qint64 received() const { return m_received; }
    QString currentVersion() const { return m_settings.version; }
    QString currentBuild() const { return m_settings.build; }
    // The unpacked bundle waiting to be installed; empty unless staged.
    QString stagedBundle() const { return m_staged; }
    bool installPending() const { return m_installPending; }

    // Never throw: outcomes land in phase() and message().
    QCoro::Task<void> check();
    QCoro::Task<void> download();
    // Asks for the quit that installs the staged bundle; the shell's quit path calls install().
    void requestInstall();
    // Swaps the staged bundle in place of the running one and starts it; false with message() on failure,
    // the running bundle left as it was.
    bool install();

    static inline const QString unreadableFeed =
        QStringLiteral("The update feed could not be read. Try again later.");

signals:
    void changed();
    void installRequested();

private:
    void set(Phase phase, QString message);
    void refuse(const QString &reason);
    void discardStaging();

    UpdateSettings m_settings;
    bool m_configured;
    Phase m_phase = Phase::Idle;
    QString m_message;
    std::optional<UpdateFeed> m_feed;
    qint64 m_received = 0;
    QString m_staging; // the folder beside the bundle that holds the download and what it unpacks to
    QString m_staged;
    bool m_busy = false;
    bool m_installPending = false;
};

} // namespace kelm
