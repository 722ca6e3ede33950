#include "gestures/RandomSwipe.h"

#include "gestures/ControlUtil.h"
#include "gestures/GCGesture.h"
#include "gestures/GestureRaster.h"
#include "kit/GCDebugLog.h"

RandomSwipe::RandomSwipe(int capacity, platform::Rect region, TouchesHandler* panel)
    : Swipe(capacity, panel) {
    m_bSwipe->setRegion(region);
    resetState();
}

void RandomSwipe::setShape(std::shared_ptr<GCGesture> shape) {
    m_bSwipe->setShape(std::move(shape));
}

void RandomSwipe::setRegion(platform::Rect region) {
    Swipe::setRegion(region);
    readShape();
}

platform::Point RandomSwipe::getMappedPoint(platform::Point p) const {
    const platform::Rect r = getRegion();
    return {p.x + r.x, p.y + r.y};
}

bool RandomSwipe::isFiredFromBaseSwipe(BaseSwipe& swipe) {
    const std::shared_ptr<GCGesture>& shape = swipe.shape();
    if (!shape) {
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "RandomSwipe", "isFiredFromBaseSwipe",
                       "Shape had not been set");
    }
    const platform::Rect r = swipe.getRegion();
    const float tol = static_cast<float>(swipe.tolerance());
    const int pixels = static_cast<int>((r.width * tol / 100 + r.height * tol / 100) * 0.5f);
    if (m_extactMatch) {
        ControlUtil::copyTouchArrayIntoShapeWithXYShift(swipe.touches(), m_inputShape,
                                                        {-r.x, -r.y});
    } else {
        ControlUtil::copyTouchArrayIntoShape(swipe.touches(), m_inputShape);
        ControlUtil::transformShapeUsingWidthAndHeight(m_inputShape, r.width, r.height);
    }
    if (shape && shape->fullyMatchedWithWithTolerancePixel(m_inputShape, pixels)) {
        return true;
    }
    resetState();
    return false;
}

void RandomSwipe::drawUsingCGContext(platform::Image& context) {
    Swipe::drawUsingCGContext(context);
    for (const GesturePoint& p : m_inputShape) {
        const platform::Point m = getMappedPoint({p.x, p.y});
        GestureRaster::fillEllipse(context, {m.x, m.y, 2, 2}, {0, 0, 0, 1});
    }
}
