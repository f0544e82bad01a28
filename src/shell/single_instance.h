// One running copy per user and workspace: a later launch hands over to the running one, which brings its
// main window back, and then ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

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
    // asked to show its window.
    bool claim();
    QString name() const { return m_name; }

signals:
    // A later launch asked for the main window.
    void activationRequested();

private:
    bool handOver();

    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
};

} // namespace kelm
