#include "kit/GCDebugLog.h"

#include <atomic>
#include <cstring>

#include "platform/Log.h"

namespace {
std::atomic<bool> g_debugLevel{false};
}

void debuglog(const std::string& message) { platform::log(message); }

void debuglogFormat(const char* level, const std::string& object, const std::string& method,
                    const std::string& message) {
    if (level && std::strcmp(level, DEBUG_LEVEL_SYS_DEBUG) == 0 && !isDebuglogDebugLevel()) {
        return;
    }
    debuglog("[" + std::string(level ? level : "") + "](" + object + " " + method + "): " + message);
}

void setDebuglogDebugLevel(bool on) { g_debugLevel.store(on, std::memory_order_relaxed); }

bool isDebuglogDebugLevel() { return g_debugLevel.load(std::memory_order_relaxed); }
