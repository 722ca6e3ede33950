#pragma once
// Base of the touchable regions: a rectangle in the panel view's (landscape) points that follows
// one touch at a time. It registers with its panel's touch handler when made and unregisters when
// destroyed, unless the handler went first. The touch queue calls it on the game thread; times
// are read from the platform clock when a handler runs, so they step with the frames.

#include <optional>

#include "kit/TouchableInterface.h"
#include "platform/Geometry.h"

namespace platform {
struct Image;
}
class TouchesHandler;

// 0 idle, 1 fired (until the end of the frame), 2 holding.
using TouchableState = int;

class Touchable : public TouchableInterface {
  public:
    // A null handler registers nowhere: the owner passes the events itself.
    explicit Touchable(TouchesHandler* handler, platform::Rect region = {});
    ~Touchable() override;
    Touchable(const Touchable&) = delete;
    Touchable& operator=(const Touchable&) = delete;

    // Inside the rectangle, edges included. A rectangle never set (0 x 0) logs a warning.
    bool isTouchWithinRegion(const TouchEvent& event) override;
    std::optional<TouchEventID> lastEventID() const override { return m_lastEventID; }
    void beginTouch(const TouchEvent& event) override;
    void moveTouch(const TouchEvent& event) override;
    void endTouch(const TouchEvent& event) override;
    void cancelTouch(const TouchEvent& event) override;
    void resetState() override;
    int getState() const override { return m_state; }
    void beforeCycle() override {}
    void touchBeingDelloc() override { m_handlerGone = true; }

    // Whether the stored state is idle, fired or holding.
    bool isIdle() const { return m_state == kStateIdle; }
    bool isFired() const { return m_state == kStateFired; }
    bool isHolding() const { return m_state == kStateHolding; }

    platform::Rect getRegion() const { return m_region; }
    platform::Rect region() const { return m_region; }
    virtual void setRegion(platform::Rect region) { m_region = region; }
    platform::Point lastTouchPoint() const { return m_point; }
    platform::Point point() const { return m_point; }
    double startTime() const { return m_startTime; }
    double endTime() const { return m_endTime; }
    // 0 when no touch began; otherwise the time since it began, up to this call.
    double holdingTime();
    bool beingDestroy() const { return m_handlerGone; }
    TouchesHandler* handler() const { return m_handler; }

    // Debug drawing into a bitmap: the region in black.
    virtual void drawUsingCGContext(platform::Image& context);

    // The stored state (getState may compute another answer).
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    static constexpr int kStateIdle = 0;
    static constexpr int kStateFired = 1;
    static constexpr int kStateHolding = 2;

  protected:
    // Whether the event belongs to the touch this region follows.
    bool isBoundTo(const TouchEvent& event) const {
        return m_lastEventID && *m_lastEventID == event.eventID();
    }
    void releaseBinding() { m_lastEventID.reset(); }
    void moveRegionBy(float dx, float dy) {
        m_region.x += dx;
        m_region.y += dy;
    }

  private:
    TouchesHandler* m_handler;
    bool m_handlerGone = false;
    platform::Rect m_region;
    int m_state = kStateIdle;
    std::optional<TouchEventID> m_lastEventID;
    platform::Point m_point;
    double m_startTime = 0.0;
    double m_endTime = 0.0;
    double m_holdingTime = 0.0;
};
