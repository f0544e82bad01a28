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

void IntegrationTokenStore::validateReference(const QString &reference) {
    if (!isUuidText(reference))
        throw CoreError(QStringLiteral("Invalid credential reference."));
}

std::shared_ptr<IntegrationTokenStore> IntegrationTokenStore::shared() {
    static const std::shared_ptr<IntegrationTokenStore> store = std::make_shared<KeychainTokenStore>();
    return store;
}

} // namespace kelm
