/*
 * Per key, a window starts at the first recorded event and counts events until its length has
 * passed; allowed only reads the count, and record adds to it, both under one mutex.
 */
#include "common/RateLimiter.h"

namespace servercommon {

bool RateLimiter::allowed(const std::string& key, std::int64_t now) {
    // m_limit is fixed at construction, so the unlimited case returns before taking the lock.
    if (m_limit <= 0) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_windows.find(key);
    // With limit 3 and a 60-second window, events at 0, 10 and 20 refuse the key at 30 and admit
    // it again at 60.
    return it == m_windows.end() || now - it->second.start >= m_window ||
           it->second.count < m_limit;
}

void RateLimiter::record(const std::string& key, std::int64_t now) {
    if (m_limit <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    forgetEnded(now);
    Window& w = m_windows[key];
    if (w.count == 0 || now - w.start >= m_window) {
        w = Window{now, 0};
    }
    ++w.count;
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.erase(key);
}

void RateLimiter::forgetEnded(std::int64_t now) {
    // At most one sweep per window length: the map holds only keys seen in the last two windows.
    if (now - m_lastSweep < m_window) {
        return;
    }
    m_lastSweep = now;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        it = now - it->second.start >= m_window ? m_windows.erase(it) : std::next(it);
    }
}

}  // namespace servercommon
