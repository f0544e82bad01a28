// Waits for a scripted core, and a model over it, to have done what a step set going: for checks that
// nothing more followed.
#pragma once

#include "fake_core_fixture.h"
#include "state/app_model.h"
#include "test_support.h"

namespace kelm::test {

// How many calls `core` has answered or failed; those it took and not counted here still wait. Counted
// before the caller resumes.
int answeredCalls(const FakeCore &core);

inline bool allAnswered(const FakeCore &core) {
    return answeredCalls(core) == core.calls().size();
}

// Whether every call `core` took has been answered but those it still holds.
inline bool onlyHeldWaiting(const FakeCore &core) {
    return answeredCalls(core) + core.heldCount() == core.calls().size();
}

// Lets the oldest held call answer (FakeCore::releaseNext) and spins the loop until it has and what its
// caller handed on has run; false when no call was held or that takes longer than `limit`.
[[nodiscard]] inline bool releaseAndSettle(FakeCore &core,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const int answered = answeredCalls(core);
    if (!core.releaseNext())
        return false;
    return spinUntil([&] { return answeredCalls(core) > answered; }, limit) && spinPastPosted(limit);
}

// Spins the loop until `core` has answered every call it took, `app` runs no refresh, and what that handed
// on has run; false when that takes longer than `limit`.
[[nodiscard]] inline bool quiesce(const AppModel &app, const FakeCore &core,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return spinUntilQuiet([&] { return allAnswered(core) && !app.refreshing(); }, limit);
}

} // namespace kelm::test
