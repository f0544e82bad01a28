#pragma once

#include "core/integration_token_store.h"

#include <QByteArray>

namespace kelm {

// Tokens as Secret Service items of the service
// "app.corvanta.kelm.integrations", keyed by the credential reference
// exactly as given. Status codes in messages are the keychain library's
// error codes.
class KeychainTokenStore final : public IntegrationTokenStore {
public:
    static QString service() { return QStringLiteral("app.corvanta.kelm.integrations"); }

    std::optional<QString> load(const QString &reference) override;

    // The stored bytes as text, or nothing when they are not UTF-8.
    static std::optional<QString> decodeToken(const QByteArray &bytes);
};

} // namespace kelm
