#pragma once
// The one loading screen. While the canvas's loadingCount is 0 (the start sequence) it shows the
// splash picture; later it shows the loading backdrop with a random tip, the word "loading" of
// the string table with the percentage in digits and an eight-step progress picture. Drawn on the CPU on the main
// thread; load, cycle and unload run on the game thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/GCLoadingPanel.h"

class GameCanvas;
class M2DImage;

namespace platform {
class SystemFont;
}

class LoadingPanel : public GCLoadingPanel {
  public:
    LoadingPanel(std::string name, GameCanvas* canvas);
    ~LoadingPanel() override;

    void load() override;
    void cycle() override;
    void unload() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    // Main thread, inside a CPU drawing context.
    void drawLoadingWord();
    void drawCurrentLook();

    // Where the percentage's digit frames go: frame and x, left to right, frame 10 last.
    struct DigitPlace {
        int frame;
        int x;
        bool operator==(const DigitPlace&) const = default;
    };
    static std::vector<DigitPlace> digitPlaces(int percentage, float wordWidth, float digitWidth);
    // The progress frame shown: percentage x 8 / 100, or the current one when that is past the
    // last frame.
    static int progressFrame(int percentage, int current, int frameCount);

    const std::string& claim() const { return m_claim; }
    bool hasPictures() const;

  private:
    GameCanvas* m_gCanvas;  // not owned
    mutable std::mutex
        m_mutex;  // the pictures: made and dropped by the game thread, drawn by the main
    std::unique_ptr<M2DImage> bgImage, loadingTextImage, loadingNumImage, loadingGra;
    std::vector<std::string> claimList;
    std::string m_claim;
    std::string m_word;
    std::shared_ptr<platform::SystemFont> m_font, m_wordFont;
    static constexpr float kWordSize = 15;
    static constexpr float kWordTop = 301;
};
