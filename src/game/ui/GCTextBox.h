#pragma once
// A text of any length in a rectangle, wrapped to its width with a bitmap font and scrolled by
// dragging a finger inside it, with a scroll bar at the right edge. Row mode (the default) scrolls
// by whole lines; cached mode renders the whole text once into a picture and scrolls it by pixels
// (CPU drawing only: a GL box always scrolls by rows). The box never fires.
//
// The drawer belongs to the host and must outlive the box. Game thread only.

#include <memory>
#include <string>
#include <vector>

#include "gestures/VelocityDetectorSwipe.h"
#include "platform/Geometry.h"

class M2DTextDrawer;
namespace platform {
struct Image;
}

class GCTextBox : public VelocityDetectorSwipe {
  public:
    // isOpenGL: draw with the GL (the 2D pass) instead of into the current CPU bitmap.
    GCTextBox(M2DTextDrawer* drawer, platform::Rect size, std::string text, TouchesHandler* panel,
              bool isCached, bool isOpenGL);
    ~GCTextBox() override;

    // Sets the region and re-wraps the text (call setHorizontalMarginVerticalMargin after it to
    // recount the rows).
    void setRegion(platform::Rect region) override;
    void setHorizontalMarginVerticalMargin(int horizontal, int vertical);
    void calculateDisplayRow();
    // The lines rendered into a new picture (none for an empty text).
    std::shared_ptr<const platform::Image> createImageWithText(
        const std::vector<std::string>& lines);
    void drawTextBoxUsingCGContext();

    bool drawScrollBar() const { return m_drawScrollBar; }
    void setDrawScrollBar(bool draw) { m_drawScrollBar = draw; }
    const std::shared_ptr<const platform::Image>& textImgCache() const { return m_textImgCache; }
    const std::vector<std::string>& wrapStr() const { return m_wrapStr; }
    int startingRow() const { return m_startingRow; }
    int displayRows() const { return m_displayRows; }
    int yStartPos() const { return m_yStartPos; }
    bool isCached() const { return m_isCached; }
    // Where the scroll bar's knob was last drawn (empty before any bar).
    platform::Rect lastKnob() const { return m_lastKnob; }

    void beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void cancelTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;

  private:
    void fill(platform::Rect rect, platform::Color color);
    void fillCircle(platform::Rect rect, platform::Color color);

    platform::Point m_initPos;
    platform::Point m_currentPos;
    M2DTextDrawer* m_tDrawer;
    int m_horizontalMargin = 0;
    int m_verticalMargin = 0;
    std::string m_str;
    std::vector<std::string> m_wrapStr;
    bool m_isCached;
    bool m_drawScrollBar = true;
    int m_startingRow = 0;
    int m_displayRows = 0;
    int m_yStartPos = 0;
    std::shared_ptr<const platform::Image> m_textImgCache;
    bool m_isOpenGL;
    platform::Rect m_lastKnob;
};
