// Controls quitting. Every way of quitting (the Quit command, the session ending, SIGTERM, SIGINT, SIGHUP)
// goes through requestQuit(), which commits titles being edited and waits for the outline writer, saying so,
// for at most the decision's bound (QuitPlan). It refuses while outline changes stay queued after the writer
// stopped on a failure; when the core has ended, when the bound passes, or for SIGTERM, which is never
// refused, the changes still queued are kept for the next start and the quit goes on.
#pragma once

#include "shell/quit_plan.h"

#include <QObject>
#include <QPointer>
#include <QString>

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

    // Installs, at most once, the watcher that turns SIGTERM, SIGINT and SIGHUP into requestQuit(): a logout
    // or a shutdown ends the application as the Quit command does, keeping the titles being typed. Returns
    // whether a watcher is installed.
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
    // The session is about to end: titles being typed are committed, the writer is waited for within the
    // decision's bound (the window saying so) and what is still queued is kept for the next start. Nothing
    // quits here: the session's end does. False only when queued changes could not be kept, which is the
    // one reason to refuse the logout. What the writer writes after all is taken back from what was kept.
    bool keepForSessionEnd();
    // Quitting was approved and the model stopped.
    bool finished() const { return m_finished; }

    static QString refusal();          // "Save or discard the pending outline changes before quitting."
    static QString waitingForWrites(); // "Waiting for outline changes to be written…"
    // The line while the writer is waited for `bound`: what is waited for, and what happens at the bound (a
    // quit goes on; the session's end only keeps them).
    static QString waitingLine(std::chrono::milliseconds bound, bool quitting);

    // How long a quit waits for the outline writer before it keeps the changes for the next start.
    void setDecisionBound(std::chrono::milliseconds bound) { m_decisionBound = bound; }
    std::chrono::milliseconds decisionBound() const { return m_decisionBound; }
    // What a quit still deciding waits for, for the main window to show; empty otherwise.
    const QString &waiting() const { return m_waiting; }

signals:
    void terminationDecided(bool proceed);
    void quitApproved();
    void waitingChanged();

private:
    QCoro::Task<void> decideLater();
    QCoro::Task<void> forgetKeptOnceWritten();
    // Decides quit `quit` unless it was decided already; `atTheBound` when its time is up.
    void conclude(quint64 quit, bool atTheBound);
    void setWaiting(const QString &text);
    void finish();
    void terminate();

    QPointer<AppModel> m_model;
    bool m_pending = false;
    bool m_watcherInstalled = false;
    bool m_finished = false;
    bool m_terminating = false;
    quint64 m_quit = 0; // the last quit that waited for a decision
    QString m_waiting;
    std::chrono::milliseconds m_decisionBound = QuitPlan{}.decision;
};

} // namespace kelm
