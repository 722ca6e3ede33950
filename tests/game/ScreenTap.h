#pragma once
// A touch-down and lift at a landscape screen point, as the main thread delivers them to a
// screen.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Touch.h"

template <class Screen>
void tap(Screen& screen, platform::Point p) {
    static std::atomic<std::uint64_t> id{0};
    const platform::Point window{320 - p.y, p.x};
    auto t =
        std::make_shared<platform::Touch>(++id, window, 1, 0.0, std::weak_ptr<platform::View>());
    platform::TouchEventInfo info{0.0, {t}};
    screen.touchesBegan({t}, info);
    t->update(platform::TouchPhase::Ended, window, 0.0);
    screen.touchesEnded({t}, info);
}
