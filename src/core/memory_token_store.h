// Tokens kept in memory, for tests and for a build without a keyring. It refuses what the keyring
// refuses (a reference that is not a UUID, a second item under one reference) and can be told to fail
// like a locked or absent keyring.
#pragma once

#include "core/integration_token_store.h"

#include <QMap>

namespace kelm {

class MemoryTokenStore final : public IntegrationTokenStore {
public:
    std::optional<QString> load(const QString &reference) override;
    QCoro::Task<std::optional<QString>> read(QString reference) override;
    QCoro::Task<void> save(QString token, QString reference) override;
    QCoro::Task<void> remove(QString reference) override;

    QMap<QString, QString> tokens;
    // Operations that reached the store (a refused reference does not).
    int calls = 0;
    // When set, every operation fails with this keychain error code and changes nothing.
    std::optional<int> failure;
};

} // namespace kelm
