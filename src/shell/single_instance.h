// One running copy per user and workspace: a later launch hands over to the running one, which brings its
// main window back, and then ends. The launch's activation goes along, for the running copy to end that
// launch's startup with.
#pragma once

#include "platform/launch_activation.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <optional>

namespace kelm {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is a socket path; see serverName().
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's copy for a workspace suffix, in the runtime folder.
    static QString serverName(const QString &workspaceSuffix);

    // True when this process is now the running copy: it holds the lock file beside the socket until it
    // ends, so of launches racing each other exactly one claims. False when another copy runs; it has been
    // asked to show its window, with `launch`.
    bool claim(const LaunchActivation &launch = {});
    // On the way out: a later launch is no longer answered (there is no window left to bring back), so it
    // waits for the lock this copy holds until it ends, and then runs itself.
    void stopListening() { m_server.close(); }
    QString name() const { return m_name; }

    // The one line a later launch sends: "show", then each part of its activation that it has, as
    // "startup-id=" or "activation-token=" and the value percent-encoded, after a space.
    static QByteArray request(const LaunchActivation &launch);
    // The activation of a request line (without its line feed); none for anything but "show". Parts it
    // does not know are passed over, so that a later version can add some.
    static std::optional<LaunchActivation> parseRequest(const QByteArray &line);

signals:
    // A later launch asked for the main window.
    void activationRequested(const kelm::LaunchActivation &launch);

private:
    bool handOver(const LaunchActivation &launch);

    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
};

} // namespace kelm
