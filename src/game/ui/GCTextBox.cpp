/*
 * A swipe-driven scrolling text box. The text is wrapped to the region's width minus the margins.
 * It scrolls either by whole rows or, when cached on the CPU, by pixels over one pre-rendered
 * picture of all rows. Margin changes rewrap, recount the visible rows and rebuild the cache.
 * Drags update the scroll position, and the draw method paints a white box, the visible text and
 * an optional scroll bar whose knob position is a 0 to 100 percentage.
 */
#include "game/ui/GCTextBox.h"

#include <algorithm>
#include <cmath>

#include "engine2d/M2DImage.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DTextDrawer.h"
#include "kit/GCDebugLog.h"
#include "platform/Image.h"

GCTextBox::GCTextBox(M2DTextDrawer* drawer, platform::Rect size, std::string text,
                     TouchesHandler* panel, bool isCached, bool isOpenGL)
    : VelocityDetectorSwipe(200, panel, 2),
      m_tDrawer(drawer),
      m_str(std::move(text)),
      m_isCached(isCached && !isOpenGL),
      m_isOpenGL(isOpenGL) {
    // A GL box can never be cached, so a cached GL request only logs and falls back to row
    // scrolling.
    if (isCached && isOpenGL) {
        debuglogFormat("DEBUG_LEVEL_SYS_WARN", "GCTextBox", "initTextBoxWithTextDrawer",
                       "a GL text box scrolls by rows, not cached");
    }
    m_bSwipe->setRegion(size);
    // This call also makes the first wrap, row count and cache, because setRegion alone does not.
    setHorizontalMarginVerticalMargin(0, 0);
}

GCTextBox::~GCTextBox() = default;

void GCTextBox::setRegion(platform::Rect region) {
    m_bSwipe->setRegion(region);
    m_wrapStr.clear();
    if (!m_tDrawer) {
        return;
    }
    // A margin of half the width or more would leave no width to wrap to.
    const int width = std::max(1, static_cast<int>(region.width - 2.0f * m_horizontalMargin));
    m_wrapStr = m_tDrawer->wrapStringWidthRatio(m_str, width, 1.0f);
}

void GCTextBox::setHorizontalMarginVerticalMargin(int horizontal, int vertical) {
    m_horizontalMargin = horizontal;
    m_verticalMargin = vertical;
    setRegion(getRegion());
    calculateDisplayRow();
    if (m_isCached && !m_isOpenGL) {
        m_textImgCache = createImageWithText(m_wrapStr);
    }
}

void GCTextBox::calculateDisplayRow() {
    const int n = static_cast<int>(m_wrapStr.size());
    const int fh = m_tDrawer ? m_tDrawer->fontHeight() : 0;
    if (fh <= 0) {
        m_displayRows = n;
        return;
    }
    const float rows = (getRegion().height - 2.0f * m_verticalMargin) / float(fh);
    // Rows are truncated and clamped to [0, n], and a NaN gives 0. A height of 100, a margin of 5
    // and a font of 20 give 4.5, so 4 rows are shown.
    m_displayRows = !(rows > 0.0f) ? 0 : rows >= float(n) ? n : static_cast<int>(rows);
}

std::shared_ptr<const platform::Image> GCTextBox::createImageWithText(
    const std::vector<std::string>& lines) {
    if (!m_tDrawer) {
        return nullptr;
    }
    // The picture holds every row at the font's height, so its height alone sets the pixel scroll
    // range.
    const platform::Size size{getRegion().width - 2.0f * m_horizontalMargin,
                              float(lines.size()) * float(m_tDrawer->fontHeight())};
    std::unique_ptr<platform::Image> context = M2DImage::createCGContextRefWithSize(size);
    if (!context || context->empty()) {
        return nullptr;
    }
    // Drawing goes into the offscreen context only between the push and the pop.
    M2DImage::pushContext(context.get());
    m_tDrawer->drawStringWithArrayXYRatioAlpha(lines, 0, 0, 1.0f, 1.0f);
    M2DImage::popContext();
    return M2DImage::exportImageFrom(*context);
}

