#pragma once
// Waiting on a condition in a test. The bound only ends a run that hangs: it is far above any
// time a loaded machine takes, so no verdict depends on how fast the machine is.
// Every time limit of the tests comes from kHangGuard: the build's CTest limits and the test
// scripts read it from this line (scripts/hang-guard).

#include <chrono>

namespace testing_wait {

inline constexpr std::chrono::seconds kHangGuard{600};
inline constexpr long kHangGuardMs = long(std::chrono::milliseconds(kHangGuard).count());

// Calls `step` until `done` holds or the hang guard runs out; returns `done()`.
template <typename Done, typename Step>
bool until(Done done, Step step) {
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) {
            return done();
        }
        step();
    }
    return true;
}

}  // namespace testing_wait
