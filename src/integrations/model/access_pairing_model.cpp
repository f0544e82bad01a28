/*
 * Runs one pairing at a time as a detached coroutine: start() launches pair(), which asks the core
 * for a flow, opens its link, polls the status until a token arrives, then stores the token, saves
 * the connection and tests it. Progress is published through the phase and changed(). The model
 * can be destroyed during any wait, so pair() holds a guarded pointer to it and looks at that
 * pointer before touching members again. cancel() and the destructor reach the coroutine through
 * the shared Run, while the flow id in the model tells whether the core still has something to
 * drop.
 */
#include "integrations/model/access_pairing_model.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "core/integration_token_store.h"
#include "integrations/model/integration_credential_journal.h"
#include "integrations/model/integration_reply.h"
#include "platform/awaitable_event.h"
#include "platform/detached_task.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace kelm {

namespace {

// Raised inside the pairing when it has been cancelled; never leaves it.
struct PairingCancelled {};

const QString kPairingSuffix = QStringLiteral(
    " Check Integrations before retrying. If the connection was not saved, revoke the unused Kelm "
    "credential in Access.");

QJsonObject pairingIdParams(const QString &id) {
    return QJsonObject{{QStringLiteral("id"), id}};
}

// Uses the client and its own copy of the id, not the model, so it can run on after the model is
// gone. Failures end here, which lets callers detach it or await it without handling errors.
QCoro::Task<void> sendPairingCancel(CoreCalling *client, QString id) {
    try {
        QCoro::Task<QByteArray> cancelling =
            client->call(QStringLiteral("team.integrations.pairing.cancel"), pairingIdParams(id));
        const QByteArray ignored = co_await std::move(cancelling);
        Q_UNUSED(ignored);
    } catch (const std::exception &) {
        // The flow expires on its own.
    }
}

// Tells a missing or non-string member apart from an empty string, which counts as present.
std::optional<QString> stringMember(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Validate, track, store the token, save: the first failure ends it, and the journal's reconciliation then
// deletes the token if no saved connection uses it.
QCoro::Task<void> savePairedConnection(CoreCalling *client, IntegrationCredentialJournal *journal,
                                       AccessPairingModel::TokenSaver saveToken, QJsonObject params,
                                       QString token, QString reference) {
    QCoro::Task<QByteArray> validating = client->call(QStringLiteral("team.integrations.validate"), params);
    const QByteArray validated = co_await std::move(validating);
    integrationReplyObject(validated);
    // The reference is tracked before the token is stored, so that if storing or saving throws,
    // the journal already knows which token to look at.
    QCoro::Task<void> tracking = journal->track(reference);
    co_await std::move(tracking);
    QCoro::Task<void> storing = saveToken(token, reference);
    co_await std::move(storing);
    // These are the same parameters that were validated. The token is not among them; they carry
    // just the reference it was stored under.
    QCoro::Task<QByteArray> saving = client->call(QStringLiteral("team.integrations.save"), params);
    const QByteArray savedReply = co_await std::move(saving);
    integrationReplyObject(savedReply);
}

} // namespace

// One pairing's cancellation: the flag the task checks, and the event that cuts its wait short.
struct AccessPairingModel::Run {
    bool cancelled = false;
    AwaitableEvent wake;
};

// A stdio connection is reached through the application path and profile, so the endpoint stays
// empty and allowInsecure false.
QJsonObject pairedConnectionParams(const QString &id, const QString &name, const QString &appPath,
                                   const QString &profileId, const QString &credentialRef) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("transport"), QStringLiteral("stdio")},
                       {QStringLiteral("appPath"), appPath},
                       {QStringLiteral("profileId"), profileId},
                       {QStringLiteral("endpoint"), QString()},
                       {QStringLiteral("allowInsecure"), false},
                       {QStringLiteral("credentialRef"), credentialRef}};
}

AccessPairingModel::AccessPairingModel(Opener openApplication, IntegrationCredentialJournal *journal,
                                       TokenSaver saveToken, QObject *parent)
    : QObject(parent)
    , m_open(std::move(openApplication))
    , m_journal(journal)
    , m_saveToken(std::move(saveToken)) {
    if (!m_open)
        m_open = &AccessPairingModel::open;
    if (!m_journal)
        m_journal = &IntegrationCredentialJournal::shared();
    if (!m_saveToken) {
        // The lambda captures nothing; the token and reference are parameters and so live in the
        // coroutine's own frame across the wait.
        m_saveToken = [](QString token, QString reference) -> QCoro::Task<void> {
            const std::shared_ptr<IntegrationTokenStore> tokens = IntegrationTokenStore::shared();
            QCoro::Task<void> saving = tokens->save(token, reference);
            co_await std::move(saving);
        };
    }
}

