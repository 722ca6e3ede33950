#pragma once
// The game clock of the in-game screens: counts down from a start time (mode 1) or up towards a
// limit (-1: none) in seconds, advanced once per frame by cycle(), never by more than one second
// per call, so a stalled loop does not make it jump. Game thread.

#include <memory>
#include <string>

class M2DTextDrawer;

class Timer {
  public:
    Timer(int time, int mode, std::shared_ptr<M2DTextDrawer> textdrawer, int x, int y);
    static std::shared_ptr<Timer> initWithTimeWithModeWithTextDrawerWithXWithY(
        int time, int mode, std::shared_ptr<M2DTextDrawer> textdrawer, int x, int y);

    void cycle();
    void pause() { m_isPause = true; }
    void resume();
    void resetTimer();
    void resetTimerWithTime(int time);
    bool isTimeOver() const;
    float getCurrentRemainTime() const { return static_cast<float>(m_remainTime); }
    void setCurrentTime(float value) { m_remainTime = value; }
    double remainTime() const { return m_remainTime; }
    int initTime() const { return m_initTime; }
    int lastTime() const { return m_lastTime; }
    // "%02d:%02d:%02d": minutes, seconds, hundredths.
    std::string getRemainTimeString() const;

    // Every time the game shows or uploads goes through hundredths(), so that all pages and the
    // server read one value.
    // Seconds in whole hundredths, rounded to the nearest, halves up: a time's double often lies
    // just below its hundredth (0.29 is 0.28999...) or its half (59.995 is 59.99499...), and
    // truncating would show one hundredth less. Below zero and NaN give 0; huge times stop at
    // kMaxHundredths.
    static constexpr int kMaxHundredths = 2147483647;
    static int hundredths(double t);
    // Whole seconds of hundredths(t), for clocks that show no hundredths.
    static int wholeSeconds(double t) { return hundredths(t) / 100; }
    // "%02d:%02d:%02d" of minutes, seconds below 60 and hundredths of a count of hundredths.
    static std::string hundredthsText(int h);
    // The texts draw() and drawWithHour() show: hundredthsText of hundredths(t), and hours,
    // minutes below 60 and seconds below 60 of wholeSeconds(t).
    static std::string minutesText(double t);
    static std::string hoursText(double t);
    void draw();
    void drawWithHour();
    bool isVisible() const { return m_isVisible; }
    void setIsVisible(bool visible) { m_isVisible = visible; }
    void setActiveTimer(bool active) { m_activeTimer = active; }
    bool getActiveTimer() const { return m_activeTimer; }
    bool isPause() const { return m_isPause; }

  private:
    void drawText(const std::string& text);

    int m_timerMode;                              // 1 down, else up
    int m_lastTime;                               // start time at creation or the last reset (s)
    int m_initTime;                               // start time (down) or limit (up), -1 none
    double m_remainTime;                          // seconds left (down) or elapsed (up)
    std::shared_ptr<M2DTextDrawer> m_textdrawer;  // may be null: nothing is drawn
    double m_currentTime;                         // absolute time of the last update (s)
    bool m_activeTimer = true;
    int m_posX, m_posY;  // text's top left, screen points
    bool m_isPause = true;
    bool m_isVisible = true;
};
