/*
 * Runs one voice recording at a time, from capture in a hidden page to finished text. begin()
 * resolves the target and script and starts the page, whose SDP offer goes to the core; update()
 * carries the core's answer back to the page; finish() mutes the page, collects its text and has
 * the core finalize it. begin() gives the recording a fresh id, which coroutines check after an
 * await, because a cancel or failure may have ended it meanwhile. fail() tries to save the words
 * already heard, and reset() brings the phase back to Idle.
 */
#include "dictation/team_dictation.h"

#include "platform/log_areas.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "dictation/dictation_page_document.h"
#include "dictation/dictation_text.h"
#include "platform/detached_task.h"
#include "platform/observed_field.h"

#include <QEvent>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace kelm {

namespace {

const QString preparingLabel = QString::fromUtf8("Preparing microphone…");
const QString connectingLabel = QString::fromUtf8("Connecting transcription…");
const char *const missingComponent = "The voice component is missing. Rebuild or reinstall Kelm.";

// The file is read at once, but because this is a coroutine a missing script surfaces as an
// exception where the task is awaited, and prepare() turns it into the failure message.
QCoro::Task<QString> readBundledScript() {
    const std::optional<QString> script = bundledDictationScript();
    if (!script)
        throw CoreError(QString::fromUtf8(missingComponent));
    co_return *script;
}

// Only the exact value "1" turns the log lines on; the timings themselves are recorded either way.
bool diagnosticsOn() {
    return qgetenv("KELM_DICTATION_DIAGNOSTICS") == "1";
}

QString trimmedText(const QString &text) {
    return text.trimmed();
}

} // namespace