AccessPairingModel::~AccessPairingModel() {
    // A pairing still running finds the model gone at its next step and ends there.
    if (m_run) {
        m_run->cancelled = true;
        // The poll timer has the model as its context and will not fire once the model is gone, so
        // the waiting coroutine has to be woken from here.
        m_run->wake.notify();
    }
}

bool AccessPairingModel::isBusyPhase(const QString &phase) {
    return phase == QStringLiteral("starting") || phase == QStringLiteral("waiting") ||
           phase == QStringLiteral("saving");
}

void AccessPairingModel::setPhase(const QString &phase) {
    m_phase = phase;
    emit changed();
}

void AccessPairingModel::start(CoreCalling &client, QString appPath, QString name,
                               std::function<void()> saved) {
    // A finished pairing, whether "ready", "saved" or "failed", does not count as busy and may be
    // followed by a new one.
    if (busy())
        return;
    // Kept for cancel(), which gets no client of its own.
    m_client = &client;
    m_phase = QStringLiteral("starting");
    m_error.reset();
    m_verification.clear();
    m_profileId.clear();
    emit changed();
    m_run = std::make_shared<Run>();
    detach(pair(m_run, &client, std::move(appPath), std::move(name), std::move(saved)),
           "Pairing with Access");
}

// The phase is not changed here; pair() sets it to "idle" when it notices the flag. During
// "starting" there is no flow id yet, so just the flag is set, and pair() drops the flow once the
// core has answered. With no pairing running, this does nothing.
void AccessPairingModel::cancel() {
    if (m_phase == QStringLiteral("saving"))
        return;
    if (m_run) {
        m_run->cancelled = true;
        m_run->wake.notify();
    }
    if (m_flowId && m_client)
        detach(sendPairingCancel(m_client, *m_flowId), "Cancelling a pairing");
}

QCoro::Task<void> AccessPairingModel::open(QString url, QString applicationPath) {
    // The link is passed as a single argument. Success means that the program was started, not
    // that it has handled the link.
    if (!QProcess::startDetached(applicationPath, QStringList{url}))
        throw CoreError(
            QStringLiteral("Could not open Access. Check the selected application and try again."));
    co_return;
}

