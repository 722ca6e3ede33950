#pragma once
// Two taps whose lifts are less than delayTime apart. getState answers 1 in the frame of the
// second lift (or, with enableSingleTap, once a lone tap's wait has run out) and 2 between the
// taps; the stored state never reads fired.

#include "gestures/Tap.h"

class DoubleTap : public Tap {
  public:
    explicit DoubleTap(TouchesHandler* handler, platform::Rect region = {})
        : Tap(handler, region) {}

    double delayTime() const { return m_delayTime; }
    void setDelayTime(double seconds) { m_delayTime = seconds; }
    bool enableSingleTap() const { return m_enableSingleTap; }
    void setEnableSingleTap(bool enable) { m_enableSingleTap = enable; }
    bool isSingleTap() const { return m_isSingleTap; }
    int doubleTagState() const { return m_doubleTagState; }

    // While one tap is counted: once the wait has run out, report a single tap or start over.
    void checkTimeout();

    int getState() const override;
    void endTouch(const TouchEvent& event) override;
    void cancelTouch(const TouchEvent& event) override;
    void resetState() override;

  private:
    double m_delayTime = 0.5;
    bool m_enableSingleTap = false;
    bool m_isSingleTap = false;
    double m_firstClickedTime = 0.0;
    int m_doubleTagState = 0;
};
