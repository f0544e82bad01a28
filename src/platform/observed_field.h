// Writes a field that observers follow and announces it only when the value changed.
#pragma once

#include <utility>

namespace kelm {

template <class Owner, class T, class U>
void assignObserved(Owner &owner, T &field, U &&value, void (Owner::*changed)()) {
    if (field == value)
        return;
    field = std::forward<U>(value);
    emit(owner.*changed)();
}

} // namespace kelm
