/*
 * Charges and refunds bytes per client address against two bounds under one mutex: a server-wide
 * total over every `all` byte, and a per-address bound over the `own` bytes only. take checks both
 * bounds before it records anything, and give refunds no more than is recorded. An address's entry
 * lives only while it holds bytes, so addresses() and largest() see only addresses in use. The
 * peak rises on each take until takePeak reads it and restarts it.
 */
#include "common/ByteBudget.h"

#include <algorithm>

namespace servercommon {

bool ByteBudget::take(const std::string& address, std::size_t all, std::size_t own) {
    // A zero charge succeeds without locking and without creating an entry.
    if (all == 0 && own == 0) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byAddress.find(address);
    const Use mine = it == m_byAddress.end() ? Use{} : it->second;
    // Compares against the room left instead of adding to the count, so a huge request cannot
    // overflow; min keeps the room at zero if use ever exceeds the bound. Example: total 100, used
    // 70, all 40 gives room 30, so the take is refused.
    if (all > m_total - std::min(m_used, m_total) || own > m_perAddress - std::min(mine.own, m_perAddress)) {
        return false;
    }
    // The entry is created only after both checks pass, so a refused take leaves no empty entry
    // behind.
    Use& use = m_byAddress[address];
    use.all += all;
    use.own += own;
    m_used += all;
    m_peak = std::max(m_peak, m_used);
    return true;
}

void ByteBudget::give(const std::string& address, std::size_t all, std::size_t own) {
    if (all == 0 && own == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byAddress.find(address);
    if (it == m_byAddress.end()) return;
    // Refunds are clamped to what the address holds, so giving back too much cannot wrap below
    // zero.
    const std::size_t back = std::min(all, it->second.all);
    it->second.all -= back;
    it->second.own -= std::min(own, it->second.own);
    m_used -= std::min(back, m_used);
    if (it->second.all == 0 && it->second.own == 0) m_byAddress.erase(it);
}

std::size_t ByteBudget::used() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

std::size_t ByteBudget::usedBy(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byAddress.find(address);
    return it == m_byAddress.end() ? 0 : it->second.all;
}

std::size_t ByteBudget::ownBy(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byAddress.find(address);
    return it == m_byAddress.end() ? 0 : it->second.own;
}

std::size_t ByteBudget::addresses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_byAddress.size();
}

std::string ByteBudget::largest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::max_element(m_byAddress.begin(), m_byAddress.end(),
                                     [](const auto& a, const auto& b) { return a.second.all < b.second.all; });
    return it == m_byAddress.end() ? std::string() : it->first;
}

std::size_t ByteBudget::takePeak() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t peak = m_peak;
    // Restarts from current use, not zero, so the next peak counts the bytes still held.
    m_peak = m_used;
    return peak;
}

}  // namespace servercommon
