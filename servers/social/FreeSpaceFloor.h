#pragma once
// The floor of free space a folder keeps while writes run at once. A write reserves its bytes
// before it reads the free space and counts, besides its own, every reservation made before it
// that is still held; it holds its reservation until it has stored or failed. Of writes that
// together would pass the floor, the later to reserve are refused, in whatever order their
// threads run. A write stored but not yet released is counted twice by writes that check
// meanwhile: near the floor they may be refused, never let past it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace socialservice {

class FreeSpaceFloor {
  public:
    // `freeBytes`: the folder's free bytes now, nothing when unknown (writes then go ahead).
    // `tellShort` hears the free bytes at the first refusal, and again only after a write was
    // let through since.
    FreeSpaceFloor(std::function<std::optional<std::uint64_t>()> freeBytes, std::uint64_t floor,
                   std::function<void(std::uint64_t freeBytes)> tellShort = {});

    // Bytes reserved for one write while it lives; false when the write was refused.
    class Reservation {
      public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation();
        explicit operator bool() const { return m_floor != nullptr; }

      private:
        friend class FreeSpaceFloor;
        Reservation(FreeSpaceFloor* floor, std::uint64_t bytes) : m_floor(floor), m_bytes(bytes) {}
        FreeSpaceFloor* m_floor = nullptr;
        std::uint64_t m_bytes = 0;
    };

    // Reserves `bytes` for a write about to be made: refused (nothing reserved) when the free
    // space less the reservations held would fall below the floor.
    Reservation reserve(std::uint64_t bytes);

  private:
    std::function<std::optional<std::uint64_t>()> m_freeBytes;
    std::uint64_t m_floor;
    std::function<void(std::uint64_t)> m_tellShort;
    std::atomic<std::uint64_t> m_reserved{0};
    std::atomic<bool> m_toldShort{false};
};

}  // namespace socialservice
