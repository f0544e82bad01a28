/*
 * Turns the editor's draft into a plan and carries the plan out against the core.
 * planIntegrationSave() sends nothing; it settles which token reference the save uses and which
 * one it gives up. saveIntegration() hands the plan to the journal, which runs
 * runIntegrationSave() between two clean-up passes. References are tracked before the core is told
 * to save, so the later pass can delete whichever token ended up unused, after a success or a
 * failure.
 */
#include "integrations/model/integration_editing.h"

#include "core/core_calling.h"
#include "integrations/model/integration_credential_journal.h"
#include "integrations/model/integration_reply.h"
#include "model/text_parts.h"

#include <QUuid>

namespace kelm {

void IntegrationDraft::fill(const IntegrationConnection &connection) {
    name = connection.name;
    endpoint = connection.endpoint;
    allowInsecure = connection.allowInsecure;
    // Transport and size fall back to the values a fresh draft starts with.
    transport = connection.transport.value_or(QStringLiteral("http"));
    maxArgumentBytes = connection.maxArgumentBytes.value_or(65536);
    if (connection.appPath && !connection.appPath->isEmpty())
        appPath = *connection.appPath;
}

IntegrationSavePlan planIntegrationSave(const std::optional<IntegrationConnection> &editing,
                                        const QString &newID, const IntegrationDraft &draft) {
    IntegrationSavePlan plan;
    const QString trimmed = draft.token.trimmed();
    if (!trimmed.isEmpty()) {
        plan.newToken = trimmed;
        // A typed token gets a reference of its own instead of overwriting the old token, which
        // the connection still needs if the save fails.
        plan.reference = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    } else if (editing) {
        // No token typed: an edited connection keeps its reference, while a new one is sent with
        // an empty reference.
        plan.reference = editing->credentialRef;
    }
    // True only when a token was typed, since the branch above copies the old reference.
    if (editing && editing->credentialRef != plan.reference)
        plan.replaced = editing->credentialRef;
    QString profileId;
    // The profile is kept only along with the token; a new token or a new connection sends it
    // empty.
    if (editing && !plan.newToken)
        profileId = editing->profileId.value_or(QString());
    plan.params = QJsonObject{{QStringLiteral("id"), editing ? editing->id : newID},
                              {QStringLiteral("name"), draft.name},
                              {QStringLiteral("endpoint"), draft.endpoint},
                              {QStringLiteral("credentialRef"), plan.reference},
                              {QStringLiteral("allowInsecure"), draft.allowInsecure},
                              {QStringLiteral("transport"), draft.transport},
                              {QStringLiteral("appPath"), draft.appPath},
                              {QStringLiteral("profileId"), profileId},
                              {QStringLiteral("maxArgumentBytes"), draft.maxArgumentBytes}};
    if (editing)
        plan.params.insert(QStringLiteral("expectedRevision"), editing->revision);
    return plan;
}

namespace {

// Takes pointers and values, not references: the parameters are copied into the coroutine's frame
// and last as long as it runs.
QCoro::Task<void> runIntegrationSave(CoreCalling *client, IntegrationCredentialJournal *journal,
                                     IntegrationTokenSaver saveToken, IntegrationSavePlan plan) {
    // Validation comes first, so a refused draft leaves no token stored and nothing tracked.
    QCoro::Task<QByteArray> validating =
        client->call(QStringLiteral("team.integrations.validate"), plan.params);
    const QByteArray validated = co_await std::move(validating);
    integrationReplyObject(validated);
    if (plan.newToken) {
        // Tracked before it is stored: if the run breaks off in between, the list already names
        // the token.
        QCoro::Task<void> tracking = journal->track(plan.reference);
        co_await std::move(tracking);
        QCoro::Task<void> storing = saveToken(*plan.newToken, plan.reference);
        co_await std::move(storing);
    }
    if (plan.replaced) {
        // Tracked before the save, because afterwards the core no longer names the old reference.
        // If the save fails, the core still uses it, and the next pass only drops it from the
        // list.
        QCoro::Task<void> tracking = journal->track(*plan.replaced);
        co_await std::move(tracking);
    }
    QCoro::Task<QByteArray> saving = client->call(QStringLiteral("team.integrations.save"), plan.params);
    const QByteArray savedReply = co_await std::move(saving);
    integrationReplyObject(savedReply);
}

} // namespace

QCoro::Task<void> saveIntegration(CoreCalling &client, IntegrationCredentialJournal &journal,
                                  IntegrationTokenSaver saveToken, IntegrationSavePlan plan) {
    CoreCalling *core = &client;
    IntegrationCredentialJournal *cleanup = &journal;
    // The journal calls this once it holds the lock and its first pass has succeeded. Client and
    // journal are captured as pointers and have to outlive the task.
    QCoro::Task<void> mutating = journal.mutation(client, [core, cleanup, saveToken, plan]() {
        return runIntegrationSave(core, cleanup, saveToken, plan);
    });
    co_await std::move(mutating);
}

QList<QPair<QString, qint64>> integrationArgumentLimits(qint64 current) {
    QList<QPair<QString, qint64>> limits{{QStringLiteral("64 KiB (default)"), 65536},
                                         {QStringLiteral("256 KiB"), 262144},
                                         {QStringLiteral("1 MiB"), 1048576},
                                         {QStringLiteral("3 MiB"), 3145728}};
    bool listed = false;
    for (const auto &limit : limits)
        listed = listed || limit.second == current;
    // A size outside the four is added last so the present value can still be chosen: 100000 makes
    // five entries, 65536 leaves four.
    if (!listed)
        limits.append({countText(current, QStringLiteral("byte"), QStringLiteral("bytes")), current});
    return limits;
}

} // namespace kelm
