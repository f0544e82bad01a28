/*
 * Checks a feed for a newer version, downloads and verifies its archive beside the running bundle,
 * and swaps the bundles on request. check() has to reach Available before download() does
 * anything, and download() has to reach Staged before requestInstall() and install() do. The phase
 * and message tell the interface where things stand, and m_busy keeps a second check or download
 * out while one is suspended. The download and the unpacked bundle live in one staging folder,
 * which is removed when an update is refused.
 */
#include "services/update_controller.h"

#include "model/text_parts.h"
#include "platform/awaitable_event.h"
#include "platform/bundle_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

#include <memory>

namespace kelm {

namespace {

// Starts with a space because it is appended to a finished sentence.
const QString nothingInstalled = QStringLiteral(" Nothing was installed.");

QString label(const QString &version, const QString &build) {
    return withNote(version, build);
}

QNetworkRequest request(const QUrl &url, const UpdateSettings &settings) {
    QNetworkRequest out(url);
    // Counts time without any bytes moving, in milliseconds, so a slow download that keeps moving
    // is not cut off after 30 seconds.
    out.setTransferTimeout(30000);
    // An HTTPS address may not be redirected to plain HTTP.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!settings.caCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Added to the system's certificates, which stay valid.
        ssl.addCaCertificates(settings.caCertificates);
        out.setSslConfiguration(ssl);
    }
    return out;
}

// How a transfer ended.
struct Transfer {
    bool ok = false;      // finished with status 200 and no error
    bool tooLong = false; // more bytes came than the receiver would take
};

// Gets `url`, handing each chunk of the body to `receive`, which returns false to stop (too much).
QCoro::Task<Transfer> fetch(QNetworkAccessManager &network, QNetworkRequest request,
                            std::function<bool(const QByteArray &)> receive) {
    // The reply belongs to this coroutine, and `network` has to outlive it: callers keep both in
    // one frame until the transfer is done.
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply *raw = reply.get();
    auto transfer = std::make_shared<Transfer>();
    AwaitableEvent finished;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, receive] {
        // The abort is only queued, so more data can arrive before it runs; the receiver must not
        // be called again after it has said stop.
        if (transfer->tooLong)
            return;
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The body of an error page is not handed on, so it cannot be mixed into the feed or the
        // archive.
        if (status.isValid() && status.toInt() != 200)
            return;
        if (!receive(raw->readAll())) {
            transfer->tooLong = true;
            // Not from inside the reply's own signal.
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    QObject::connect(raw, &QNetworkReply::finished, raw, [&finished] { finished.notify(); });
    // A reply that has already finished will not signal again, and waiting for it would not end.
    if (!raw->isFinished()) {
        const bool notified = co_await finished.wait();
        Q_UNUSED(notified);
    }
    // Bytes still unread when the reply finished are handed over here, under the same limit.
    if (!transfer->tooLong && raw->bytesAvailable() > 0 &&
        raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && !receive(raw->readAll()))
        transfer->tooLong = true;
    transfer->ok = !transfer->tooLong && raw->error() == QNetworkReply::NoError &&
                   raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // `finished` is destroyed before the reply, and the handler refers to it; no signal may reach
    // it from the reply's own destruction.
    raw->disconnect();
    co_return *transfer;
}

// Gives the exit code, or -1 when the program did not start or crashed.
QCoro::Task<int> runProcess(const QString &program, const QStringList &arguments) {
    QProcess process;
    AwaitableEvent finished;
    QObject::connect(&process, &QProcess::finished, &process, [&finished] { finished.notify(); });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [&finished](QProcess::ProcessError error) {
        // A program that fails to start sends no finished signal, so this is what ends the wait.
        // Other errors are left to that signal.
        if (error == QProcess::FailedToStart)
            finished.notify();
    });
    process.start(program, arguments);
    const bool notified = co_await finished.wait();
    Q_UNUSED(notified);
    if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart)
        co_return -1;
    co_return process.exitCode();
}

UpdateSettings settingsFrom(const QJsonObject &info) {
    UpdateSettings settings;
    settings.feedURL = info.value(QStringLiteral("KelmUpdateFeedURL")).toString();
    // A key that cannot be decoded becomes empty bytes, which download() refuses by their size.
    settings.publicKey = updates::decodeKey(info.value(QStringLiteral("KelmUpdatePublicKey")).toString(), 32)
                             .value_or(QByteArray());
    settings.version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    settings.build = info.value(QStringLiteral("CFBundleVersion")).toString();
    settings.bundlePath = QFileInfo(BundlePaths::current().contentsDirectory()).absolutePath();
    return settings;
}

