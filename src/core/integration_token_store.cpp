#include "core/integration_token_store.h"

#include "core/core_error.h"
#include "core/uuid_text.h"
#include "core/keychain_token_store.h"

namespace kelm {

void IntegrationTokenStore::validateReference(const QString &reference) {
    if (!isUuidText(reference))
        throw CoreError(QStringLiteral("Invalid credential reference."));
}

std::shared_ptr<IntegrationTokenStore> IntegrationTokenStore::shared() {
    static const std::shared_ptr<IntegrationTokenStore> store = std::make_shared<KeychainTokenStore>();
    return store;
}

} // namespace kelm