void GCTextBox::beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) {
    m_initPos = event.location();
    VelocityDetectorSwipe::beginTouchFromBaseSwipe(event, swipe);
}

void GCTextBox::moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) {
    VelocityDetectorSwipe::moveTouchFromBaseSwipe(event, swipe);
    m_currentPos = event.location();
    const int fh = m_tDrawer ? m_tDrawer->fontHeight() : 0;
    const int n = static_cast<int>(m_wrapStr.size());
    if (!m_isCached) {
        if (fh <= 0) {
            return;
        }
        const float down = m_currentPos.y - m_initPos.y;
        // Scrolling happens once the drag passes a full row. With a font of 20, a 45 px drag down
        // moves two rows up, and resetting the start point drops the leftover 5 px.
        if (down >= float(fh)) {
            calculateDisplayRow();
            const int rows = std::min(static_cast<int>(down / float(fh)), n);
            for (int i = 0; i < rows; ++i) {
                if (m_startingRow > 0) {
                    --m_startingRow;
                }
            }
            m_initPos = m_currentPos;
        } else if (-down >= float(fh)) {
            calculateDisplayRow();
            const int rows = std::min(static_cast<int>(-down / float(fh)), n);
            for (int i = 0; i < rows; ++i) {
                // A row is advanced only while more rows remain than fit, so the last page stays
                // full.
                if (m_startingRow < n - 1 && n - m_startingRow > m_displayRows) {
                    ++m_startingRow;
                }
            }
            m_initPos = m_currentPos;
        }
        return;
    }
    // Dragging down lowers the offset, so the content follows the finger.
    m_yStartPos = static_cast<int>(float(m_yStartPos) - (m_currentPos.y - m_initPos.y));
    if (m_yStartPos < 0) {
        m_yStartPos = 0;
    }
    const int visible = static_cast<int>(getRegion().height) - 2 * m_verticalMargin;
    // The offset is capped so that the text's end reaches the bottom. 10 rows of 20 in an 80 px
    // view give a cap of 120, applied after the floor of 0.
    if (n * fh - m_yStartPos < visible) {
        m_yStartPos = n * fh - visible;
    }
    m_initPos = m_currentPos;
}

void GCTextBox::endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) {
    VelocityDetectorSwipe::endTouchFromBaseSwipe(event, swipe);
    // The positions are cleared so that the next drag measures from its own start.
    m_initPos = m_currentPos = {};
}

void GCTextBox::cancelTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) {
    VelocityDetectorSwipe::cancelTouchFromBaseSwipe(event, swipe);
    m_initPos = m_currentPos = {};
}

void GCTextBox::fill(platform::Rect rect, platform::Color color) {
    if (m_isOpenGL) {
        M2DOpenGLImage::drawAreaWithRectColor(rect, color);
        return;
    }
    platform::Image dot(1, 1);
    // On the CPU a 1 x 1 opaque pixel is stretched over the rect, and the colour's alpha is
    // applied as the draw opacity.
    dot.fill(static_cast<std::uint8_t>(std::clamp(color.r, 0.0f, 1.0f) * 255),
             static_cast<std::uint8_t>(std::clamp(color.g, 0.0f, 1.0f) * 255),
             static_cast<std::uint8_t>(std::clamp(color.b, 0.0f, 1.0f) * 255), 255);
    M2DImage::drawImageInRect(dot, rect, std::clamp(color.a, 0.0f, 1.0f));
}

