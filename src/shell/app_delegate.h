// Controls quitting. Every way of quitting (the Quit command, the session ending, SIGTERM) goes through
// requestQuit(), which commits titles being edited, waits for the outline writer and refuses while
// outline changes stay queued, unless the core has ended: then they are kept for the next start and the quit
// goes on. SIGTERM alone is never refused: it ends the application within a bound.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace kelm {

class AppModel;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Now, Later, Cancel };

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    AppModel *model() const { return m_model; }
    // Until a model is set the application may quit at once.
    void setModel(AppModel *model) { m_model = model; }

    // Installs, at most once, the watcher that turns SIGTERM into requestQuit(): a logout or a shutdown
    // ends the application as the Quit command does, keeping the titles being typed. Returns whether a
    // watcher is installed.
    bool handleTermination();
    bool terminationWatcherInstalled() const { return m_watcherInstalled; }

    // May the application quit? Later means a decision follows as terminationDecided().
    TerminateReply shouldTerminate();
    // The application is about to end: stops the model and with it the core.
    void willTerminate();

    // The one quit path. Emits quitApproved() once quitting may go on (after willTerminate()); a request
    // made while a decision is pending joins it.
    void requestQuit();
    bool decisionPending() const { return m_pending; }
    // Quitting was approved and the model stopped.
    bool finished() const { return m_finished; }

    static QString refusal(); // "Save or discard the pending outline changes before quitting."

    // How long SIGTERM waits for the outline writer before the application ends anyway.
    void setTerminationBound(std::chrono::milliseconds bound) { m_terminationBound = bound; }

signals:
    void terminationDecided(bool proceed);
    void quitApproved();

private:
    QCoro::Task<void> decideLater();
    void finish();
    void terminate();

    QPointer<AppModel> m_model;
    bool m_pending = false;
    bool m_watcherInstalled = false;
    bool m_finished = false;
    bool m_terminating = false;
    std::chrono::milliseconds m_terminationBound{5000};
};

} // namespace kelm
