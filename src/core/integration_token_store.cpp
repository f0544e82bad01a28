/*
 * Gives the behaviour of a token store that has no backend, together with the error texts and the
 * reference check. Reading goes through load(), saving fails, and removing succeeds because
 * nothing can be there.
 */
#include "core/integration_token_store.h"

#include "core/core_error.h"
#include "core/keychain_token_store.h"
#include "core/uuid_text.h"

namespace kelm {

QCoro::Task<std::optional<QString>> IntegrationTokenStore::read(QString reference) {
    co_return load(reference);
}

std::optional<QString> IntegrationTokenStore::load(const QString &) {
    return std::nullopt;
}

// A store without a backend: nothing can be kept in it. The codes are the keychain library's
// NotImplemented.
QCoro::Task<void> IntegrationTokenStore::save(QString, QString reference) {
    // Checked first, so a malformed reference is reported as such and not as a failed save.
    validateReference(reference);
    throw saveFailure(6);
    // Never reached, but it makes the function a coroutine: the failure travels in the task and is
    // thrown where that is awaited, not at the call.
    co_return;
}

QCoro::Task<void> IntegrationTokenStore::remove(QString reference) {
    validateReference(reference);
    co_return;
}

CoreError IntegrationTokenStore::readFailure(int status) {
    return CoreError(QStringLiteral("Could not read the Corvanta token from keyring (") +
                     QString::number(status) + QStringLiteral(")."));
}

CoreError IntegrationTokenStore::saveFailure(int status) {
    return CoreError(QStringLiteral("Could not save the token in keyring (") + QString::number(status) +
                     QStringLiteral(")."));
}

CoreError IntegrationTokenStore::removeFailure(int status) {
    return CoreError(
        QStringLiteral("The connection was removed, but its token could not be deleted from keyring (") +
        QString::number(status) + QStringLiteral(")."));
}

void IntegrationTokenStore::validateReference(const QString &reference) {
    if (!isUuidText(reference))
        throw CoreError(QStringLiteral("Invalid credential reference."));
}

std::shared_ptr<IntegrationTokenStore> IntegrationTokenStore::shared() {
    // Built on the first call; later calls hand out the same store.
    static const std::shared_ptr<IntegrationTokenStore> store = std::make_shared<KeychainTokenStore>();
    return store;
}

} // namespace kelm
