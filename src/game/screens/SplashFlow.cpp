/*
 * Drives the start screen's timing. Each game-thread cycle advances two alpha fades, blinks the
 * tap prompt, and moves the state from the tap page through the two films to the sound page.
 * Main-thread touches only raise fade flags and press buttons through the host. While a film plays
 * the cycle does nothing, so the host's film calls set the pace of the sequence.
 */
#include "game/screens/SplashFlow.h"

#include <cmath>

void SplashFlow::reset() {
    isMoviePlaying = false;
    strTapTheScreenAlpha = 0.0f;
    backgroundAlpha = 1.0f;
    buttonAlpha = 1.0f;
    alphaSpeed = 0.06f;
    isFadeOutButton = false;
    isFadeInButton = false;
    flashDelayCycle = 0;
    isDrawLastSplashCycle = false;
}

namespace {

// Fading in stops at 1 and clears its flag, while fading out clamps at 0 and keeps its flag set.
// At speed 0.06 a full fade takes 17 cycles: 16 steps leave 0.04 and the 17th clamps.
void fade(std::atomic<float>& alpha, std::atomic<bool>& in, std::atomic<bool>& out, float speed) {
    if (in) {
        float a = alpha + speed;
        if (a >= 1.0f) {
            a = 1.0f;
            in = false;
        }
        alpha = a;
    } else if (out) {
        float a = alpha - speed;
        alpha = a < 0.0f ? 0.0f : a;
    }
}

}  // namespace

void SplashFlow::cycle() {
    // Touches are also refused while this flag is set, so nothing moves until the host clears it.
    if (isMoviePlaying) {
        return;
    }
    fade(buttonAlpha, isFadeInButton, isFadeOutButton, alphaSpeed);
    fade(backgroundAlpha, isFadeInBackground, isFadeOutBackground, alphaSpeed);
    switch (splashState.load()) {
        case TapPage:
            // This is checked before the flag is set below, so the film starts one cycle after the
            // page reaches 0 and the page is drawn once fully faded out.
            if (isDrawLastSplashCycle) {
                splashState = FirstFilm;
                m_host.startFilm(kFirstFilm);
            }
            if (isFadeOutBackground && backgroundAlpha == 0.0f) {
                isDrawLastSplashCycle = true;
            }
            if (isFadeOutBackground) {
                // While the page fades out, the prompt follows the page's alpha instead of
                // blinking.
                strTapTheScreenAlpha = backgroundAlpha.load();
            } else if (flashDelayCycle > 0 || backgroundAlpha < 1.0f) {
                --flashDelayCycle;
            } else {
                // The prompt toggles between 0 and 1 through |a - 1|. With a delay of 5 it flips
                // on every sixth cycle once the page is fully shown.
                flashDelayCycle = 5;
                strTapTheScreenAlpha = std::fabs(strTapTheScreenAlpha - 1.0f);
            }
            break;
        case FirstFilm:
            splashState = SecondFilm;
            // The first film has already ended here, because the cycle skips every pass while it
            // plays.
            m_host.pauseSeconds(1.0);
            m_host.startFilm(kSecondFilm);
            break;
        case SecondFilm:
            splashState = SoundPage;
            isFadeInBackground = true;
            isFadeOutBackground = false;
            isFadeInButton = true;
            isFadeOutButton = false;
            break;
        case SoundPage:
            // The guard lets finishSequence run only once, even though the faded-out state holds
            // on every later cycle.
            if (!m_finished && isFadeOutBackground && backgroundAlpha == 0.0f) {
                m_finished = true;
                m_host.finishSequence();
            }
            break;
        default:
            break;
    }
}

bool SplashFlow::touchCounts() const {
    return !isMoviePlaying && (backgroundAlpha == 1.0f || buttonAlpha == 1.0f);
}

void SplashFlow::touchBegan(platform::Point p) {
    // Presses are ignored while the buttons are still fading in.
    if (!touchCounts() || splashState != SoundPage || isFadeInButton) {
        return;
    }
    for (Button b : {ButtonOn, ButtonOff}) {
        if (m_host.buttonHit(b, p) != -1) {
            m_host.setButtonFrame(b, 1);
        }
    }
}

void SplashFlow::touchMoved(platform::Point p) {
    if (!touchCounts() || splashState != SoundPage) {
        return;
    }
    for (Button b : {ButtonOn, ButtonOff}) {
        m_host.setButtonFrame(b, m_host.buttonHit(b, p) != -1 ? 1 : 0);
    }
}

void SplashFlow::touchEnded(platform::Point p) {
    if (!touchCounts()) {
        return;
    }
    if (splashState == TapPage) {
        isFadeOutBackground = true;
        return;
    }
    if (splashState != SoundPage) {
        return;
    }
    bool chosen = false;
    // If a point hits both buttons, On wins.
    if (m_host.buttonHit(ButtonOn, p) != -1) {
        m_host.chooseSound(true);
        chosen = true;
    } else if (m_host.buttonHit(ButtonOff, p) != -1) {
        m_host.chooseSound(false);
        chosen = true;
    }
    if (chosen) {
        isFadeOutButton = true;
        isFadeOutBackground = true;
    }
    // Both frames are reset on every release that counts, including one that chose nothing.
    m_host.setButtonFrame(ButtonOn, 0);
    m_host.setButtonFrame(ButtonOff, 0);
}