// Waits for this process to end, then starts the program: a second instance started earlier would hand
// itself over to this one and leave.
bool relaunchAfterExit(const QString &program) {
    // Signal 0 only asks whether the process exists. The program's path is passed as an argument
    // after the script and arrives as $0, so spaces or quotes in it need no escaping.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$0\"")
                               .arg(QCoreApplication::applicationPid());
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program});
}

std::optional<QJsonObject> readInfo(const QString &bundle) {
    QFile file(bundle + QStringLiteral("/Contents/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

UpdateController::UpdateController(const QJsonObject &bundleInfo, QObject *parent)
    : UpdateController(settingsFrom(bundleInfo), configured(bundleInfo), parent) {}

UpdateController::UpdateController(UpdateSettings settings, bool configured, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_configured(configured) {
    if (!m_settings.relaunch)
        m_settings.relaunch = relaunchAfterExit;
    // A positive result means the library was already set up, so only a negative one is a failure.
    if (sodium_init() < 0)
        m_configured = false; // no verifier, no updates
}

UpdateController::~UpdateController() {
    // The path of a staged update is kept in memory only, so one that was not asked for is removed
    // with the controller.
    if (!m_installPending)
        discardStaging();
}

bool UpdateController::configured(const QJsonObject &bundleInfo) {
    // The presence of this key is enough to turn updates off, whatever its value.
    if (bundleInfo.contains(QStringLiteral("KelmDevelopmentWorkspaceID")))
        return false;
    const QJsonValue feed = bundleInfo.value(QStringLiteral("KelmUpdateFeedURL"));
    const QJsonValue key = bundleInfo.value(QStringLiteral("KelmUpdatePublicKey"));
    if (!feed.isString() || !key.isString())
        return false;
    // QUrl lower-cases the scheme, so its exact spelling is checked on the text.
    const QUrl url(feed.toString(), QUrl::StrictMode);
    if (!feed.toString().startsWith(QLatin1String("https:")) || !url.isValid() || url.host().isEmpty())
        return false;
    return updates::decodeKey(key.toString(), 32).has_value();
}

void UpdateController::set(Phase phase, QString message) {
    m_phase = phase;
    m_message = std::move(message);
    emit changed();
}

// For failures that make the staged files useless: they are deleted before the phase changes, so a
// listener of changed() finds them gone.
void UpdateController::refuse(const QString &reason) {
    discardStaging();
    set(Phase::Failed, reason + nothingInstalled);
}

void UpdateController::discardStaging() {
    // An empty path means the working directory to QDir, so removing without this check would
    // delete that directory. The check also makes a repeated call harmless.
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
    m_staging.clear();
    m_staged.clear();
}

QCoro::Task<void> UpdateController::check() {
    // A staged update blocks a new check, which would overwrite the Staged phase that install()
    // depends on.
    if (!m_configured || m_busy || m_phase == Phase::Staged)
        co_return;
    m_busy = true;
    set(Phase::Checking, QStringLiteral("Checking for updates\u2026"));
    const QPointer<UpdateController> self(this);
    QNetworkAccessManager network;
    // Shared with the receiver. Neither touches the controller, so the transfer can end normally
    // after the controller is gone.
    auto body = std::make_shared<QByteArray>();
    const qint64 limit = m_settings.maxFeedBytes;
    QNetworkRequest feedRequest = request(QUrl(m_settings.feedURL), m_settings);
    QCoro::Task<Transfer> fetching = fetch(network, feedRequest, [body, limit](const QByteArray &chunk) {
        // Tested before appending, so the body never grows beyond the limit.
        if (body->size() + chunk.size() > limit)
            return false;
        body->append(chunk);
        return true;
    });
    const Transfer transfer = co_await std::move(fetching);
    if (!self)
        co_return;
    // Cleared before set() sends changed(), so a listener may start the next step from its
    // handler.
    m_busy = false;
    // A feed that is too long was reached, so it is reported below as unreadable and not as a
    // connection problem.
    if (!transfer.ok && !transfer.tooLong) {
        set(Phase::Failed,
            QStringLiteral("The update feed could not be reached. Check your connection and try "
                           "again later."));
        co_return;
    }
    std::optional<UpdateFeed> feed =
        transfer.tooLong ? std::nullopt : UpdateFeed::parse(*body, QUrl(m_settings.feedURL));
    if (!feed) {
        set(Phase::Failed, unreadableFeed);
        co_return;
    }
    // Replaced only by a feed that could be read; download() takes its address, length and
    // signature from here.
    m_feed = std::move(feed);
    if (!updates::isNewer(m_feed->version, m_feed->build, m_settings.version, m_settings.build)) {
        set(Phase::UpToDate, QStringLiteral("Corvanta Kelm ") + label(m_settings.version, m_settings.build) +
                                 QStringLiteral(" is up to date. The update feed offers ") +
                                 label(m_feed->version, m_feed->build) +
                                 QStringLiteral(", which is not newer.") + nothingInstalled);
        co_return;
    }
    set(Phase::Available, QStringLiteral("Corvanta Kelm ") + label(m_feed->version, m_feed->build) +
                              QStringLiteral(" is available. You have ") +
                              label(m_settings.version, m_settings.build) + QLatin1Char('.'));
}

QCoro::Task<void> UpdateController::download() {
    if (m_busy || m_phase != Phase::Available || !m_feed)
        co_return;
    // A copy, so that the announced length, signature and version stay the same across the waits
    // below.
    const UpdateFeed feed = *m_feed;
    if (feed.url.scheme() != QLatin1String("https") || feed.url.host().isEmpty()) {
        refuse(QStringLiteral("The update feed names an archive address that is not HTTPS."));
        co_return;
    }
    // Judged by the announced length, before a folder is made or a byte is fetched.
    if (feed.length > m_settings.maxArchiveBytes) {
        refuse(QStringLiteral("The update is larger than Corvanta Kelm accepts."));
        co_return;
    }
    // Beside the bundle, so that installing is a rename within one file system.
    const QString parent = QFileInfo(m_settings.bundlePath).absolutePath();
    discardStaging();
    // For a bundle at /opt/Kelm.app this gives /opt/.kelm-update- followed by 12 random hex
    // digits, so folders of separate attempts do not meet.
    m_staging =
        parent + QStringLiteral("/.kelm-update-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!QDir().mkpath(m_staging + QStringLiteral("/unpacked"))) {
        m_staging.clear();
        set(Phase::Failed,
            QStringLiteral("The update could not be saved beside Corvanta Kelm. Check that its "
                           "folder can be written.") +
                nothingInstalled);
        co_return;
    }
    const QString archivePath = m_staging + QStringLiteral("/update.tar.gz");
    auto archive = std::make_shared<QFile>(archivePath);
    if (!archive->open(QIODevice::WriteOnly)) {
        refuse(QStringLiteral("The update could not be saved beside Corvanta Kelm."));
        co_return;
    }

    m_busy = true;
    m_received = 0;
    set(Phase::Downloading,
        QStringLiteral("Downloading ") + label(feed.version, feed.build) + QStringLiteral("\u2026"));
    const QPointer<UpdateController> self(this);
    // Ed25519ph signs a hash of the data, so the archive is hashed chunk by chunk as it arrives
    // and is neither held in memory nor read again.
    auto state = std::make_shared<crypto_sign_ed25519ph_state>();
    crypto_sign_ed25519ph_init(state.get());
    auto received = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);
    const qint64 length = feed.length;
    QNetworkAccessManager network;
    QNetworkRequest archiveRequest = request(feed.url, m_settings);
    QCoro::Task<Transfer> fetching =
        fetch(network, archiveRequest,
              [self, archive, state, received, writeFailed, length](const QByteArray &chunk) {
                  // Tested before the chunk is used: with 1000 bytes announced and 900 received, a
                  // chunk of 200 stops the transfer, and none of it is counted, hashed or written.
                  if (*received + chunk.size() > length)
                      return false;
                  *received += chunk.size();
                  crypto_sign_ed25519ph_update(state.get(),
                                               reinterpret_cast<const unsigned char *>(chunk.constData()),
                                               quint64(chunk.size()));
                  // Only noted here; the transfer runs on and the failure is reported after it
                  // ends.
                  if (archive->write(chunk) != chunk.size())
                      *writeFailed = true;
                  // The receiver can outlive the controller. What it writes to is shared, and only
                  // the progress needs the controller.
                  if (self) {
                      self->m_received = *received;
                      emit self->changed();
                  }
                  return true;
              });
    const Transfer transfer = co_await std::move(fetching);
    // Done before the controller is checked, so the file is closed on each path. It also writes
    // out what is still buffered, as tar opens the archive by its path.
    archive->close();
    if (!self)
        co_return;
    m_busy = false;
    // This goes first because a transfer that was too long also has ok false and would get the
    // wrong message below.
    if (transfer.tooLong) {
        refuse(QStringLiteral("The download is larger than the update feed announced."));
        co_return;
    }
    if (!transfer.ok || *writeFailed) {
        refuse(*writeFailed ? QStringLiteral("The update could not be saved beside Corvanta Kelm.")
                            : QStringLiteral("The update could not be downloaded. Try again later."));
        co_return;
    }
    if (*received != length) {
        refuse(QStringLiteral("The download is smaller than the update feed announced."));
        co_return;
    }
    // The size goes first because the verifier reads a fixed number of bytes from the key. The
    // signature is checked before unpacking, so tar is not run on an archive that does not match
    // the key.
    if (m_settings.publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        crypto_sign_ed25519ph_final_verify(
            state.get(), reinterpret_cast<const unsigned char *>(feed.signature.constData()),
            reinterpret_cast<const unsigned char *>(m_settings.publicKey.constData())) != 0) {
        refuse(QStringLiteral("The update’s signature does not match this build’s key."));
        co_return;
    }

    // Nothing suspends or signals between the clearing above and this line, so no other check or
    // download can slip in.
    m_busy = true;
    set(Phase::Downloading,
        QStringLiteral("Unpacking ") + label(feed.version, feed.build) + QStringLiteral("\u2026"));
    const QString unpacked = m_staging + QStringLiteral("/unpacked");
    // The two options give the unpacked files to the current user and apply that user's umask,
    // whatever owner and mode the archive records.
    QCoro::Task<int> unpacking = runProcess(
        QStringLiteral("tar"), {QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), unpacked,
                                QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    const int status = co_await std::move(unpacking);
    if (!self)
        co_return;
    m_busy = false;
    if (status != 0) {
        refuse(QStringLiteral("The update archive could not be unpacked."));
        co_return;
    }
    const QStringList bundles =
        QDir(unpacked).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one application folder has to lie at the top of the archive; with none or several
    // there is no telling which to install.
    const std::optional<QJsonObject> info =
        bundles.size() == 1 ? readInfo(unpacked + QLatin1Char('/') + bundles.first()) : std::nullopt;
    if (!info) {
        refuse(QStringLiteral("The update archive holds no Corvanta Kelm application."));
        co_return;
    }
    const QString version = info->value(QStringLiteral("CFBundleShortVersionString")).toString();
    const QString build = info->value(QStringLiteral("CFBundleVersion")).toString();
    // The signature covers only the archive's bytes, not the version in the feed. A correctly
    // signed archive of another version gets this far and is refused here.
    if (version != feed.version || build != feed.build) {
        refuse(QStringLiteral("The downloaded application is version ") + label(version, build) +
               QStringLiteral(", not the ") + label(feed.version, feed.build) +
               QStringLiteral(" the update feed announced."));
        co_return;
    }
    QFile::remove(archivePath);
    // Set only after all the checks have passed; install() moves whatever this names.
    m_staged = unpacked + QLatin1Char('/') + bundles.first();
    set(Phase::Staged, QStringLiteral("Corvanta Kelm ") + label(feed.version, feed.build) +
                           QStringLiteral(" is ready. Install it and relaunch when you are ready."));
}

void UpdateController::requestInstall() {
    if (m_phase != Phase::Staged || m_staged.isEmpty())
        return;
    // Set before the signal, because a listener may call install() directly and that clears it
    // again.
    m_installPending = true;
    emit installRequested();
}

// Swaps the bundles with two renames: the running one goes to previous.app in the staging folder,
// then the staged one takes its path. The update therefore gets the old folder's name, whatever it
// was called in the archive.
bool UpdateController::install() {
    m_installPending = false;
    if (m_phase != Phase::Staged || m_staged.isEmpty())
        return false;
    const QString bundle = m_settings.bundlePath;
    const QString previous = m_staging + QStringLiteral("/previous.app");
    QDir dir;
    // When this first rename fails, the running bundle is still where it was.
    if (!dir.rename(bundle, previous)) {
        set(Phase::Failed, QStringLiteral("Corvanta Kelm could not be replaced. Check that its folder can be "
                                          "written.") +
                               nothingInstalled);
        return false;
    }
    if (!dir.rename(m_staged, bundle)) {
        // The bundle's path is empty at this point, so the old one is moved back before the
        // failure is reported.
        dir.rename(previous, bundle);
        set(Phase::Failed, QStringLiteral("The update could not be moved into place.") + nothingInstalled);
        return false;
    }
    m_staged.clear();
    const QString staging = m_staging;
    // Both paths are cleared once the swap is done, so the destructor has nothing left to remove.
    m_staging.clear();
    // The old bundle's files stay mapped for this process until it ends; their names can go now.
    QDir(staging).removeRecursively();
    // The default relaunch only starts a waiting shell. The new program appears once this process
    // has ended, so the caller has to quit after a true result.
    m_settings.relaunch(bundle + QStringLiteral("/Contents/MacOS/kelm"));
    set(Phase::Idle, QString());
    return true;
}

} // namespace kelm
