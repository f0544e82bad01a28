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

    // Waits for the keychain job without holding any thread. A read still
    // waiting when the store goes away ends all the same: it needs nothing of
    // the store once started.
    QCoro::Task<std::optional<QString>> read(QString reference) override;
    // Reads first and refuses an item already there, since the library's
    // write replaces one silently.
    QCoro::Task<void> save(QString token, QString reference) override;
    QCoro::Task<void> remove(QString reference) override;

    // The stored bytes as text, or nothing when they are not UTF-8.
    static std::optional<QString> decodeToken(const QByteArray &bytes);
};

} // namespace kelm
