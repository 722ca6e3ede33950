#pragma once
// The request bytes a server holds at once, bounded in all and per client address: however many
// connections one address opens, it can make the server hold no more than its share.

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

    // Takes `n` bytes for `address`; false, taking nothing, when either bound would be passed.
    bool take(const std::string& address, std::size_t n);
    // Gives back bytes taken for `address`.
    void give(const std::string& address, std::size_t n);

    std::size_t used();
    // The most used at once since the last call, which starts a new count.
    std::size_t takePeak();

  private:
    const std::size_t m_total, m_perAddress;
    std::mutex m_mutex;
    std::size_t m_used = 0, m_peak = 0;
    std::map<std::string, std::size_t, std::less<>> m_byAddress;
};

}  // namespace servercommon
