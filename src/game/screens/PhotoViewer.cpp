/*
 * Turns touches into picture motion in two halves. The touch handlers only update the recorded
 * zoom mode, motion, touch points, move distance and pinch flags under m_mutex. cycle, called once
 * per step, reads that state under the same lock and moves and scales the given pictures. A pinch
 * changes m_zoomRatio in 0.01 steps and sets m_ratioChanged or m_pinchAtRest for cycle to apply. A
 * one-finger release picks snap-back, next or previous, which cycle then animates in kSnapStep
 * moves; rest and reset put the modes back to Rest and Idle.
 */
#include "game/screens/PhotoViewer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 1e-4f;

float distance(platform::Point a, platform::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

platform::Point minus(platform::Point a, platform::Point b) {
    return {a.x - b.x, a.y - b.y};
}

}  // namespace

// Maps each portrait window location to landscape by (x, y) -> (y, 320 - x), so window (100, 50)
// becomes (50, 220); a null touch or one at exactly (0, 0) gives an empty entry, so there is one
// entry per touch in the set's order.
std::vector<PhotoViewer::TouchPoint> PhotoViewer::pointsOf(const platform::TouchSet& touches) {
    std::vector<TouchPoint> points;
    for (const auto& touch : touches) {
        const platform::Point window = touch ? touch->locationInView(nullptr) : platform::Point{};
        if (window == platform::Point{0, 0}) {
            points.push_back(std::nullopt);
        } else {
            points.push_back(platform::Point{window.y, 320.0f - window.x});
        }
    }
    return points;
}

PhotoViewer::PhotoViewer(Config config) : m_config(config), m_zoomRatio(config.restRatio) {}

void PhotoViewer::touchesBegan(const std::vector<TouchPoint>& all, int tapCount) {
    std::lock_guard lock(m_mutex);
    // One finger: a single tap while zooming restarts the pan from this point; a single tap at
    // rest starts a drag (on the media page only from idle, so a page still animating is not
    // grabbed); a double tap starts the return to rest.
    if (all.size() < 2) {
        if (all.empty() || !all[0]) {
            return;
        }
        const platform::Point p = *all[0];
        if (tapCount == 1 && m_zoomMode == ViewerZoomZooming) {
            m_moveDistance = {0, 0};
            m_lastSingleTouchPoint = p;
        } else if (tapCount == 1 && m_zoomMode == ViewerZoomRest &&
                   (!m_config.paged || m_fadeOutMode == ViewerMotionIdle)) {
            // All three points start at touch down: start measures the whole drag, last gives each
            // move's delta, and cycle is the sample the release compares against.
            m_lastSingleTouchPoint = m_startSingleTouchPoint = m_cycleSingleTouchPoint = p;
            m_cycleTouchCount = 0;
            m_fadeOutMode = ViewerMotionDrag;
        } else if (tapCount == 2) {
            m_zoomMode = ViewerZoomReturning;
        }
        return;
    }
    if (!all[0] || !all[1]) {
        return;
    }
    // Two fingers closer than kPinchMinDistance (20) start nothing; a pinch from rest resets the
    // ratio to the rest ratio so growth starts from there.
    m_currentTouchDistance = distance(*all[0], *all[1]);
    if (m_currentTouchDistance > kPinchMinDistance) {
        m_lastTouchDistance = m_currentTouchDistance;
        if (m_zoomMode == ViewerZoomRest) {
            m_zoomRatio = m_config.restRatio;
            m_zoomMode = ViewerZoomZooming;
            // Only the gallery drops a pending motion when a pinch starts; the media page keeps
            // its motion.
            if (!m_config.paged) {
                m_fadeOutMode = ViewerMotionIdle;
            }
        }
    }
}

