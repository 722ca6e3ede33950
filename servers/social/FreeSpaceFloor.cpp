/*
 * Implements the counting the header describes. reserve adds its bytes to one shared atomic total
 * before it asks for the free space. Each granted Reservation returns its bytes once, when it is
 * destroyed.
 */
#include "social/FreeSpaceFloor.h"

#include <utility>

namespace socialservice {

FreeSpaceFloor::FreeSpaceFloor(std::function<std::optional<std::uint64_t>()> freeBytes,
                               std::uint64_t floor,
                               std::function<void(std::uint64_t freeBytes)> tellShort)
    : m_freeBytes(std::move(freeBytes)), m_floor(floor), m_tellShort(std::move(tellShort)) {}

// The moved-from reservation loses its pointer, so only the new one's destructor returns the
// bytes.
FreeSpaceFloor::Reservation::Reservation(Reservation&& other) noexcept
    : m_floor(std::exchange(other.m_floor, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

FreeSpaceFloor::Reservation::~Reservation() {
    if (m_floor) {
        m_floor->m_reserved.fetch_sub(m_bytes);
    }
}

FreeSpaceFloor::Reservation FreeSpaceFloor::reserve(std::uint64_t bytes) {
    // Reserved first, then checked: of two writes checking at once, the later to reserve counts
    // both.
    const std::uint64_t held = m_reserved.fetch_add(bytes) + bytes;
    const std::optional<std::uint64_t> free = m_freeBytes();
    // Written as two comparisons so that free minus floor never wraps. Example: free 100, floor 64
    // and held 40 leaves 36 below 40, so the write is refused.
    if (free && (*free < m_floor || *free - m_floor < held)) {
        m_reserved.fetch_sub(bytes);
        if (!m_toldShort.exchange(true) && m_tellShort) {
            m_tellShort(*free);
        }
        return Reservation();
    }
    m_toldShort = false;
    return Reservation(this, bytes);
}

}  // namespace socialservice