void GCTextBox::fillCircle(platform::Rect rect, platform::Color color) {
    const int w = std::max(1, static_cast<int>(rect.width));
    const int h = std::max(1, static_cast<int>(rect.height));
    platform::Image disc(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped to -1..1 on each axis, so the filled pixels form an ellipse
            // inscribed in the rect.
            const float dx = (x + 0.5f) / w * 2 - 1, dy = (y + 0.5f) / h * 2 - 1;
            if (dx * dx + dy * dy <= 1.0f) {
                std::uint8_t* p = disc.at(x, y);
                p[0] = static_cast<std::uint8_t>(std::clamp(color.r, 0.0f, 1.0f) * 255);
                p[1] = static_cast<std::uint8_t>(std::clamp(color.g, 0.0f, 1.0f) * 255);
                p[2] = static_cast<std::uint8_t>(std::clamp(color.b, 0.0f, 1.0f) * 255);
                p[3] = 255;
            }
        }
    }
    M2DImage::drawImageInRect(disc, rect, std::clamp(color.a, 0.0f, 1.0f));
}

void GCTextBox::drawTextBoxUsingCGContext() {
    if (!m_tDrawer) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "GCTextBox", "drawTextBoxUsingCGContext",
                       "NULL Pointer Exception --> [textDrawer]");
        return;
    }
    const platform::Rect r = getRegion();
    const int hm = m_horizontalMargin, vm = m_verticalMargin;
    // The whole region is cleared to white before the text, including the margins.
    fill(r, {1, 1, 1, 1});

    const int n = static_cast<int>(m_wrapStr.size());
    float p = 0.0f;
    if (!m_isCached || m_isOpenGL) {
        const int first = std::clamp(m_startingRow, 0, n);
        const int last = std::min(n, first + std::max(0, m_displayRows));
        const std::vector<std::string> shown(m_wrapStr.begin() + first, m_wrapStr.begin() + last);
        m_tDrawer->drawStringWithArrayXYRatioAlpha(shown, static_cast<int>(r.x + hm),
                                                   static_cast<int>(r.y + vm), 1.0f, 1.0f);
        // When every row fits, no scroll bar is drawn.
        if (n <= m_displayRows) {
            return;
        }
        // The percentage is integer. With 10 rows, 4 shown and a starting row of 3, it is 300 / 6
        // = 50.
        p = float(unsigned(m_startingRow) * 100u / unsigned(n - m_displayRows));
    } else {
        if (m_textImgCache) {
            M2DImage::saveGState();
            // The picture is clipped to the inner rect and shifted up by the pixel offset.
            M2DImage::clipToRect({r.x + hm, r.y + vm, r.width - 2.0f * hm, r.height - 2.0f * vm});
            M2DImage::drawImageInRect(*m_textImgCache,
                                      {r.x + hm, r.y - float(m_yStartPos) + vm,
                                       float(m_textImgCache->width), float(m_textImgCache->height)},
                                      1.0f);
            M2DImage::restoreGState();
        }
        const int imgH = m_textImgCache ? m_textImgCache->height : 0;
        if (unsigned(imgH) <= unsigned(m_yStartPos)) {
            return;
        }
        // The knob's range: the picture's height past the box; past the visible height when the
        // margins are what hides its end.
        float range = float(imgH) - r.height;
        if (range <= 0) {
            range = float(imgH) - (r.height - 2.0f * vm);
        }
        // A 300 px picture in a 100 px box gives a range of 200, so an offset of 50 puts the knob
        // at 25.
        p = range > 0 ? std::clamp(float(m_yStartPos) * 100.0f / range, 0.0f, 100.0f) : 0.0f;
    }
    if (!m_drawScrollBar) {
        return;
    }
    // The knob travels the box height minus its own 10 px. A box at y 0 that is 100 high, at 50
    // percent, puts the knob's top at 45.
    const float knobTop = std::trunc((r.height - 10.0f) * p / 100.0f + r.y);
    fill({r.x + r.width - 5 - 1, r.y, 2, r.height}, {0, 0, 0, 1});
    // The knob's rect is kept after drawing. In GL it is drawn as a square and on the CPU as a
    // circle.
    m_lastKnob = {r.x + r.width - 10, knobTop, 10, 10};
    if (m_isOpenGL) {
        fill(m_lastKnob, {0, 0, 0, 1});
    } else {
        fillCircle(m_lastKnob, {0, 0, 0, 1});
    }
}
