/*
 * Keeps tokens in a map keyed by reference. Each operation validates the reference, counts itself,
 * throws the configured failure if there is one, and only then looks at the map.
 */
#include "core/memory_token_store.h"

namespace kelm {

std::optional<QString> MemoryTokenStore::load(const QString &reference) {
    validateReference(reference);
    ++calls;
    if (failure)
        throw readFailure(*failure);
    const auto found = tokens.constFind(reference);
    if (found == tokens.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<std::optional<QString>> MemoryTokenStore::read(QString reference) {
    // Counted once, inside load, whose exceptions reach the caller through the task.
    co_return load(reference);
}

QCoro::Task<void> MemoryTokenStore::save(QString token, QString reference) {
    validateReference(reference);
    ++calls;
    if (failure)
        throw saveFailure(*failure);
    if (tokens.contains(reference))
        throw saveFailure(7); // the keychain library's OtherError, as the keyring store reports it
    tokens.insert(reference, token);
    co_return;
}

QCoro::Task<void> MemoryTokenStore::remove(QString reference) {
    validateReference(reference);
    ++calls;
    if (failure)
        throw removeFailure(*failure);
    // An absent reference is no error, matching the keychain store's treatment of EntryNotFound.
    tokens.remove(reference);
    co_return;
}

} // namespace kelm
