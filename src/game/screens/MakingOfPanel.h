#pragma once
// The making-of screen: one long page (logo, pictures, photographs and text pictures in the
// player's language) scrolled by the finger with inertia; six pictures grow to fill the screen
// when tapped, and a tap anywhere closes them. Its bar starts hidden; the first title returns to
// the main menu.
//
// Threads: the touch handlers (main thread) record the drag and the taps under the panel's small
// lock; the cycle (game thread) scrolls, starts and grows the enlargements and closes them.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/ui/UIBasePanel.h"
#include "platform/Geometry.h"

class M2DOpenGLImage;
class M2DSpriteMotion;

class MakingOfPanel : public UIBasePanel {
  public:
    static constexpr int kSlots = 6;
    // Below 100 an animation of the photographs, otherwise the page image id - 100.
    static constexpr std::array<int, kSlots> kPictureIDs = {5, 2, 10, 4, 100, 102};
    static constexpr std::array<float, kSlots> kZoomLevels = {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f};

    MakingOfPanel(std::string name, GameCanvas* canvas);
    ~MakingOfPanel() override;

    void load(int percentage) override;
    void unload() override;
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void draw() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;

    // The text pictures of a language: "text01.png".. for "en", "text001.png".. for "de".
    static std::vector<std::string> textPictureNames(const std::string& language);
    // The scale that makes a picture of that size (at scale zoom) fill the screen on one side.
    static float maxZoomFor(float width, float height, float zoom);
    // One growth step towards the end scale.
    static float growZoom(float zoom, float maxZoom);

    // Game thread: the scroll step and the tap handling of one cycle.
    void calculateContentOffsetY();
    void checkIsImageTapped();
    // Main thread: the drag and the end of a touch by landscape points; whether the bar may see
    // the end.
    void dragBegan(platform::Point p);
    void dragMoved(platform::Point p);
    bool tapEnded(platform::Point p);

    // State, for tests.
    float contentOffsetY() const { return m_contentOffsetY; }
    void setContentOffsetY(float y) { m_contentOffsetY = y; }
    float pageHeight() const { return m_pageHeight; }
    void setPageHeight(float h) { m_pageHeight = h; }
    float playerScrollSpeed() const;
    void setPlayerScrollSpeed(float v);
    float scrollBarY() const { return m_scrollBarY; }
    bool isZoomed() const { return m_isZoomed.load(); }
    bool isZooming() const { return m_isZooming.load(); }
    int zoomedImageIndex() const { return m_zoomedImageIndex; }
    float zoomLevel() const { return m_zoomLevel; }
    float maxZoomLevel() const { return m_maxZoomLevel; }
    // The slot rectangles as the last drawing left them; tests may set them.
    void setPictureRect(int slot, platform::Rect rect);
    // Size of a slot's picture at the scale (0 x 0 when it did not load).
    virtual platform::Size pictureSize(int slot, float scale) const;

  private:
    void drawPage();
    void drawZoomed();

    std::unique_ptr<M2DOpenGLImage> qorGameLogoBlack;
    std::vector<std::unique_ptr<M2DOpenGLImage>> imageList;
    std::unique_ptr<M2DSpriteMotion> mediaPictures, scrollBarMW;
    float m_contentOffsetY = 0;
    float m_pageHeight = 0;
    float m_scrollBarY = 0;
    int m_zoomedImageIndex = 0;
    float m_zoomLevel = 0, m_maxZoomLevel = 0;
    std::atomic<bool> m_isZoomed{false}, m_isZooming{false};
    // Shared with the touch handlers.
    mutable std::mutex m_touchMutex;
    float m_playerScrollSpeed = 0;
    platform::Point m_lastLocation{0, 0};
    platform::Point m_tappedLocation{0, 0};
    bool m_isLocationUpdate = false;
    bool m_closeRequested = false;
    bool m_touchMoved = false;
    std::array<platform::Rect, kSlots> m_pictureRectList{};
};
