#pragma once
// The touch-driven presentation of one full picture (gallery) or of a strip of pages (media
// page): a one-finger vertical drag that snaps back or pages, a two-finger pinch zoom with a pan
// that keeps the screen covered, and a double tap back to rest.
//
// Threads: the touch handlers (main thread) only record what the fingers did; the step (game
// thread) moves and scales the pictures. One small lock guards the recorded state; it is held
// only inside these calls and never while anything waits for another thread.

#include <mutex>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Touch.h"

// ViewerZoomMode.
enum ViewerZoomMode { ViewerZoomRest = 0, ViewerZoomZooming = 1, ViewerZoomReturning = 2 };
// ViewerMotion.
enum ViewerMotion {
    ViewerMotionNext = 0,
    ViewerMotionPrevious = 1,
    ViewerMotionSnapBack = 2,
    ViewerMotionDrag = 3,
    ViewerMotionIdle = 4
};

// A picture the viewer moves and scales: its top-left corner and its size at its ratio.
class ViewerPicture {
  public:
    virtual ~ViewerPicture() = default;
    virtual platform::Point position() const = 0;
    virtual void setPosition(platform::Point p) = 0;
    virtual float width() const = 0;
    virtual float height() const = 0;
    virtual void setRatio(float ratio) = 0;
};

class PhotoViewer {
  public:
    struct Config {
        float restRatio;
        float cap;   // magnification eased back to while zooming
        bool paged;  // media page: pages, release rule, drags only from idle
    };
    static constexpr Config kGallery{0.4f, 1.0f, false};
    static constexpr Config kMedia{1.0f, 2.0f, true};
    static constexpr float kPinchMinDistance = 20;
    static constexpr float kSnapStep = 30;
    static constexpr float kPageSpacing = 320;

    explicit PhotoViewer(Config config);

    // A touch point of the handlers: a landscape screen point, or none for a touch whose view
    // location is (0, 0).
    using TouchPoint = std::optional<platform::Point>;
    // The landscape points of touches (their portrait window locations).
    static std::vector<TouchPoint> pointsOf(const platform::TouchSet& touches);
    // Main thread. all: the points of the touches copied at the last touch began (the copy's
    // touches follow the fingers).
    void touchesBegan(const std::vector<TouchPoint>& all, int tapCount);
    void touchesMoved(const std::vector<TouchPoint>& all);
    void touchesEnded(int endedCount, const std::vector<TouchPoint>& all);

    // Game thread: one step on the shown page; next and previous may be null (the gallery).
    // Answers the current page index afterwards (pages placed anew when it changed).
    int cycle(ViewerPicture* current, ViewerPicture* next, ViewerPicture* previous,
              int currentIndex, int pageCount);
    // Puts current, next and previous at their page places.
    void placePages(ViewerPicture* current, ViewerPicture* next, ViewerPicture* previous) const;

    // Back to rest without touching the ratio (a newly shown picture): zoom 0, motion idle.
    void rest();
    // Everything as after loading: also the ratio and the touch points.
    void reset();
    void setRestPosition(platform::Point p);
    platform::Point restPosition() const;

    int zoomMode() const;
    int fadeOutMode() const;
    float zoomRatio() const;
    platform::Point moveDistance() const;
    const Config& config() const { return m_config; }

    // Moves the picture by minus half the growth of each side (whole points).
    static void reposition(ViewerPicture& picture, float previousWidth, float previousHeight);

  private:
    void applyRatio(ViewerPicture& picture, float ratio) const;
    void setPicturePosition(ViewerPicture& picture, platform::Point p) const;

    const Config m_config;
    mutable std::mutex m_mutex;
    int m_zoomMode = ViewerZoomRest;
    float m_zoomRatio;
    int m_fadeOutMode = ViewerMotionIdle;
    platform::Point m_startSingleTouchPoint{0, 0};
    platform::Point m_lastSingleTouchPoint{0, 0};
    platform::Point m_cycleSingleTouchPoint{0, 0};  // (0, 0): none
    int m_cycleTouchCount = 0;
    platform::Point m_moveDistance{0, 0};
    float m_lastTouchDistance = 0, m_currentTouchDistance = 0;
    platform::Point m_defaultImagePosition{0, 0};
    // Pinch results recorded by the move handler, applied by the next step.
    bool m_ratioChanged = false;
    bool m_pinchAtRest = false;
};
