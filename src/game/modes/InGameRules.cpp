/*
 * Screen-free arithmetic for the in-game screens. Each function takes plain numbers and returns
 * the value a screen applies; the fade and the colour press also advance a counter the caller
 * holds.
 */
#include "game/modes/InGameRules.h"

#include <algorithm>
#include <cmath>

int InGameRules::engineFadeStep(int& startEngineVolume, double playedSeconds) {
    if (startEngineVolume < 0 || playedSeconds <= 1.6)
        return -1;
    // Starting from 1000, the steps give 100, 90, … 0. The counter then sits at -100, so every
    // later call returns -1.
    const int volume = startEngineVolume / 10;
    startEngineVolume -= 100;
    return volume;
}

double InGameRules::shapedSteer(double y, float f, bool& applies) {
    const double a = std::fabs(y);
    applies = a > 0.002;
    if (!applies)
        return y;
    // Dividing by |y| keeps the sign of y while applying the capped gain. For example, y = 0.1 and
    // f = 2 give 0.1 × 0.2 × 0.5 / 0.1 = 0.1.
    return y * std::min(double(f) * a, 1.0) * 0.5 / a;
}

InGameRules::Pedals InGameRules::fullTilt(float p, float c, float f) {
    constexpr double L = 4.4, d = 0.07, b = 1.1;
    auto wrap = [](double v) {
        double m = std::fmod(v, L);
        return m < 0 ? m + L : m;
    };
    // Both distances wrap into [0, 4.4). Gas applies when p lies within 1.1 below c − 0.07, brake
    // within 1.1 above c + 0.07, and neither in the band between. For c = 0, p = −0.5, f = 0.4: g
    // = 0.43, so amount = 0.172 × 4 = 0.688.
    const double g = wrap(double(c) - d - double(p));
    const double r = wrap(double(p) - (double(c) + d));
    Pedals out;
    if (g > 0 && g < b) {
        out.kind = Pedals::Gas;
        out.amount = std::min(std::fabs(double(f) * g), 0.25) * 4;
    } else if (r > 0 && r < b) {
        out.kind = Pedals::Brake;
        out.amount = std::min(std::fabs(double(f) * r), 0.25) * 4;
    }
    return out;
}

int InGameRules::speedDigits(double vx, double vz, int metreMode) {
    double v = std::sqrt(vx * vx + vz * vz);
    if (metreMode == 1)
        v /= 1.609;
    return int(v);
}

void InGameRules::blinkStep(Blink& b) {
    // Frames 1–12 raise alpha in steps of 1/12. The next two frames count white up to 2, and the
    // 15th resets both counters while alpha stays at 1.
    if (b.black < 12) {
        ++b.black;
        b.alpha = float(b.black) / 12.0f;
    } else if (b.white == 2) {
        b.black = 0;
        b.white = 0;
    } else {
        ++b.white;
    }
}

InGameRules::ColourPress InGameRules::colourPress(int& index, int n) {
    ColourPress out;
    // Starting from index 1, presses show colours 1…5. Index 6 then turns the paint off and resets
    // to 0, and the next press shows colour 0.
    if (index == n) {
        out.frame = n;
        out.visible = false;
        index = 0;
        return out;
    }
    index = ((index % n) + n) % n;
    out.frame = index;
    out.colour = index;
    out.visible = true;
    index = index + 1;
    return out;
}

std::string InGameRules::pictureName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%y%m%d_%H%M%S", &local);
    return text;
}