void PhotoViewer::touchesMoved(const std::vector<TouchPoint>& all) {
    std::lock_guard lock(m_mutex);
    if (all.size() > 1 && m_zoomMode == ViewerZoomZooming) {
        if (!all[0] || !all[1]) {
            return;
        }
        // Each move compares the spread with the previous move's and nudges the ratio by a fixed
        // 0.01 however far the fingers went, so a media picture at 1.0 goes to 1.01 on one
        // widening move.
        m_lastTouchDistance = m_currentTouchDistance;
        m_currentTouchDistance = distance(*all[0], *all[1]);
        if (m_currentTouchDistance > kPinchMinDistance) {
            m_zoomRatio += m_currentTouchDistance >= m_lastTouchDistance ? 0.01f : -0.01f;
            // The ratio is only recorded here for cycle to apply; pinching down to the rest ratio
            // (within kEpsilon) clamps it and switches to Returning, which cycle then settles.
            if (m_zoomRatio > m_config.restRatio + kEpsilon) {
                m_ratioChanged = true;
            } else {
                m_zoomRatio = m_config.restRatio;
                m_pinchAtRest = true;
                m_zoomMode = ViewerZoomReturning;
            }
        }
        return;
    }
    if (all.empty() || !all[0]) {
        return;
    }
    const platform::Point p = *all[0];
    if (m_zoomMode == ViewerZoomZooming) {
        m_moveDistance = minus(p, m_lastSingleTouchPoint);
        m_lastSingleTouchPoint = p;
    } else if (m_zoomMode == ViewerZoomRest &&
               (!m_config.paged || m_fadeOutMode == ViewerMotionDrag)) {
        m_moveDistance = minus(p, m_lastSingleTouchPoint);
        m_lastSingleTouchPoint = p;
        // The sample point is refreshed on moves 0, 3, 6 and so on, so the release sees the
        // direction of the last few moves rather than of the whole drag.
        if (m_cycleTouchCount % 3 == 0) {
            m_cycleSingleTouchPoint = p;
        }
        ++m_cycleTouchCount;
    }
}

void PhotoViewer::touchesEnded(int endedCount, const std::vector<TouchPoint>& all) {
    std::lock_guard lock(m_mutex);
    // A sample point of (0, 0) means no drag began since the last reset, so the release only
    // clears the move distance.
    const bool none = m_cycleSingleTouchPoint == platform::Point{0, 0};
    if (endedCount < 2 && !all.empty() && all[0] && !none && m_zoomMode == ViewerZoomRest &&
        (!m_config.paged || m_fadeOutMode == ViewerMotionDrag)) {
        const platform::Point p = *all[0];
        // m is the motion since the last sample and d the whole drag since touch down: on the
        // media page a drag down of more than 10 points pages back only if the finger was still
        // moving down, so d = 40 with m = 5 gives Previous but m = -3 gives SnapBack.
        m_moveDistance = minus(p, m_cycleSingleTouchPoint);
        const float d = p.y - m_startSingleTouchPoint.y;
        if (!m_config.paged) {
            m_fadeOutMode = ViewerMotionSnapBack;
        } else {
            const float m = m_moveDistance.y;
            if (d > 10) {
                m_fadeOutMode = m > 0 ? ViewerMotionPrevious : ViewerMotionSnapBack;
            } else if (d < 10) {
                m_fadeOutMode = m < 0 ? ViewerMotionNext : ViewerMotionSnapBack;
            }
            // Exactly 10 points: the motion stays as it is.
        }
    }
    // Cleared on every release so cycle's drag case stops moving the picture once the finger is
    // up.
    m_moveDistance = {0, 0};
}

void PhotoViewer::setPicturePosition(ViewerPicture& picture, platform::Point p) const {
    if (!m_config.paged) {
        // The gallery keeps positions on whole points, truncated toward zero; the media page keeps
        // fractions.
        p = {std::trunc(p.x), std::trunc(p.y)};
    }
    picture.setPosition(p);
}

void PhotoViewer::reposition(ViewerPicture& picture, float previousWidth, float previousHeight) {
    // Sizes to whole points (rounded: a ratio of 0.43 is 429.99997 x 1000).
    const int dw = int(std::lround(picture.width())) - int(std::lround(previousWidth));
    const int dh = int(std::lround(picture.height())) - int(std::lround(previousHeight));
    const platform::Point p = picture.position();
    // Halving in integers keeps the centre in place: growing from 192 to 200 wide moves x left by
    // 4, and an odd growth of 7 moves it by 3.
    picture.setPosition({p.x - float(dw / 2), p.y - float(dh / 2)});
}

