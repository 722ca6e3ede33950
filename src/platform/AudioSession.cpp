#include "platform/AudioSession.h"

namespace platform {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

int AudioSession::initialize(InterruptionListener listener, void* userData) {
    std::lock_guard lock(m_mutex);
    m_listener = listener;
    m_userData = userData;
    return 0;
}

int AudioSession::setCategory(std::uint32_t category) {
    std::lock_guard lock(m_mutex);
    m_category = category;
    return 0;
}

int AudioSession::setActive(bool active) {
    std::lock_guard lock(m_mutex);
    m_active = active;
    return 0;
}

bool AudioSession::active() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

std::uint32_t AudioSession::category() const {
    std::lock_guard lock(m_mutex);
    return m_category;
}

void AudioSession::deliverInterruption(std::uint32_t state) {
    InterruptionListener listener;
    void* data;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
        data = m_userData;
    }
    if (listener) {
        listener(data, state);
    }
}

void playVibrateSystemSound() {}

}  // namespace platform
