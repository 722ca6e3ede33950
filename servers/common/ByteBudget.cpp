#include "common/ByteBudget.h"

#include <algorithm>

namespace servercommon {

bool ByteBudget::take(const std::string& address, std::size_t n) {
    if (n == 0) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t& mine = m_byAddress[address];
    if (n > m_total - std::min(m_used, m_total) || n > m_perAddress - std::min(mine, m_perAddress)) {
        if (mine == 0) m_byAddress.erase(address);
        return false;
    }
    mine += n;
    m_used += n;
    m_peak = std::max(m_peak, m_used);
    return true;
}

void ByteBudget::give(const std::string& address, std::size_t n) {
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byAddress.find(address);
    if (it == m_byAddress.end()) return;
    const std::size_t back = std::min(n, it->second);
    it->second -= back;
    m_used -= std::min(back, m_used);
    if (it->second == 0) m_byAddress.erase(it);
}

std::size_t ByteBudget::used() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

std::size_t ByteBudget::takePeak() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t peak = m_peak;
    m_peak = m_used;
    return peak;
}

}  // namespace servercommon
