#pragma once
// A gesture of several strokes, each judged by a member recogniser. The composite's own recorder
// is the registered one; it passes every event on to the members' recorders (registered nowhere)
// and folds their states into its own: 2 while strokes are under way, 1 once every member fired.
// In ordered mode (the default) the strokes must come in member order; each stroke after the
// first must begin within delayTime of the last recognised one.
//
// Members are not owned: they must live as long as the composite. A composite without members
// ignores touches.

#include <vector>

#include "gestures/Swipe.h"

class CompositeSwipe : public Swipe {
  public:
    CompositeSwipe(platform::Rect region, int capacity, TouchesHandler* panel);
    CompositeSwipe(int capacity, TouchesHandler* panel) : CompositeSwipe({}, capacity, panel) {}

    // Appends the swipe's recorder to the members.
    void addSwipe(Swipe& swipe);
    int numberOfSwipes() const { return static_cast<int>(m_swipeArray.size()); }
    int getState() const override { return m_externalState; }
    void setRegion(platform::Rect region) override;
    void alignAllRegion();
    void checkCompleteness();
    void renewState();
    bool isTimeout() const;
    void resetState();
    bool isOrded() const { return m_isOrded; }
    void setIsOrded(bool ordered) { m_isOrded = ordered; }
    double delayTime() const { return m_delayTime; }
    void setDelayTime(double seconds) { m_delayTime = seconds; }
    int completeCounter() const { return m_completeCounter; }

    void beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void cancelTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void beforeGameCycleFromBaseSwipe(BaseSwipe& swipe) override;
    bool isFiredFromBaseSwipe(BaseSwipe&) override { return false; }

  private:
    // resetState without the own recorder.
    void resetMembers();
    // Begin and move: to the member due (ordered) or to every member not yet fired.
    void offer(const TouchEvent& event, void (BaseSwipe::*call)(const TouchEvent&));

    double m_delayTime = 0.8;
    bool m_isOrded = true;
    double m_lastFiredTime = 0.0;
    std::vector<BaseSwipe*> m_swipeArray;
    int m_completeCounter = 0;
    int m_externalState = 0;
    bool m_emptyLogged = false;
    // True, with one console line the first time, when there are no member swipes.
    bool ignoredWithoutMembers();
};
