#pragma once
// The memory held by a test's process, which runs the server: its live heap (bytes handed out by
// the allocator and not given back, the sanitizers' allocators included) and its resident size.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QORJ5_SANITIZED_HEAP 1
// The sanitizers' runtimes answer this for their own allocator.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace rawhttp {

// A sanitizer keeps freed memory in quarantine: the resident size says little there.
#ifdef QORJ5_SANITIZED_HEAP
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

inline std::size_t liveHeap() {
#ifdef QORJ5_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

inline std::size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
}

// The most live heap seen, sampled every millisecond on a thread of its own while it lives.
class PeakHeap {
  public:
    PeakHeap() : m_peak(liveHeap()), m_thread([this] {
        while (!m_stop) {
            std::size_t seen = liveHeap(), was = m_peak;
            while (seen > was && !m_peak.compare_exchange_weak(was, seen)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~PeakHeap() {
        m_stop = true;
        m_thread.join();
    }
    std::size_t peak() const { return m_peak; }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_peak;
    std::thread m_thread;
};

}  // namespace rawhttp
