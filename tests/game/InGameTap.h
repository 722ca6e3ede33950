#pragma once
// A touch-down and lift at a landscape screen point, as the main thread delivers them to an
// in-game screen.

#include <cstdint>
#include <memory>

#include "game/modes/InGamePanel.h"
#include "platform/Touch.h"

inline void tap(InGamePanel& panel, platform::Point p) {
    static std::uint64_t id = 0;
    const platform::Point window{320 - p.y, p.x};
    auto t =
        std::make_shared<platform::Touch>(++id, window, 1, 0.0, std::weak_ptr<platform::View>());
    platform::TouchEventInfo info{0.0, {t}};
    panel.touchesBegan({t}, info);
    t->update(platform::TouchPhase::Ended, window, 0.0);
    panel.touchesEnded({t}, info);
}
