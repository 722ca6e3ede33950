#pragma once
// Fires on the lift of a touch that began, stayed and ended inside its region. A draggable tap
// follows the finger instead, and a tap that was dragged never fires.

#include "gestures/Touchable.h"

class Tap : public Touchable {
  public:
    explicit Tap(TouchesHandler* handler, platform::Rect region = {})
        : Touchable(handler, region) {}

    bool draggable() const { return m_draggable; }
    void setDraggable(bool draggable) { m_draggable = draggable; }
    bool isDragged() const { return m_isDragged; }

    bool isTouchWithinRegion(const TouchEvent& event) override;
    void beginTouch(const TouchEvent& event) override;
    void moveTouch(const TouchEvent& event) override;
    void endTouch(const TouchEvent& event) override;
    void resetState() override;

  protected:
    bool m_draggable = false;
    bool m_isDragged = false;
};
