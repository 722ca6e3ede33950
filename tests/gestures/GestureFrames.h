#pragma once
// Drives a touch queue frame by frame on a fake clock: each frame's touches are queued as the
// main thread would, then replayed in that frame (before-cycle hooks, replay, the host's cycle,
// reset of the fired touchables).

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kit/TouchEvent.h"
#include "kit/TouchesManager.h"
#include "platform/Clock.h"

// One recorded touch: 'd' down, 'm' move, 'u' up, 'c' cancel.
struct Touch {
    char kind;
    TouchEventID id;
    float x, y;
};
using FrameTouches = std::vector<Touch>;

class GestureFrames {
  public:
    static constexpr double kFrame = 0.0625;  // an exact binary step

    GestureFrames() : clock(std::make_shared<platform::VirtualClock>(1024.0)) {
        platform::setClock(clock);
    }
    ~GestureFrames() { platform::setClock(nullptr); }

    // Advances the clock by dt, then runs one frame with these touches; cycle runs where the
    // host's cycle would.
    void frame(const FrameTouches& touches, const std::function<void()>& cycle = {},
               double dt = kFrame) {
        clock->advance(dt);
        for (const Touch& t : touches) {
            auto& last = m_last[t.id];
            if (t.kind == 'd') {
                last = {t.x, t.y};
            }
            auto e =
                std::make_shared<TouchEvent>(clock->now(), platform::Point{t.x, t.y}, last, t.id);
            last = {t.x, t.y};
            switch (t.kind) {
                case 'd':
                    tm.addIntoTouchesBeganQueue(e);
                    break;
                case 'm':
                    tm.addIntoTouchesMovedQueue(e);
                    break;
                case 'u':
                    tm.addIntoTouchesEndedQueue(e);
                    break;
                default:
                    tm.addIntoTouchesCancelledQueue(e);
                    break;
            }
        }
        tm.clearAllActiveTouchesQueueAndSwitch();  // this frame's touches are the replayed ones
        tm.doBeforeCycleAllTouchable();
        tm.dispatchToTouchable();
        if (cycle) {
            cycle();
        }
        tm.resetAllFiredTouchable();
        tm.clearAllActiveTouchesQueueAndSwitch();
    }

    // One frame per entry; the observation of each frame's cycle.
    template <typename F>
    auto run(const std::vector<FrameTouches>& frames, F observe) {
        std::vector<decltype(observe())> seen;
        for (const FrameTouches& f : frames) {
            frame(f, [&] { seen.push_back(observe()); });
        }
        return seen;
    }

    // A straight stroke from (x0, y0) to (x1, y1): down, `moves` moves, up; one frame each.
    static std::vector<FrameTouches> stroke(TouchEventID id, float x0, float y0, float x1, float y1,
                                            int moves = 8) {
        std::vector<FrameTouches> out{{{'d', id, x0, y0}}};
        for (int i = 1; i <= moves; ++i) {
            const float f = float(i) / float(moves);
            out.push_back({{'m', id, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f}});
        }
        out.push_back({{'u', id, x1, y1}});
        return out;
    }

    std::shared_ptr<platform::VirtualClock> clock;
    TouchesManager tm;

  private:
    std::map<TouchEventID, platform::Point> m_last;
};
