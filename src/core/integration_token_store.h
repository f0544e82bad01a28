#pragma once

#include "core/core_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelm {

// Integration tokens kept outside the core, one per credential reference.
class IntegrationTokenStore {
public:
    virtual ~IntegrationTokenStore() = default;

    // The token stored under `reference`, or nothing when there is none or
    // its bytes are not UTF-8. Throws CoreError "Invalid credential
    // reference." when `reference` is not a UUID, and "Could not read the
    // Corvanta token from keyring (<status>)." for any other failure. Call
    // it on the main thread, where it resumes: no thread waits while the
    // store answers, which may take as long as an unlock prompt does.
    virtual QCoro::Task<std::optional<QString>> read(QString reference);

    // Adds a new item holding `token` under `reference`. An item already
    // there is never replaced: a new token always gets a new reference.
    // Throws "Invalid credential reference." or "Could not save the token in
    // keyring (<status>)."; nothing is stored then. Main thread, like read().
    virtual QCoro::Task<void> save(QString token, QString reference);

    // Deletes the item under `reference`; none there is success. Throws
    // "Invalid credential reference." or "The connection was removed, but
    // its token could not be deleted from keyring (<status>)."
    virtual QCoro::Task<void> remove(QString reference);

    // For a store that has its tokens at hand: read() answers with this at
    // once. A store that has to wait for them overrides read() instead. The
    // default holds none.
    virtual std::optional<QString> load(const QString &reference);

    // Throws "Invalid credential reference." unless `reference` is a UUID.
    static void validateReference(const QString &reference);

    // The failures of the three operations, `status` being the keychain
    // library's error code.
    static CoreError readFailure(int status);
    static CoreError saveFailure(int status);
    static CoreError removeFailure(int status);

    // The store the application uses: the desktop's Secret Service.
    static std::shared_ptr<IntegrationTokenStore> shared();
};

} // namespace kelm
