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
    std::string line = "[";
    line += level ? level : "";
    line += "](";
    line += object;
    line += ' ';
    line += method;
    line += "): ";
    line += message;
    debuglog(line);
}

void setDebuglogDebugLevel(bool on) { g_debugLevel.store(on, std::memory_order_relaxed); }

bool isDebuglogDebugLevel() { return g_debugLevel.load(std::memory_order_relaxed); }