void PhotoViewer::applyRatio(ViewerPicture& picture, float ratio) const {
    // The size is read before setRatio so reposition can measure the growth.
    const float w = picture.width(), h = picture.height();
    picture.setRatio(ratio);
    reposition(picture, w, h);
}

void PhotoViewer::placePages(ViewerPicture* current, ViewerPicture* next,
                             ViewerPicture* previous) const {
    // The rest position is copied under the lock and the pictures are placed without it; next sits
    // kPageSpacing (320) below rest and previous the same distance above.
    platform::Point rest;
    {
        std::lock_guard lock(m_mutex);
        rest = m_defaultImagePosition;
    }
    if (current) {
        setPicturePosition(*current, rest);
    }
    if (next) {
        setPicturePosition(*next, {rest.x, rest.y + kPageSpacing});
    }
    if (previous) {
        setPicturePosition(*previous, {rest.x, rest.y - kPageSpacing});
    }
}

int PhotoViewer::cycle(ViewerPicture* current, ViewerPicture* next, ViewerPicture* previous,
                       int currentIndex, int pageCount) {
    std::unique_lock lock(m_mutex);
    const platform::Point rest = m_defaultImagePosition;
    const float restRatio = m_config.restRatio;
    // Without a picture the pending pinch flags are dropped so they cannot apply to a later
    // picture.
    if (!current) {
        m_ratioChanged = m_pinchAtRest = false;
        return currentIndex;
    }
    // What the pinch recorded since the last step.
    if (m_pinchAtRest) {
        // A pinch back to rest snaps ratio and position at once instead of easing them.
        current->setRatio(restRatio);
        setPicturePosition(*current, rest);
        m_pinchAtRest = m_ratioChanged = false;
    } else if (m_ratioChanged) {
        applyRatio(*current, m_zoomRatio);
        m_ratioChanged = false;
    }

    if (m_zoomMode == ViewerZoomZooming) {
        const platform::Point p = current->position();
        const float nx = std::trunc(p.x + m_moveDistance.x);
        const float ny = std::trunc(p.y + m_moveDistance.y);
        // The pan applies only while the moved picture still covers the whole 480 x 320 screen,
        // its corner at or above and left of the origin; otherwise this step's move is dropped.
        if (nx <= 0 && ny <= 0 && nx + current->width() >= 480 && ny + current->height() >= 320) {
            setPicturePosition(*current, {nx, ny});
        }
        // Above the config's cap the ratio eases back 0.02 per step with the centre kept, so a
        // media picture pinched to 2.05 ends at about 1.99 after three steps.
        if (m_zoomRatio > m_config.cap + kEpsilon) {
            m_zoomRatio -= 0.02f;
            applyRatio(*current, m_zoomRatio);
        }
        return currentIndex;
    }
    if (m_zoomMode == ViewerZoomReturning) {
        // The ratio drops 0.1 per step to rest; n counts the steps left and the position moves 1/n
        // of its offset from rest, so both arrive together: 0.3 above rest with an x offset of -60
        // leaves 0.2 (n 2) and x -30, then 0.1 (n 1) and x 0.
        if (m_zoomRatio > restRatio + kEpsilon) {
            m_zoomRatio = std::max(m_zoomRatio - 0.1f, restRatio);
            current->setRatio(m_zoomRatio);
            const int n = int(std::lround((m_zoomRatio - restRatio) / 0.1f));
            if (n == 0) {
                setPicturePosition(*current, rest);
            } else {
                platform::Point p = current->position();
                const int dx = int(p.x - rest.x), dy = int(p.y - rest.y);
                if (dx != 0) {
                    p.x -= float(dx) / float(n);
                }
                if (dy != 0) {
                    p.y -= float(dy) / float(n);
                }
                setPicturePosition(*current, p);
            }
        } else {
            // Once at the rest ratio, this step snaps everything to rest and ends both the zoom
            // and any motion, so a new touch can start a drag.
            m_zoomRatio = restRatio;
            current->setRatio(restRatio);
            setPicturePosition(*current, rest);
            m_zoomMode = ViewerZoomRest;
            m_fadeOutMode = ViewerMotionIdle;
        }
        return currentIndex;
    }

    platform::Point p = current->position();
    switch (m_fadeOutMode) {
        case ViewerMotionDrag:
            // A vertical move of at most one point either way is not applied; only vertical motion
            // moves the picture.
            if (m_moveDistance.y > 1 || m_moveDistance.y < -1) {
                setPicturePosition(*current, {p.x, p.y + m_moveDistance.y});
            }
            break;
        case ViewerMotionSnapBack: {
            // The gallery also snaps x back to rest; the media page keeps its x.
            const float x = m_config.paged ? p.x : rest.x;
            // Moves kSnapStep (30) toward rest and lands on it once within one step, so 70 below
            // rest goes to 40, 10, then rest.
            if (p.y - kSnapStep > rest.y) {
                setPicturePosition(*current, {x, p.y - kSnapStep});
            } else if (p.y + kSnapStep < rest.y) {
                setPicturePosition(*current, {x, p.y + kSnapStep});
            } else {
                setPicturePosition(*current, {x, rest.y});
                m_fadeOutMode = ViewerMotionIdle;
            }
            break;
        }
        case ViewerMotionNext:
            // Paging past the last page, or with no next picture, falls back to snap-back.
            if (!next || currentIndex < 0 || currentIndex >= pageCount - 1) {
                m_fadeOutMode = ViewerMotionSnapBack;
            } else if (next->position().y - kSnapStep > rest.y) {
                setPicturePosition(*next, {rest.x, next->position().y - kSnapStep});
                setPicturePosition(*current, {rest.x, p.y - kSnapStep});
            } else {
                setPicturePosition(*next, rest);
                ++currentIndex;
                m_fadeOutMode = ViewerMotionIdle;
            }
            break;
        case ViewerMotionPrevious:
            // Paging before the first page, or with no previous picture, falls back to snap-back;
            // otherwise previous and current sink together like the next case.
            if (!previous || currentIndex <= 0 || currentIndex >= pageCount) {
                m_fadeOutMode = ViewerMotionSnapBack;
            } else if (previous->position().y + kSnapStep < rest.y) {
                setPicturePosition(*previous, {rest.x, previous->position().y + kSnapStep});
                setPicturePosition(*current, {rest.x, p.y + kSnapStep});
            } else {
                setPicturePosition(*previous, rest);
                --currentIndex;
                m_fadeOutMode = ViewerMotionIdle;
            }
            break;
        default:
            break;
    }
    return currentIndex;
}