QCoro::Task<void> AccessPairingModel::pair(std::shared_ptr<Run> run, CoreCalling *client, QString appPath,
                                           QString name, std::function<void()> saved) {
    // Becomes null when the model is destroyed. It is checked after the waits below, before
    // members are used again.
    const QPointer<AccessPairingModel> self(this);
    const auto checkCancelled = [&run] {
        if (run->cancelled)
            throw PairingCancelled{};
    };
    QString token;
    QString profile;
    QString pairedAppPath;
    bool cancelled = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> starting = client->call(QStringLiteral("team.integrations.pairing.start"),
                                                        QJsonObject{{QStringLiteral("appPath"), appPath}});
        const QByteArray startReply = co_await std::move(starting);
        const QJsonObject started = integrationReplyObject(startReply);
        const std::optional<QString> id = stringMember(started, QStringLiteral("id"));
        if (!self) {
            // Closed before the core answered: only this task knows the flow, so it ends it.
            if (id)
                detach(sendPairingCancel(client, *id), "Cancelling a pairing");
            co_return;
        }
        if (!id)
            throw CoreError(QStringLiteral("Could not start pairing."));
        // Stored before the cancel check, so that the cleanup below finds the flow and drops it if
        // cancel() was called while the core was starting it.
        m_flowId = id;
        checkCancelled();
        const std::optional<QString> url = stringMember(started, QStringLiteral("url"));
        const std::optional<QString> replyPath = stringMember(started, QStringLiteral("appPath"));
        const std::optional<QString> verification = stringMember(started, QStringLiteral("verification"));
        if (!url || !replyPath || !verification)
            throw CoreError(QStringLiteral("Could not start pairing."));
        // The parsed link serves as a check alone: "approve" has no scheme and is refused, while
        // the opener receives the text as the core sent it.
        const QUrl link(*url, QUrl::StrictMode);
        if (!link.isValid() || link.scheme().isEmpty())
            throw CoreError(QStringLiteral("Could not start pairing."));
        // From here the path in the core's reply is used, for opening Access as well as for the
        // saved connection, not the one given to start().
        pairedAppPath = *replyPath;
        // Set before the phase, so that listeners to changed() find the text as soon as they see
        // "waiting".
        m_verification = *verification;
        setPhase(QStringLiteral("waiting"));
        QCoro::Task<void> opening = m_open(*url, pairedAppPath);
        co_await std::move(opening);
        if (!self)
            co_return;
        for (;;) {
            // Catches a cancel that came while Access was being opened or during the wait between
            // two requests.
            checkCancelled();
            QCoro::Task<QByteArray> asking =
                client->call(QStringLiteral("team.integrations.pairing.status"), pairingIdParams(*id));
            const QByteArray statusReply = co_await std::move(asking);
            if (!self)
                co_return;
            // A cancel made during the request wins over whatever the reply says, even "complete".
            checkCancelled();
            const QJsonObject status = integrationReplyObject(statusReply);
            const QString state = status.value(QStringLiteral("status")).toString();
            if (state == QStringLiteral("failed")) {
                throw CoreError(stringMember(status, QStringLiteral("error"))
                                    .value_or(QStringLiteral("Pairing expired. Start again.")));
            }
            if (state == QStringLiteral("complete")) {
                // Cleared before the credential is checked, so an incomplete one fails without a
                // cancel being sent.
                m_flowId.reset(); // a finished flow is never cancelled
                const std::optional<QString> accessToken =
                    stringMember(status, QStringLiteral("access_token"));
                const std::optional<QString> profileId = stringMember(status, QStringLiteral("profile_id"));
                if (!accessToken || !profileId)
                    throw CoreError(QStringLiteral("Access returned an incomplete credential."));
                token = *accessToken;
                profile = *profileId;
                break;
            }
            // Any other status means asking again. The interval starts after the reply, so at the
            // default 750 ms a request that takes 200 ms gives a round of about 950 ms. cancel()
            // notifies the same event and ends the wait early.
            QTimer::singleShot(m_pollInterval, this, [run] { run->wake.notify(); });
            const bool woken = co_await run->wake.wait();
            Q_UNUSED(woken);
            if (!self)
                co_return;
        }
    } catch (const PairingCancelled &) {
        cancelled = true;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The handlers above just record the outcome, because C++ does not allow co_await inside a
    // catch block and dropping the flow needs one.
    if (cancelled || failure) {
        if (!self)
            co_return;
        // The id is taken out of the model before the wait, so a cancel() during it finds no flow
        // to drop.
        if (const std::optional<QString> flow = std::exchange(m_flowId, std::nullopt)) {
            QCoro::Task<void> cancelling = sendPairingCancel(client, *flow);
            co_await std::move(cancelling);
            if (!self)
                co_return;
        }
        if (m_run == run)
            m_run.reset();
        if (!cancelled)
            m_error = *failure + (m_profileId.isEmpty() ? QString() : kPairingSuffix);
        // A cancelled pairing goes back to "idle" with no error, as start() has cleared the last
        // one.
        setPhase(cancelled ? QStringLiteral("idle") : QStringLiteral("failed"));
        co_return;
    }

    // From here on nothing can be cancelled: Access has issued the credential.
    m_profileId = profile;
    // In this phase cancel() returns at once, so storing and saving are not interrupted by it.
    setPhase(QStringLiteral("saving"));
    // Two separate ids: one names the connection and is used again for the test, the other names
    // the stored token.
    const QString connectionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QJsonObject params = pairedConnectionParams(connectionId, name, pairedAppPath, profile, reference);
    // Copied out of the model, so that the save can run to its end even if the model is destroyed
    // meanwhile.
    IntegrationCredentialJournal *journal = m_journal;
    const TokenSaver saveToken = m_saveToken;
    std::optional<QString> saveFailure;
    try {
        // The lambda is a plain function that returns the task. savePairedConnection takes its
        // arguments by value, so its frame holds its own copies and does not depend on the
        // lambda's captures.
        QCoro::Task<void> saving = journal->mutation(
            *client, [client, journal, saveToken, params, token, reference]() -> QCoro::Task<void> {
                return savePairedConnection(client, journal, saveToken, params, token, reference);
            });
        co_await std::move(saving);
    } catch (const std::exception &error) {
        saveFailure = failureText(error);
    }
    if (!self)
        co_return;
    if (m_run == run)
        m_run.reset();
    if (saveFailure) {
        // The credential has been issued by now, so the owner is told how to revoke it if the
        // connection was not saved.
        m_error = *saveFailure + kPairingSuffix;
        setPhase(QStringLiteral("failed"));
        co_return;
    }
    if (saved)
        saved();
    // The callback may have destroyed the model, so it is checked again before the test.
    if (!self)
        co_return;
    std::optional<QString> testFailure;
    try {
        QCoro::Task<QByteArray> testing =
            client->call(QStringLiteral("team.integrations.test"),
                         QJsonObject{{QStringLiteral("connectionId"), connectionId}});
        const QByteArray tested = co_await std::move(testing);
        integrationReplyObject(tested);
    } catch (const std::exception &error) {
        // Kept apart from a save failure: the connection exists by now, so a failed test ends in
        // "saved" with an error, not in "failed".
        testFailure = failureText(error);
    }
    if (!self)
        co_return;
    if (testFailure) {
        m_error = QStringLiteral("The connection is saved, but its check failed. ") + *testFailure +
                  QStringLiteral(" Use Test in Integrations after correcting it.");
        setPhase(QStringLiteral("saved"));
        co_return;
    }
    setPhase(QStringLiteral("ready"));
}

} // namespace kelm
