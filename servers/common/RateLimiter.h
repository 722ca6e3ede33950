#pragma once
// Counts events per key (an address, a name) in fixed windows: a key with `limit` events in its
// current window is refused until the window ends. Windows that have ended are forgotten.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace servercommon {

class RateLimiter {
  public:
    RateLimiter(int limit, std::int64_t windowSeconds) : m_limit(limit), m_window(windowSeconds) {}

    // False when the key has used up its window at `now` (seconds). A limit of 0 or less never
    // refuses.
    bool allowed(const std::string& key, std::int64_t now);
    void record(const std::string& key, std::int64_t now);
    void clear(const std::string& key);

  private:
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    void forgetEnded(std::int64_t now);

    int m_limit;
    std::int64_t m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
    std::int64_t m_lastSweep = 0;
};

}  // namespace servercommon
