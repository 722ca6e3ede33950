#pragma once
// The arithmetic of the in-game screens, free of any screen: menu codes, the engine-start fade,
// tilt steering, the full-tilt pedals, the dashboard needles, the out-of-boundary blink, the
// paint-colour buttons, the corner-map refresh and the picture names.

#include <ctime>
#include <string>

struct InGameRules {
    // Game states the screens enter.
    static constexpr int kStartUp = 0, kPlaying = 1, kResult = 5, kEndScreen = 6, kSaved = 7,
                         kOptions = 8, kPaused = 9, kPreview = 11, kConfirm = 12, kObjective = 13;

    // title x 100 + item + 1 ((-1, -1) gives -100).
    static int menuCode(int title, int item) { return title * 100 + item + 1; }

    // The engine-start tap area, screen points.
    static bool inEngineStartArea(float x, float y) {
        return x >= 110 && x < 370 && y >= 60 && y < 260;
    }

    // One frame of the engine-start fade: when the sound has played more than 1.6 s and the fade
    // is not over, the volume to set (else -1); `startEngineVolume` falls by 100.
    static int engineFadeStep(int& startEngineVolume, double playedSeconds);

    // Tilt steering factor f = (sensitivity + 1.5) / 5.
    static float tiltFactor(int sensitivity) { return float((sensitivity + 1.5) / 5.0); }
    // Shaped steering value for a tilt y: sign(y) x min(f|y|, 1) x 0.5; `applies` is false in the
    // dead zone |y| <= 0.002 (the steering stays as it is).
    static double shapedSteer(double y, float f, bool& applies);

    // Full-tilt pedals on the loop of length 4.4 (position p, rest c, factor f).
    struct Pedals {
        enum Kind { Gas, Brake, None } kind = None;
        double amount = 0;  // 0..1 for Gas and Brake
    };
    static Pedals fullTilt(float p, float c, float f);

    // Dashboard angles, degrees.
    static float rpmNeedle(double rpm) { return float(rpm * 230.0 / 8000.0 - 25.0); }
    static float speedNeedle(double speed) { return float(speed * 230.0 / 280.0 - 25.0); }
    // The steering angle cut to whole degrees, then to a multiple of 3 toward zero.
    static int wheelAngle(double steer) {
        const int d = int(steer);
        return d - d % 3;
    }
    // The speed digits: horizontal speed, miles per hour when metreMode is 1.
    static int speedDigits(double vx, double vz, int metreMode);

    // One frame of the out-of-boundary blink: 12 frames fading in, 3 at full.
    struct Blink {
        int black = 0, white = 0;
        float alpha = 0;
    };
    static void blinkStep(Blink& b);

    // A press of a paint-colour button: the frame to show, whether the tyre paints, and the next
    // index (n colours; index n means the press switches the paint off).
    struct ColourPress {
        int frame = 0;
        bool visible = true;
        int colour = 0;  // the colour index applied when visible
    };
    static ColourPress colourPress(int& index, int n);

    // Art driving refreshes the corner map on multiples of 15 of its 0..100 frame count.
    static bool cornerMapRefresh(int cycleCount) { return cycleCount % 15 == 0; }
    static int nextRaceCycleCount(int cycleCount) { return cycleCount >= 100 ? 0 : cycleCount + 1; }

    // "yymmddHHMMSS"-style picture name of a local time: "%y%m%d_%H%M%S".
    static std::string pictureName(std::time_t when);
};
