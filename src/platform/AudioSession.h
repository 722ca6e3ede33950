#pragma once
// The audio session: category, activation and interruption notices. A desktop has no other
// application taking the sound away, so nothing interrupts; the calls only record their
// settings, and tests can deliver an interruption by hand.

#include <cstdint>
#include <mutex>

namespace platform {

class AudioSession {
  public:
    // Interruption states delivered to the listener.
    static constexpr std::uint32_t kBeginInterruption = 1;
    static constexpr std::uint32_t kEndInterruption = 0;
    // Categories.
    static constexpr std::uint32_t kCategoryMediaPlayback = 0x6D656469;  // 'medi'

    using InterruptionListener = void (*)(void* userData, std::uint32_t state);

    static AudioSession& shared();

    int initialize(InterruptionListener listener, void* userData);
    int setCategory(std::uint32_t category);
    int setActive(bool active);

    bool active() const;
    std::uint32_t category() const;
    // Calls the listener as the platform would (tests).
    void deliverInterruption(std::uint32_t state);

  private:
    mutable std::mutex m_mutex;
    InterruptionListener m_listener = nullptr;
    void* m_userData = nullptr;
    std::uint32_t m_category = 0;
    bool m_active = false;
};

// The vibrate system sound: a desktop has no vibrator.
void playVibrateSystemSound();

}  // namespace platform