void PhotoViewer::rest() {
    std::lock_guard lock(m_mutex);
    m_zoomMode = ViewerZoomRest;
    m_fadeOutMode = ViewerMotionIdle;
    // Pending pinch flags are dropped too, so a pinch recorded for the old picture does not resize
    // the newly shown one.
    m_ratioChanged = m_pinchAtRest = false;
}

void PhotoViewer::reset() {
    std::lock_guard lock(m_mutex);
    m_zoomMode = ViewerZoomRest;
    m_fadeOutMode = ViewerMotionIdle;
    m_zoomRatio = m_config.restRatio;
    m_startSingleTouchPoint = m_lastSingleTouchPoint = m_cycleSingleTouchPoint = {0, 0};
    m_cycleTouchCount = 0;
    m_moveDistance = {0, 0};
    m_lastTouchDistance = m_currentTouchDistance = 0;
    m_ratioChanged = m_pinchAtRest = false;
}

void PhotoViewer::setRestPosition(platform::Point p) {
    std::lock_guard lock(m_mutex);
    m_defaultImagePosition = p;
}

platform::Point PhotoViewer::restPosition() const {
    std::lock_guard lock(m_mutex);
    return m_defaultImagePosition;
}

// Each accessor takes the lock because the main-thread handlers may be writing these values at the
// same time.
int PhotoViewer::zoomMode() const {
    std::lock_guard lock(m_mutex);
    return m_zoomMode;
}

int PhotoViewer::fadeOutMode() const {
    std::lock_guard lock(m_mutex);
    return m_fadeOutMode;
}

float PhotoViewer::zoomRatio() const {
    std::lock_guard lock(m_mutex);
    return m_zoomRatio;
}

platform::Point PhotoViewer::moveDistance() const {
    std::lock_guard lock(m_mutex);
    return m_moveDistance;
}
