#pragma once
// A test's own HTTP requests: their time limits are the hang guard, not the game's.

#include "HangGuard.h"
#include "platform/HttpClient.h"

namespace testing_wait {

inline platform::HttpLimits httpLimits() {
    platform::HttpLimits limits;
    limits.connectTimeoutMs = kHangGuardMs;
    limits.timeoutMs = kHangGuardMs;
    return limits;
}

}  // namespace testing_wait
