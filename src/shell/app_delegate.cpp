#include "shell/app_delegate.h"

#include "platform/detached_task.h"
#include "shell/quit_clock.h"
#include "shell/termination_signal.h"
#include "state/app_model.h"

#include <QTimer>

#include <cstdio>

namespace kelm {

namespace {

void warnUnwritten(qsizetype changes) {
    std::fprintf(stderr, "kelm: ended by a signal with %lld outline changes not written\n",
                 static_cast<long long>(changes));
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

QString AppDelegate::refusal() {
    return QStringLiteral("Save or discard the pending outline changes before quitting.");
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
    if (model->outlineWriterRunning()) {
        co_await model->waitForOutlineWriter();
        if (!self || !model)
            co_return;
    }
    // With the core gone nothing can be saved now, so nothing is refused for it: the changes are kept
    // for the next start instead.
    const bool proceed = model->outlineChanges().isEmpty() || model->keepOutlineChangesForNextStart();
    if (!proceed && m_terminating) {
        warnUnwritten(model->outlineChanges().size());
        emit terminationDecided(true);
        co_return;
    }
    if (!proceed)
        model->setErrorMessage(refusal());
    emit terminationDecided(proceed);
}

void AppDelegate::terminate() {
    // A logout or a service stop is followed by a kill that nobody can refuse: what the writer has not
    // written by then is lost either way, so the application ends on its own terms, its core included.
    m_terminating = true;
    QTimer::singleShot(m_terminationBound, this, [this] {
        if (m_finished || !m_pending)
            return;
        warnUnwritten(m_model ? m_model->outlineChanges().size() : 0);
        m_pending = false;
        finish();
    });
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
    willTerminate();
    emit quitApproved();
}

} // namespace kelm
