#pragma once
// The bytes a server holds for its clients at once, bounded in all and per client address:
// however many connections one address opens, it can make the server hold no more than its
// share. Each charge counts all its bytes in all and, for the address's own bound, only those
// past a connection's free allowance.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace servercommon {

class ByteBudget {
  public:
    ByteBudget(std::size_t total, std::size_t perAddress) : m_total(total), m_perAddress(perAddress) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // Takes `all` bytes for `address`, `own` of them against its own bound; false, taking
    // nothing, when either bound would be passed.
    bool take(const std::string& address, std::size_t all, std::size_t own);
    // Gives back bytes taken for `address`.
    void give(const std::string& address, std::size_t all, std::size_t own);

    std::size_t used();
    // What `address` holds in all, and against its own bound.
    std::size_t usedBy(const std::string& address);
    std::size_t ownBy(const std::string& address);
    // The addresses holding bytes.
    std::size_t addresses();
    // The address holding most in all (empty when none holds any).
    std::string largest();
    // The most used at once since the last call, which starts a new count.
    std::size_t takePeak();

    std::size_t total() const { return m_total; }
    std::size_t perAddress() const { return m_perAddress; }

  private:
    struct Use {
        std::size_t all = 0, own = 0;
    };
    const std::size_t m_total, m_perAddress;
    std::mutex m_mutex;
    std::size_t m_used = 0, m_peak = 0;
    std::map<std::string, Use, std::less<>> m_byAddress;
};

}  // namespace servercommon
