#include "game/canvas/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/canvas/GameCanvasEngines.h"
#include "platform/Clock.h"

Timer::Timer(int time, int mode, std::shared_ptr<M2DTextDrawer> textdrawer, int x, int y)
    : m_timerMode(mode),
      m_lastTime(time),
      m_initTime(time),
      m_remainTime(mode == 1 ? time : 0),
      m_textdrawer(std::move(textdrawer)),
      m_currentTime(platform::clock().now()),
      m_posX(x),
      m_posY(y) {}

std::shared_ptr<Timer> Timer::initWithTimeWithModeWithTextDrawerWithXWithY(
    int time, int mode, std::shared_ptr<M2DTextDrawer> textdrawer, int x, int y) {
    return std::make_shared<Timer>(time, mode, std::move(textdrawer), x, y);
}

void Timer::cycle() {
    double now = platform::clock().now();
    double gap = now - m_currentTime;
    // A gap of a second or more (a suspension, a stall) counts as one second.
    double step = gap < 1.0 ? gap : 1.0;
    if (m_timerMode == 1) {
        if (m_isPause || m_remainTime <= 0) {
            return;
        }
        m_remainTime = std::max(m_remainTime - step, 0.0);
    } else {
        if (m_isPause || (m_initTime != -1 && m_remainTime >= m_initTime)) {
            return;
        }
        m_remainTime += step;
    }
    m_currentTime = now;
}

void Timer::resume() {
    if (m_isPause) {
        m_isPause = false;
        m_currentTime = platform::clock().now();
    }
}

void Timer::resetTimer() {
    m_lastTime = m_initTime;
    m_remainTime = m_timerMode == 1 ? m_initTime : 0;
    m_currentTime = platform::clock().now();
    m_activeTimer = true;
    m_isPause = true;
}

void Timer::resetTimerWithTime(int time) {
    m_initTime = time;
    resetTimer();
}

bool Timer::isTimeOver() const {
    if (m_timerMode == 1) {
        return m_remainTime <= 0;
    }
    return m_initTime != -1 && m_remainTime >= m_initTime;
}

int Timer::hundredths(double t) {
    // The nudge (a hundred-millionth of a second) lets a time read back from a record, a few
    // ulps off what was shown (300059.995 - 300000 is 59.99499999...), round as it did.
    constexpr double kNudge = 1e-6;
    const double h = std::round(t * 100 + kNudge);
    if (!(h > 0)) {
        return 0;
    }
    return h >= double(kMaxHundredths) ? kMaxHundredths : static_cast<int>(h);
}

std::string Timer::hundredthsText(int h) {
    h = std::max(h, 0);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h / 6000, h / 100 % 60, h % 100);
    return text;
}

std::string Timer::minutesText(double t) {
    return hundredthsText(hundredths(t));
}

std::string Timer::hoursText(double t) {
    const int s = wholeSeconds(t);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string Timer::getRemainTimeString() const {
    return minutesText(m_remainTime);
}

void Timer::draw() {
    if (m_isVisible) {
        drawText(minutesText(m_remainTime));
    }
}

void Timer::drawWithHour() {
    if (m_isVisible) {
        drawText(hoursText(m_remainTime));
    }
}

void Timer::drawText(const std::string& text) {
    if (!m_textdrawer) {
        return;
    }
    canvasSetFontRGB(*m_textdrawer, 1.0f, 1.0f, 1.0f);
    canvasDrawString(*m_textdrawer, text, m_posX, m_posY, 1.0f, 1.0f);
}
