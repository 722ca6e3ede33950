#pragma once
// The start screen: the splash with its blinking tap-to-start picture, the opening and logo
// films, the sound page, then "mainMenu".

#include <memory>
#include <mutex>
#include <string>

#include "game/screens/SplashFlow.h"
#include "game/ui/UIBasePanel.h"

class M2DOpenGLImage;
class M2DSpriteMotion;

namespace platform {
class MoviePlayer;
}

class SplashPanel : public UIBasePanel, private SplashFlow::Host {
  public:
    SplashPanel(std::string name, GameCanvas* canvas);
    ~SplashPanel() override;

    void load(int percentage) override;
    void cycle() override;
    void draw() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void unload() override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void resumeApp() override;

    // Main thread.
    void playMovie(const std::string& file);
    void myMovieFinishedCallBack();
    void resumeMovie();

    SplashFlow& flow() { return m_flow; }

  private:
    void startFilm(const std::string& file) override;
    void pauseSeconds(double seconds) override;
    void chooseSound(bool on) override;
    void finishSequence() override;
    int buttonHit(SplashFlow::Button button, platform::Point p) override;
    void setButtonFrame(SplashFlow::Button button, int frame) override;
    M2DSpriteMotion* button(SplashFlow::Button b) const;

    SplashFlow m_flow{*this};
    std::shared_ptr<platform::MoviePlayer> movie;  // main thread
    bool m_firstFilmPending = true;                // main thread: RMS_INTRO after the first film
    mutable std::mutex m_buttonMutex;  // the buttons: game thread draws, main thread presses
    std::unique_ptr<M2DOpenGLImage> splashImage, pressImage;
    std::unique_ptr<M2DSpriteMotion> buttonSoundON, buttonSoundOFF;
    std::string strEnableSound;
    M2DTextDrawer* textDrawer = nullptr;
};