// No page is created here. The script is read now so that prewarmMedia() can load a page later
// without waiting; if it can't be read, prewarming does nothing.
TeamDictation::TeamDictation(std::shared_ptr<CoreCalling> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_clock(std::make_shared<SystemDictationClock>())
    // Linux has no microphone permission to ask for: preparing only reads the page script.
    , m_prepareMedia(readBundledScript)
    , m_preloadMedia(bundledDictationScript())
    , m_levels(levelCount, 0.0)
    , m_connectionLabel(preparingLabel) {}

TeamDictation::~TeamDictation() {
    m_connectionTimeout.reset();
    m_recordingTimeout.reset();
    if (m_page) {
        // Disconnected before stop() so that no signal from the closing page reaches an object
        // that is being destroyed.
        disconnect(m_page, nullptr, this, nullptr);
        m_page->setCapturePolicy(nullptr);
        m_page->stop();
        // At quit no event loop runs the page's own deferred close, and a page left over outlives the web
        // engine it was made with.
        delete m_page.data();
    }
}

// Replaces both ways of getting the script; a page already loaded keeps the one it has. Passing no
// preload script turns prewarming off.
void TeamDictation::setMediaPreparation(MediaPreparation prepare, std::optional<QString> preload) {
    m_prepareMedia = std::move(prepare);
    m_preloadMedia = std::move(preload);
}

void TeamDictation::setPhase(Phase phase) {
    assignObserved(*this, m_phase, phase, &TeamDictation::phaseChanged);
}

void TeamDictation::setError(std::optional<QString> error) {
    assignObserved(*this, m_error, std::move(error), &TeamDictation::errorChanged);
}

void TeamDictation::setRecording(std::optional<QString> id, bool serverStarted) {
    m_id = std::move(id);
    // The core can't have started a recording that has no id, so the flag is dropped when the id
    // is empty.
    m_serverStarted = m_id && serverStarted;
}

void TeamDictation::setTranscript(const QString &text) {
    m_transcript = firstGraphemes(text, recoveredTextLimit);
}

void TeamDictation::setTarget(std::optional<TeamConversationTarget> target) {
    assignObserved(*this, m_target, std::move(target), &TeamDictation::targetChanged);
}

void TeamDictation::setConnectionLabel(const QString &label) {
    assignObserved(*this, m_connectionLabel, label, &TeamDictation::connectionLabelChanged);
}

void TeamDictation::setStartedAt(std::optional<QDateTime> at) {
    assignObserved(*this, m_startedAt, std::move(at), &TeamDictation::startedAtChanged);
}

void TeamDictation::setHost(TeamDictationHost *host) {
    m_host = host;
    // The host must also be a QObject: for any other type this cast gives null, and host() then
    // reports no host.
    m_hostObject = dynamic_cast<QObject *>(host);
}

TeamDictationHost *TeamDictation::host() const {
    // A host that is a QObject and has gone away is never called back.
    return m_hostObject ? m_host : nullptr;
}

void TeamDictation::markStartup(const QString &stage) {
    // Seconds since begin(): with begin() at uptime 12.0 and this stage at 12.5, 0.5 is stored and
    // 500 ms logged.
    const double seconds = m_clock->uptime() - m_connectingAt;
    m_startupTimings.insert(stage, seconds);
    if (diagnosticsOn())
        qCInfo(logDictation, "Kelm dictation %s: %lld ms", qPrintable(stage),
               static_cast<long long>(seconds * 1000));
}

void TeamDictation::markFinish(const QString &stage) {
    const double seconds = m_clock->uptime() - m_finishingAt;
    m_finishTimings.insert(stage, seconds);
    if (diagnosticsOn())
        qCInfo(logDictation, "Kelm dictation finish %s: %lld ms", qPrintable(stage),
               static_cast<long long>(seconds * 1000));
}

// ----- Beginning ---------------------------------------------------------------------------------------

void TeamDictation::begin(TeamDictationHost *host, const TeamConversationTarget &target, QWindow *window,
                          TargetResolver resolveTarget) {
    if (m_phase != Phase::Idle)
        return;
    setHost(host);
    setTarget(target);
    watchWindow(window);

    // Timers and coroutines of this recording carry a copy of the id, so one that outlives it
    // can't act on the next recording.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_id = id;
    m_connectingAt = m_clock->uptime();
    m_startupTimings.clear();
    m_remoteSDP.reset();
    // Everything left from an earlier recording is cleared before the phase changes, so listeners
    // to phaseChanged see a fresh state. m_mediaIsLoaded is left alone, because a prewarmed page
    // may have finished loading already.
    m_serverStarted = false;
    m_mediaConnected = false;
    m_mediaMayStart = false;
    m_mediaStarted = false;
    setConnectionLabel(preparingLabel);
    setError(std::nullopt);
    m_levels = QList<double>(levelCount, 0.0);
    emit levelsChanged();
    setStartedAt(std::nullopt);
    setPhase(Phase::Connecting);

    const QPointer<TeamDictation> self(this);
    m_connectionTimeout = m_clock->after(connectionLimit, [self, id] {
        if (self)
            self->onWatchdog(id);
    });
    detach(prepare(id, std::move(resolveTarget)), "preparing a dictation");
}

void TeamDictation::watchWindow(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool TeamDictation::eventFilter(QObject *watched, QEvent *event) {
    // Closing the window discards the recording, and the event still goes on to the window.
    // Outside a recording there is no id and nothing to cancel.
    if (watched == m_window && event->type() == QEvent::Close && m_id)
        cancel();
    return QObject::eventFilter(watched, event);
}

void TeamDictation::onWatchdog(const QString &id) {
    m_connectionTimeout.reset();
    if (!isCurrent(id) || m_phase == Phase::Idle)
        return;
    // Being ready isn't enough: the recording also fails if the page is listening, or already
    // finishing, but its connection never came up.
    if (m_phase == Phase::Connecting || !m_mediaConnected)
        fail(QStringLiteral("Voice did not connect. Check your microphone permissions and ChatGPT "
                            "connection, then try again."),
             std::nullopt);
}

QCoro::Task<void> TeamDictation::prepare(QString id, TargetResolver resolveTarget) {
    const QPointer<TeamDictation> self(this);
    // Without a resolver the target given to begin() stands; a resolver that returns nothing also
    // leaves it in place.
    if (resolveTarget) {
        std::optional<TeamConversationTarget> resolved;
        std::optional<QString> failure;
        try {
            QCoro::Task<std::optional<TeamConversationTarget>> resolving = resolveTarget();
            resolved = co_await std::move(resolving);
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        // The self check must come first: the dictation may have been destroyed during the await,
        // and goesOn() uses its members.
        if (!self || !goesOn(id, failure))
            co_return;
        if (resolved)
            setTarget(*resolved);
        markStartup(QStringLiteral("destination"));
    }

    QString script;
    std::optional<QString> failure;
    try {
        QCoro::Task<QString> preparing = m_prepareMedia();
        script = co_await std::move(preparing);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !goesOn(id, failure))
        co_return;
    markStartup(QStringLiteral("permission"));
    // A prewarmed page is used as it is, and the script just read is then not needed.
    if (!m_page)
        loadMedia(script);
    // Still no page means there is no factory or it returned null.
    if (!m_page) {
        fail(QString::fromUtf8(missingComponent), std::nullopt);
        co_return;
    }
    // From here the capture policy can say yes. The page starts now if it has loaded, or else from
    // onPageLoaded().
    m_mediaMayStart = true;
    startMediaIfReady();
}

// ----- The page -----------------------------------------------------------------------------------------

void TeamDictation::prewarmMedia() {
    // Loading ahead doesn't open the microphone: the capture policy refuses while the phase is
    // Idle.
    if (m_phase != Phase::Idle || m_page || !m_preloadMedia)
        return;
    loadMedia(*m_preloadMedia);
}

void TeamDictation::loadMedia(const QString &script) {
    if (!m_pageFactory)
        return;
    DictationPage *page = m_pageFactory();
    if (!page)
        return;
    // A page being stopped closes itself from the event loop, which no longer runs at quit: one left over
    // would outlive the web engine it was made with. As a child it goes with the dictation at the latest.
    if (!page->parent())
        page->setParent(this);
    // The page is made current, and its policy and signals are set, before load() is called, so
    // that even a loaded() emitted during that call is accepted and not missed.
    m_page = page;
    m_mediaIsLoaded = false;
    m_mediaStarted = false;
    const QPointer<TeamDictation> self(this);
    const QPointer<DictationPage> guarded(page);
    // Asked again at each capture request, so permission ends as soon as the recording does or
    // another page takes this one's place.
    page->setCapturePolicy([self, guarded] {
        return self && guarded && self->m_page == guarded && self->m_phase != Phase::Idle &&
               self->m_mediaMayStart;
    });
    connect(page, &DictationPage::loaded, this, [this, page] { onPageLoaded(page); });
    connect(page, &DictationPage::message, this,
            [this, page](const QVariant &body) { onPageMessage(page, body); });
    connect(page, &DictationPage::terminated, this, [this, page] { onPageTerminated(page); });
    emit pageChanged();
    page->load(script);
}

void TeamDictation::stopMedia() {
    if (DictationPage *page = m_page) {
        disconnect(page, nullptr, this, nullptr);
        page->setCapturePolicy(nullptr);
        // Cleared before stop(), which fails the calls still pending: a coroutine that resumes
        // because of it must find no current page.
        m_page = nullptr;
        page->stop();
    }
    m_page = nullptr;
    m_mediaIsLoaded = false;
    m_mediaMayStart = false;
    m_mediaStarted = false;
    emit pageChanged();
}

void TeamDictation::startMediaIfReady() {
    // Called both when the page has loaded and when preparation is done, in either order. The
    // second of the two starts the page, and m_mediaStarted keeps a repeat from starting it again.
    if (m_phase == Phase::Idle || !m_mediaIsLoaded || !m_mediaMayStart || m_mediaStarted || !m_page)
        return;
    m_mediaStarted = true;
    markStartup(QStringLiteral("mediaLoaded"));
    m_page->start();
}

void TeamDictation::onPageLoaded(DictationPage *page) {
    if (page != m_page)
        return;
    m_mediaIsLoaded = true;
    startMediaIfReady();
}

void TeamDictation::onPageTerminated(DictationPage *page) {
    if (page != m_page)
        return;
    if (m_id) {
        fail(QStringLiteral("The microphone connection stopped. Try again."), std::nullopt);
        return;
    }
    // While idle the page is dropped quietly; the next recording loads a new one.
    stopMedia();
}

namespace {
std::optional<QString> stringEntry(const QVariantMap &body, const char *key) {
    const QVariant value = body.value(QLatin1String(key));
    // The type must match exactly; a number sent under this key counts as absent and isn't
    // converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<double> numberEntry(const QVariantMap &body, const char *key) {
    const QVariant value = body.value(QLatin1String(key));
    // A string such as "0.5" or a Boolean would convert to double, so the type is checked first
    // and those count as absent.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}
} // namespace

void TeamDictation::onPageMessage(DictationPage *page, const QVariant &body) {
    if (page != m_page || !m_id || body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap message = body.toMap();
    const std::optional<QString> type = stringEntry(message, "type");
    if (!type)
        return;
    if (*type == QLatin1String("microphone")) {
        if (m_phase != Phase::Connecting)
            return;
        markStartup(QStringLiteral("microphone"));
        setConnectionLabel(connectingLabel);
    } else if (*type == QLatin1String("offer")) {
        const std::optional<QString> sdp = stringEntry(message, "sdp");
        // One offer a recording: the flag is set before the core is called, so a second offer is
        // ignored even while the first call is running.
        if (m_serverStarted || !sdp || !m_target || !host())
            return;
        m_serverStarted = true;
        markStartup(QStringLiteral("offer"));
        setConnectionLabel(connectingLabel);
        detach(startServer(*m_id, *sdp), "starting a dictation");
    } else if (*type == QLatin1String("connected")) {
        markStartup(QStringLiteral("connected"));
        m_mediaConnected = true;
        // "connected" and "ready" may come in either order, and the one that comes second stops
        // the watchdog. While still connecting, the timer keeps running until "ready".
        if (m_phase != Phase::Connecting)
            m_connectionTimeout.reset();
    } else if (*type == QLatin1String("ready")) {
        if (m_phase != Phase::Connecting)
            return;
        markStartup(QStringLiteral("listening"));
        setPhase(Phase::Listening);
        if (m_mediaConnected)
            m_connectionTimeout.reset();
        setStartedAt(m_clock->now());
        const QPointer<TeamDictation> self(this);
        const QString id = *m_id;
        // The limit counts from "ready", so time spent connecting doesn't shorten the recording.
        m_recordingTimeout = m_clock->after(recordingLimit, [self, id] {
            if (self)
                self->onRecordingLimit(id);
        });
    } else if (*type == QLatin1String("level")) {
        const std::optional<double> level = numberEntry(message, "level");
        if (m_phase != Phase::Listening || !level || !std::isfinite(*level))
            return;
        // Drops the oldest level for each new one, so the list keeps its length. Levels are held
        // to 0 to 1: 1.7 is stored as 1.0 and -0.2 as 0.0.
        m_levels.removeFirst();
        m_levels.append(std::min(std::max(*level, 0.0), 1.0));
        emit levelsChanged();
    } else if (*type == QLatin1String("transcript")) {
        // The message carries the whole transcript so far, which replaces the stored one instead
        // of being added to it.
        if (const std::optional<QString> text = stringEntry(message, "text"))
            setTranscript(*text);
    } else if (*type == QLatin1String("error")) {
        // Stored before fail(), which looks at the transcript to decide whether the core must be
        // asked for the text.
        if (const std::optional<QString> text = stringEntry(message, "text"))
            setTranscript(*text);
        fail(stringEntry(message, "message").value_or(QStringLiteral("The microphone is unavailable.")),
             std::nullopt);
    } else if (*type == QLatin1String("finishStage")) {
        const std::optional<QString> stage = stringEntry(message, "stage");
        static const QStringList stages{QStringLiteral("captureStopped"), QStringLiteral("audioDrained"),
                                        QStringLiteral("closeRequested"),
                                        QStringLiteral("transcriptFinalized")};
        // Only the listed stages are recorded, and only while finishing, so the page can't add
        // timings under other names.
        if (m_phase == Phase::Finishing && stage && stages.contains(*stage))
            markFinish(*stage);
    }
}

// ----- The core -----------------------------------------------------------------------------------------

QJsonObject TeamDictation::recordingParams() const {
    QJsonObject params;
    if (m_target) {
        params.insert(QStringLiteral("memberId"), m_target->key.memberID);
        params.insert(QStringLiteral("conversationId"), m_target->key.conversationID);
    }
    params.insert(QStringLiteral("dictationId"), m_id.value_or(QString()));
    return params;
}

QCoro::Task<QJsonObject> TeamDictation::callCore(QString method, QJsonObject params) {
    // A local owner keeps the client alive through the call, even if the dictation is destroyed
    // meanwhile.
    const std::shared_ptr<CoreCalling> client = m_client;
    QCoro::Task<QByteArray> calling = client->call(method, std::move(params));
    const QByteArray reply = co_await std::move(calling);
    co_return readReplyObject(reply);
}

QCoro::Task<void> TeamDictation::startServer(QString id, QString sdp) {
    const QPointer<TeamDictation> self(this);
    QJsonObject params = recordingParams();
    params.insert(QStringLiteral("sdp"), sdp);
    std::optional<QString> failure;
    try {
        QCoro::Task<QJsonObject> starting = callCore(QStringLiteral("team.dictation.start"), params);
        co_await std::move(starting);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !goesOn(id, failure))
        co_return;
    // The reply to the start call isn't read; the core's SDP answer is taken from the state given
    // to update(). The host is looked up again because it may have gone away during the await.
    TeamDictationHost *const receiver = host();
    if (!receiver)
        co_return;
    QCoro::Task<void> refreshing = receiver->refresh();
    co_await std::move(refreshing);
}

void TeamDictation::update(const std::optional<TeamDictationState> &state) {
    // A state with another id belongs to a different recording and must not end or answer this
    // one.
    if (!state || !m_id || state->id != *m_id)
        return;
    if (state->status == QLatin1String("error")) {
        fail(state->error.value_or(QStringLiteral("Voice is unavailable. Try reconnecting.")),
             state->recoveredText);
        return;
    }
    if (state->status == QLatin1String("cancelled")) {
        cancel();
        return;
    }
    // The same state may be delivered several times; an answer already passed on is skipped, so
    // the page receives each new one once. Without a page it isn't marked as seen.
    if (!state->sdp || state->sdp == m_remoteSDP || !m_page)
        return;
    markStartup(QStringLiteral("transcriptionAnswer"));
    m_remoteSDP = state->sdp;
    detach(applyAnswer(*m_id, *state->sdp), "answering the dictation page");
}

QCoro::Task<void> TeamDictation::applyAnswer(QString id, QString sdp) {
    const QPointer<TeamDictation> self(this);
    if (!m_page)
        co_return;
    std::optional<QString> failure;
    try {
        QCoro::Task<QVariant> answering = m_page->answer(sdp);
        co_await std::move(answering);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Success needs no step here: the page reports progress itself with "connected" and "ready".
    if (self && isCurrent(id) && failure)
        fail(*failure, std::nullopt);
}

void TeamDictation::onRecordingLimit(const QString &id) {
    m_recordingTimeout.reset();
    if (!isCurrent(id) || m_phase != Phase::Listening)
        return;
    // The host is asked to finish instead of finish() being called here, because finish() returns
    // the text to its caller and here there is none to take it.
    if (TeamDictationHost *receiver = host())
        detach(receiver->finishDictation(false), "ending a dictation at its limit");
}

// ----- Finishing ----------------------------------------------------------------------------------------

QCoro::Task<std::optional<TeamDictationResult>> TeamDictation::finish() {
    if (m_phase != Phase::Listening || !m_id || !m_target || !host() || !m_page)
        co_return std::nullopt;
    const QPointer<TeamDictation> self(this);
    const QString id = *m_id;
    // Leaving Listening before the first await makes a second finish() return nothing at once.
    setPhase(Phase::Finishing);
    m_finishingAt = m_clock->uptime();
    m_finishTimings.clear();
    m_recordingTimeout.reset();

    QJsonObject reply;
    std::optional<QString> failure;
    try {
        QCoro::Task<QVariant> muting = m_page->mute();
        co_await std::move(muting);
        // Checked after each await in this sequence: the recording may have been cancelled, or the
        // dictation destroyed, while it was suspended.
        if (!self || !isCurrent(id))
            co_return std::nullopt;
        markFinish(QStringLiteral("muteReturned"));
        // No platform call releases a page's capture: mute() stops the tracks, so capture ends with it.
        markFinish(QStringLiteral("microphoneReleased"));
        if (!m_page)
            co_return std::nullopt;
        // The owner may stop speaking before the connection is up. The watchdog isn't cancelled by
        // finish(), so it still ends this wait if the page never connects.
        QCoro::Task<QVariant> connecting = m_page->whenConnected();
        co_await std::move(connecting);
        if (!self || !isCurrent(id))
            co_return std::nullopt;
        QCoro::Task<QJsonObject> preparing =
            callCore(QStringLiteral("team.dictation.prepareFinish"), recordingParams());
        co_await std::move(preparing);
        if (!self || !isCurrent(id) || !m_page)
            co_return std::nullopt;
        markFinish(QStringLiteral("serverPrepared"));
        QCoro::Task<QVariant> finishing = m_page->finish();
        const QVariant result = co_await std::move(finishing);
        if (!self || !isCurrent(id))
            co_return std::nullopt;
        // Anything other than an object is read as empty: no text is sent and the result counts as
        // incomplete.
        const QVariantMap page = result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
        const std::optional<QString> text = stringEntry(page, "text");
        const QVariant complete = page.value(QStringLiteral("complete"));
        QJsonObject params = recordingParams();
        params.insert(QStringLiteral("complete"), complete.typeId() == QMetaType::Bool && complete.toBool());
        if (text) {
            // Kept here too, so that if the core's finish call fails, completeFailure() can still
            // hand these words to the host. This copy is cut to the limit, while the core gets the
            // full text.
            setTranscript(*text);
            params.insert(QStringLiteral("text"), *text);
        }
        QCoro::Task<QJsonObject> finishingCore = callCore(QStringLiteral("team.dictation.finish"), params);
        reply = co_await std::move(finishingCore);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || !goesOn(id, failure))
        co_return std::nullopt;
    markFinish(QStringLiteral("resultReturned"));
    const QString text = trimmedText(reply.value(QStringLiteral("text")).toString());
    const bool complete = reply.value(QStringLiteral("complete")).toBool(false);
    // reset() and not cancel(): the core has finished this recording, so it must not be told to
    // discard it.
    reset();
    if (text.isEmpty()) {
        setError(QString::fromUtf8("No speech was transcribed. Check the selected microphone in Settings → "
                                   "Sound → Input and make sure its input level moves when you speak. Then "
                                   "try recording again."));
        co_return std::nullopt;
    }
    // The text is still returned; the error only warns that its end may be missing. A reply
    // without "complete" counts as incomplete.
    if (!complete)
        setError(
            QStringLiteral("The last words could not be finalized. Check the transcript before sending."));
    co_return TeamDictationResult{text, complete};
}

// ----- Failing, cancelling, resetting -------------------------------------------------------------------

bool TeamDictation::goesOn(const QString &id, const std::optional<QString> &failure) {
    // A recording that is over stays silent: its late failure is dropped and doesn't touch the one
    // that may have followed. For the current one, a failure is reported through fail() and the
    // caller must stop.
    if (!isCurrent(id))
        return false;
    if (failure)
        fail(*failure, std::nullopt);
    return !failure;
}

void TeamDictation::fail(const QString &message, const std::optional<QString> &fallback) {
    if (m_phase == Phase::Idle)
        return;
    // The core is asked for text only when it has started and there is none here. With "hello"
    // already in the transcript, or a fallback supplied, the failure completes at once.
    if (!fallback && m_transcript.isEmpty() && m_serverStarted && m_id && m_target && host()) {
        if (m_recoveringFailure)
            return; // one recovery a recording
        // Set before stopMedia(): closing the page fails its pending calls while the id is still
        // current, so they may come back into fail(), and this flag makes them return.
        m_recoveringFailure = true;
        setPhase(Phase::Finishing);
        m_connectionTimeout.reset();
        m_recordingTimeout.reset();
        stopMedia();
        detach(recover(*m_id, message), "recovering a dictation");
        return;
    }
    completeFailure(message, fallback);
}

QCoro::Task<void> TeamDictation::recover(QString id, QString message) {
    const QPointer<TeamDictation> self(this);
    std::optional<QString> fallback;
    bool failed = false;
    try {
        QCoro::Task<QJsonObject> recovering =
            callCore(QStringLiteral("team.dictation.recover"), recordingParams());
        const QJsonObject reply = co_await std::move(recovering);
        const QJsonValue text = reply.value(QStringLiteral("text"));
        if (text.isString())
            fallback = text.toString();
    } catch (const std::exception &) {
        failed = true;
    }
    // Another failure or a cancel may have ended the recording during the call, and it must not be
    // completed twice.
    if (!self || !isCurrent(id))
        co_return;
    // The owner sees the message of the first failure; a failed recovery only means there is no
    // text to add.
    completeFailure(message, failed ? std::nullopt : fallback);
}

void TeamDictation::completeFailure(const QString &message, const std::optional<QString> &fallback) {
    // Taken before cancel(), which clears the transcript. The transcript wins over the fallback:
    // with " hi " and "ok" the kept text is "hi".
    const QString kept = trimmedText(!m_transcript.isEmpty() ? m_transcript : fallback.value_or(QString()));
    const std::optional<TeamConversationTarget> target = m_target;
    TeamDictationHost *const receiver = host();
    cancel();
    if (target && !kept.isEmpty() && receiver) {
        // With text to save, the message travels with it to the host and isn't set as an error
        // here.
        receiver->recoverDictation(firstGraphemes(kept, recoveredTextLimit), *target, message);
        return;
    }
    // Must follow cancel(), which clears the error.
    setError(message);
}

void TeamDictation::cancel() {
    const std::optional<QString> id = m_id;
    const bool started = m_serverStarted;
    // The parameters are built before reset(), which clears the id they carry.
    const QJsonObject params = recordingParams();
    const bool hadTarget = m_target.has_value();
    const bool hostAlive = host() != nullptr;
    reset();
    setError(std::nullopt);
    // The core hears of the cancel only if a start was sent to it; before the offer it knows
    // nothing of this recording.
    if (started && id && hadTarget && hostAlive)
        detach(tellCoreCancelled(m_client, params), "cancelling a dictation");
}

QCoro::Task<void> TeamDictation::tellCoreCancelled(std::shared_ptr<CoreCalling> client, QJsonObject params) {
    // The recording is already discarded; the core's answer, or its failure, changes nothing.
    try {
        // Works only on its parameters, so the call can complete after the dictation itself is
        // gone.
        QCoro::Task<QByteArray> calling = client->call(QStringLiteral("team.dictation.cancel"), params);
        co_await std::move(calling);
    } catch (...) {
    }
}

void TeamDictation::reset() {
    watchWindow(nullptr);
    // The id goes before stopMedia(): calls that fail as the page closes then belong to no current
    // recording and are ignored.
    m_id.reset();
    m_serverStarted = false;
    m_mediaConnected = false;
    m_remoteSDP.reset();
    m_transcript.clear();
    m_recoveringFailure = false;
    m_connectionTimeout.reset();
    m_recordingTimeout.reset();
    stopMedia();
    setStartedAt(std::nullopt);
    setPhase(Phase::Idle);
    // Comes last because prewarming needs the Idle phase and no page; it loads a fresh page for
    // the next recording.
    prewarmMedia();
}

} // namespace kelm
