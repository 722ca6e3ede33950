#pragma once
// The steps of the start screen without its drawing: the blinking tap-to-start page, the two
// films, the sound page and the hand-over to the main menu. The cycle runs on the game thread,
// the touches and the film notices on the main thread; the state they share is atomic.

#include <atomic>
#include <string>

#include "platform/Geometry.h"

class SplashFlow {
  public:
    enum State { TapPage = 6, FirstFilm = 1, SecondFilm = 2, SoundPage = 5 };
    enum Button { ButtonOn = 0, ButtonOff = 1 };
    static constexpr const char* kFirstFilm = "j5_logo_opening.m4v";
    static constexpr const char* kSecondFilm = "trelklogo_fullscreen.m4v";

    // What the flow asks of its screen.
    class Host {
      public:
        virtual ~Host() = default;
        // Game thread: starts the film on the main thread and returns once it has been started
        // (or found missing).
        virtual void startFilm(const std::string& file) = 0;
        // Game thread: the pause between the films.
        virtual void pauseSeconds(double seconds) = 0;
        // Main thread: the sound choice.
        virtual void chooseSound(bool on) = 0;
        // Game thread, once: the sequence is over (loading look 1, "mainMenu", going to release).
        virtual void finishSequence() = 0;
        // Main thread: -1 when the point misses the button, else its hit area.
        virtual int buttonHit(Button button, platform::Point p) = 0;
        virtual void setButtonFrame(Button button, int frame) = 0;
    };

    explicit SplashFlow(Host& host) : m_host(host) {}

    // Load step 20 (the start values) and step 100 (the tap page is on).
    void reset();
    void ready() { splashState.store(TapPage); }

    // Game thread, every cycle.
    void cycle();
    // Main thread: landscape points.
    void touchBegan(platform::Point p);
    void touchMoved(platform::Point p);
    void touchEnded(platform::Point p);

    std::atomic<int> splashState{0};
    std::atomic<bool> isMoviePlaying{false};
    std::atomic<float> backgroundAlpha{1.0f};
    std::atomic<float> buttonAlpha{1.0f};
    float alphaSpeed = 0.06f;
    std::atomic<float> strTapTheScreenAlpha{0.0f};
    int flashDelayCycle = 0;
    std::atomic<bool> isFadeInBackground{false}, isFadeOutBackground{false};
    std::atomic<bool> isFadeInButton{false}, isFadeOutButton{false};
    std::atomic<bool> isDrawLastSplashCycle{false};
    bool finished() const { return m_finished; }

  private:
    // A touch counts while no film is on and the page or the buttons are fully shown.
    bool touchCounts() const;

    Host& m_host;
    bool m_finished = false;  // "mainMenu" is posted once
};
