#include "shell/app_delegate.h"

#include "platform/log_areas.h"

#include "model/count_text.h"
#include "platform/detached_task.h"
#include "shell/quit_clock.h"
#include "shell/termination_signal.h"
#include "state/app_model.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace kelm {

namespace {

void warnUnwritten(qsizetype changes) {
    qCWarning(logQuit, "quit with %lld outline changes neither written nor kept",
              static_cast<long long>(changes));
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

QString AppDelegate::refusal() {
    return QStringLiteral("Save or discard the pending outline changes before quitting.");
}

QString AppDelegate::waitingForWrites() {
    return QStringLiteral("Waiting for outline changes to be written\u2026");
}

QString AppDelegate::waitingLine(std::chrono::milliseconds bound, bool quitting) {
    const qint64 seconds = std::max<qint64>(1, (bound.count() + 999) / 1000);
    const QString within = countText(seconds, QStringLiteral("second"), QStringLiteral("seconds"));
    return waitingForWrites() + QLatin1Char(' ') +
           (quitting ? QStringLiteral("If they aren\u2019t written within %1, Kelm keeps them for the next "
                                      "start and quits.")
                     : QStringLiteral("If they aren\u2019t written within %1, Kelm keeps them for the next "
                                      "start."))
               .arg(within);
}

bool AppDelegate::handleTermination() {
    if (m_watcherInstalled)
        return m_watcherInstalled;
    TerminationSignal *watcher = TerminationSignal::install();
    if (!watcher)
        return false;
    connect(watcher, &TerminationSignal::received, this, &AppDelegate::terminate);
    m_watcherInstalled = true;
    return true;
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate() {
    if (!m_model)
        return TerminateReply::Now;
    m_model->commitInlineDrafts();
    if (m_model->outlineChanges().isEmpty())
        return TerminateReply::Now;
    detach(decideLater(), "deciding whether to quit");
    return TerminateReply::Later;
}

QCoro::Task<void> AppDelegate::decideLater() {
    const QPointer<AppDelegate> self(this);
    const QPointer<AppModel> model = m_model;
    const quint64 quit = ++m_quit;
    if (model->outlineWriterRunning()) {
        setWaiting(waitingLine(m_decisionBound, true));
        QTimer::singleShot(m_decisionBound, this, [this, quit] { conclude(quit, true); });
        co_await model->waitForOutlineWriter();
        if (!self || !model)
            co_return;
    }
    conclude(quit, false);
}

void AppDelegate::conclude(quint64 quit, bool atTheBound) {
    if (quit != m_quit || !m_pending || m_finished || !m_model)
        return; // decided already
    AppModel &model = *m_model;
    // With the core gone nothing can be saved now, so nothing is refused for it: the changes are kept
    // for the next start instead.
    bool proceed = model.outlineChanges().isEmpty() || model.keepOutlineChangesForNextStart();
    // So they are once the writer had its time, and for a signal, which nobody is there to refuse.
    if (!proceed && (atTheBound || m_terminating))
        proceed = model.keepOutlineChanges();
    if (!proceed && m_terminating) {
        warnUnwritten(model.outlineChanges().size());
        proceed = true;
    }
    setWaiting(QString());
    if (!proceed)
        model.setErrorMessage(refusal());
    emit terminationDecided(proceed);
}

bool AppDelegate::keepForSessionEnd() {
    if (!m_model || m_finished)
        return true; // a quit under way kept what it could
    const QPointer<AppModel> model = m_model;
    model->commitInlineDrafts();
    if (model->outlineChanges().isEmpty())
        return true;
    if (model->outlineWriterRunning()) {
        setWaiting(waitingLine(m_decisionBound, false));
        QEventLoop loop;
        const QPointer<QEventLoop> waiting(&loop);
        QTimer::singleShot(m_decisionBound, &loop, &QEventLoop::quit);
        detach(
            [](QPointer<AppModel> model, QPointer<QEventLoop> loop) -> QCoro::Task<void> {
                const bool there = co_await model->waitForOutlineWriter();
                if (there && loop)
                    loop->quit();
            }(model, waiting),
            "waiting for the outline writer at the session's end");
        loop.exec();
        if (!m_pending)
            setWaiting(QString());
        if (!model)
            return true;
    }
    if (model->outlineChanges().isEmpty())
        return true;
    if (!model->keepOutlineChanges()) {
        model->setErrorMessage(refusal());
        return false;
    }
    detach(forgetKeptOnceWritten(), "taking back the changes kept at the session's end");
    return true;
}

QCoro::Task<void> AppDelegate::forgetKeptOnceWritten() {
    const QPointer<AppModel> model = m_model;
    // Written after all (the writer had the time, or the session did not end): kept as well, the next
    // start would write them twice.
    const bool there = co_await model->waitForOutlineWriter();
    if (there && model && model->outlineChanges().isEmpty())
        model->forgetKeptOutlineChanges();
}

void AppDelegate::setWaiting(const QString &text) {
    if (m_waiting == text)
        return;
    m_waiting = text;
    emit waitingChanged();
}

void AppDelegate::terminate() {
    // A logout or a service stop is followed by a kill that nobody can refuse: the application ends on its
    // own terms within the decision's bound, its core included, keeping what the writer has not written.
    m_terminating = true;
    requestQuit();
}

void AppDelegate::willTerminate() {
    if (m_model)
        m_model->stop();
}

void AppDelegate::requestQuit() {
    if (m_pending || m_finished)
        return;
    QuitClock::process().start();
    m_pending = true;
    // Listen first: the decision may come before shouldTerminate() returns.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &AppDelegate::terminationDecided, this, [this, connection](bool proceed) {
        disconnect(*connection);
        m_pending = false;
        if (proceed)
            finish();
        else
            QuitClock::process().cancel();
    });
    const TerminateReply reply = shouldTerminate();
    if (reply == TerminateReply::Later)
        return;
    disconnect(*connection);
    m_pending = false;
    if (reply == TerminateReply::Now)
        finish();
    else
        QuitClock::process().cancel();
}

void AppDelegate::finish() {
    if (m_finished)
        return;
    m_finished = true;
    QuitClock::process().decided();
    willTerminate();
    emit quitApproved();
}

} // namespace kelm
