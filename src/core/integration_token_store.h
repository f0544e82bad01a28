#pragma once

#include <QString>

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
    // Corvanta token from Keychain (<status>)." for any other failure. May
    // block while the store answers, so it is never called on the main thread.
    virtual std::optional<QString> load(const QString &reference) = 0;

    // Throws "Invalid credential reference." unless `reference` is a UUID.
    static void validateReference(const QString &reference);

    // The store the application uses: the desktop's Secret Service.
    static std::shared_ptr<IntegrationTokenStore> shared();
};

} // namespace kelm
