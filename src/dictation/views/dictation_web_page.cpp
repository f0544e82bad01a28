/*
 * Runs the capture page in an off-the-record web engine page and turns its asynchronous script
 * functions into results the recorder can await. Commands go in as scripts; messages and outcomes
 * come back through a web channel object. An awaited call waits in a table under its id until the
 * page settles it, or until a stop, a dead render process or destruction fails it. Stopping is
 * final: the page is asked to close its capture, then this object deletes itself.
 */
#include "dictation/views/dictation_web_page.h"

#include "dictation/dictation_page_document.h"
#include "ui/markdown/own_document_page.h"

#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kelm {

namespace {

const QString pageStopped = QStringLiteral("The microphone connection stopped. Try again.");

// The channel object the shim talks to.
class DictationChannel : public QObject {
    Q_OBJECT
public:
    // Parented to the page it reports to, yet holds it weakly, so a late message finds null
    // instead of a destroyed page.
    explicit DictationChannel(DictationWebPage *page)
        : QObject(page)
        , m_page(page) {}
    Q_INVOKABLE void post(const QVariant &body) {
        if (m_page)
            m_page->receive(body);
    }
    Q_INVOKABLE void settle(const QString &callId, bool ok, const QVariant &value, const QString &error) {
        if (m_page)
            m_page->settle(callId, ok, value, error);
    }

private:
    QPointer<DictationWebPage> m_page;
};

// Gives the main frame `window.webkit.messageHandlers.dictation.postMessage`, queueing messages until the
// channel is up, and the function awaited calls report their outcome through.
const QString &channelShim() {
    // A message posted early is queued, then sent in its original order once the channel object
    // exists. If the transport is not there yet at document creation, connecting waits for
    // DOMContentLoaded. An undefined value is passed on as null.
    static const QString shim = withWebChannel(QStringLiteral(R"(
(function () {
  const queue = [];
  let channel = null;
  const send = (item) => {
    if (item.settle) channel.settle(item.settle[0], item.settle[1], item.settle[2], item.settle[3]);
    else channel.post(item.body);
  };
  const deliver = (item) => { if (channel) send(item); else queue.push(item); };
  window.webkit = {messageHandlers: {dictation: {postMessage: (body) => deliver({body})}}};
  Object.defineProperty(window, '__kelmSettle', {value: (id, ok, value, error) =>
    deliver({settle: [id, ok, value === undefined ? null : value, error]})});
  const connect = () => new QWebChannel(qt.webChannelTransport, (made) => {
    channel = made.objects.dictation;
    queue.splice(0).forEach(send);
  });
  if (window.qt && qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();
)"));
    return shim;
}

} // namespace

// Whatever matches none of the three cases is refused, plain http to the page's own host included.
bool DictationWebPage::allowsNavigation(const QUrl &url, bool ownLoadExpected, bool mainFrame) {
    // The document itself arrives as a data: URL with the synthetic origin as its base.
    if (OwnDocumentPage::isOwnDocument(url, ownLoadExpected, mainFrame))
        return true;
    if (url.scheme() == QLatin1String("https") && url.host() == QLatin1String(dictationPageHost))
        return true;
    return url.toString() == QLatin1String("about:blank");
}

// All four conditions must hold: with the right origin and the recorder's consent, a request for
// anything but audio alone is still denied.
bool DictationWebPage::allowsCapture(const QUrl &origin, int feature, bool recorderAllows) {
    return recorderAllows && origin.scheme() == QLatin1String("https") &&
           origin.host() == QLatin1String(dictationPageHost) && feature == QWebEnginePage::MediaAudioCapture;
}

DictationWebPage::DictationWebPage(QObject *parent)
    : DictationPage(parent)
    , m_profile(offTheRecordProfile(this)) {
    // The page is hidden and takes no mouse input, so no user gesture could ever unlock its
    // playback.
    m_profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page = new OwnDocumentPage(m_profile, this, &DictationWebPage::allowsNavigation);
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("dictation"), new DictationChannel(this));
    m_page->setWebChannel(channel);

    // The shim has to be in place before the first load, because it runs at document creation,
    // ahead of the page's own scripts.
    m_page->scripts().insert(mainFrameScript(QStringLiteral("dictationChannel"), channelShim(),
                                             QWebEngineScript::DocumentCreation));

    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok && !m_stopped)
            emit loaded();
    });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                // The recorder's consent is read when the page asks, not when it is built, so a
                // later change of it counts.
                const bool granted = !m_stopped && allowsCapture(origin, feature, captureAllowed());
                m_page->setFeaturePermission(origin, feature,
                                             granted ? QWebEnginePage::PermissionGrantedByUser
                                                     : QWebEnginePage::PermissionDeniedByUser);
            });
    // The flag is set before the waiting calls fail, so a caller that reacts by calling again is
    // refused at once instead of waiting on a dead process.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_terminated = true;
        failPending(pageStopped);
        if (!m_stopped)
            emit terminated();
    });

    m_view = new QWebEngineView;
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setAccessibleName(QString());
}

DictationWebPage::~DictationWebPage() {
    // Callers still awaiting an outcome get a failure, since no page will be left to settle their
    // calls.
    failPending(pageStopped);
    // The view, then the page, then the profile they were made with.
    delete m_view.data();
    delete m_page.data();
}

