#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

double SystemClock::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepFor(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

void VirtualClock::sleepFor(double seconds) {
    if (seconds > 0) {
        advance(seconds);
    }
}

void VirtualClock::advance(double seconds) {
    double current = m_now.load();
    while (!m_now.compare_exchange_weak(current, current + seconds)) {
    }
}

namespace {
// Never destroyed: a detached thread may still read the clock while the program exits.
std::shared_ptr<Clock>& clockSlot() {
    static auto* slot = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *slot;
}
}  // namespace

Clock& clock() { return *clockSlot(); }

void setClock(std::shared_ptr<Clock> replacement) {
    clockSlot() = replacement ? std::move(replacement) : std::make_shared<SystemClock>();
}

}  // namespace platform
