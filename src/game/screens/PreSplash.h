#pragma once
// The first screen: the splash picture for about a second, drawn on the CPU, while the
// application keeps every touch away; then "videosplash".

#include <memory>
#include <mutex>

#include "kit/GCPanel.h"

class GameCanvas;
class M2DImage;

class PreSplash : public GCPanel {
  public:
    PreSplash(std::string name, GameCanvas* canvas, std::shared_ptr<GCLoadingPanel> loading);
    ~PreSplash() override;

    void load(int percentage) override;
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void unload() override;

    int counter() const { return m_counter; }

  private:
    GameCanvas* m_gCanvas;  // not owned
    std::mutex m_mutex;     // the pictures: made by the game thread, drawn by the main thread
    std::unique_ptr<M2DImage> bgImage, loadingImage;
    int m_counter = 0;
    bool m_posted = false;
};