QWebEngineView *DictationWebPage::view() const {
    return m_view;
}

QWebEnginePage *DictationWebPage::webPage() const {
    return m_page;
}

qint64 DictationWebPage::renderProcessPid() const {
    return m_page ? m_page->renderProcessPid() : 0;
}

void DictationWebPage::load(const QString &script) {
    if (m_stopped || !m_page)
        return;
    // Must come right before setHtml: the navigation check lets the document's data: URL through
    // only as an expected load of one's own.
    static_cast<OwnDocumentPage *>(m_page.data())->expectOwnLoad();
    m_page->setHtml(dictationPageDocument(script), dictationPageOrigin());
}

void DictationWebPage::start() {
    // Not awaited and given no id: nothing here reports whether the start succeeded.
    if (!m_stopped && m_page)
        m_page->runJavaScript(QStringLiteral("window.kelmDictation.start()"), QWebEngineScript::MainWorld);
}

QCoro::Task<QVariant> DictationWebPage::answer(const QString &sdp) {
    // The description spans several lines, so it goes in as an escaped string literal rather than
    // as raw script text. The body has no return, so success yields null.
    return call(QStringLiteral("await window.kelmDictation.answer(") + scriptStringLiteral(sdp) +
                QLatin1Char(')'));
}

QCoro::Task<QVariant> DictationWebPage::mute() {
    return call(QStringLiteral("await window.kelmDictation.mute()"));
}

QCoro::Task<QVariant> DictationWebPage::whenConnected() {
    return call(QStringLiteral("await window.kelmDictation.whenConnected()"));
}

QCoro::Task<QVariant> DictationWebPage::finish() {
    // Unlike the other bodies this one returns its value, which becomes the result of the awaited
    // call.
    return call(QStringLiteral("return await window.kelmDictation.finish()"));
}

// runJavaScript does not wait for a promise, so the outcome takes the channel instead. If the
// first call is finish() and it resolves to "hi", the wrapper reports id "1", true and "hi", and
// settle() completes the entry "1". An exception arrives as false with its message.
QCoro::Task<QVariant> DictationWebPage::call(const QString &body) {
    auto pending = std::make_shared<DictationPageCall>();
    if (m_stopped || m_terminated || !m_page) {
        pending->failWith(pageStopped);
        return DictationPageCall::result(pending);
    }
    const QString id = QString::number(++m_nextCall);
    // Registered before the script runs, so that the outcome finds its entry however soon it
    // comes.
    m_pending.insert(id, pending);
    const QString script = QStringLiteral("(async () => { try { const value = await (async () => { ") + body +
                           QStringLiteral(" })(); window.__kelmSettle(") + scriptStringLiteral(id) +
                           QStringLiteral(", true, value, ''); } catch (e) { window.__kelmSettle(") +
                           scriptStringLiteral(id) +
                           QStringLiteral(", false, null, String((e && e.message) || e)); } })(); undefined");
    m_page->runJavaScript(script, QWebEngineScript::MainWorld);
    // Does not touch this page after it returns: the page may go while the call is awaited.
    return DictationPageCall::result(pending);
}

void DictationWebPage::settle(const QString &callId, bool ok, const QVariant &value, const QString &error) {
    // Taking the entry out lets a call settle once: a second outcome, or one arriving after
    // failPending(), finds nothing and is dropped.
    const std::shared_ptr<DictationPageCall> pending = m_pending.take(callId);
    if (!pending)
        return;
    if (ok)
        pending->succeed(value);
    else
        pending->failWith(error.isEmpty() ? QStringLiteral("The dictation page failed.") : error);
}

void DictationWebPage::receive(const QVariant &body) {
    if (!m_stopped)
        emit message(body);
}

void DictationWebPage::failPending(const QString &message) {
    // The table is emptied before the calls fail, so a call added or settled in reaction cannot
    // disturb this loop.
    const auto pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<DictationPageCall> &call : pending)
        call->failWith(message);
}

void DictationWebPage::stop() {
    if (m_stopped)
        return;
    // Set first, so that from here on new calls fail, and messages, loads and capture requests are
    // turned away while the page winds down.
    m_stopped = true;
    failPending(pageStopped);
    // With no live page to run the script, there is nothing to wait for.
    if (!m_page || m_terminated) {
        closed();
        return;
    }
    // close() stops the page's tracks: no platform call releases a page's capture. Whatever it does, the
    // page stops loading once it returns; a page that never answers is closed a little later anyway.
    const QPointer<DictationWebPage> self(this);
    // The optional chaining copes with a document that has not defined its dictation object, for
    // instance when stopped before the load ended.
    m_page->runJavaScript(QStringLiteral("window.kelmDictation?.close()"), QWebEngineScript::MainWorld,
                          [self](const QVariant &) {
                              // The answer may come after the timer has already closed and deleted
                              // this object.
                              if (self)
                                  self->closed();
                          });
    QTimer::singleShot(std::chrono::seconds(5), this, &DictationWebPage::closed);
}

void DictationWebPage::closed() {
    // Both the script's answer and the timer end up here; the first one does the work.
    if (m_closed)
        return;
    m_closed = true;
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    // Deferred because this can run inside a callback of the very page that goes with it. Holders
    // need a weak pointer once stop() has been called.
    deleteLater();
}

} // namespace kelm

#include "dictation_web_page.moc"
