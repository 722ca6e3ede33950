/*
 * Stroke geometry for the recognisers: the angle of a segment, a straight-line test over recorded
 * points, degree and radian conversion, and shape normalising. The line test calls the angle
 * function both for the whole stroke and for each segment, and compares the two on the circle.
 */
#include "gestures/ControlUtil.h"

#include <cmath>

#include "gestures/TouchArray.h"

namespace {
constexpr double kHalfPi = 1.570796325;
constexpr double kPi = 3.14159265;
constexpr double kThreeHalfPi = 4.712388975;
constexpr float kTwoPi = 6.2831853f;
constexpr float kLineSpread = 0.8f;  // radians a segment may turn from the stroke's direction
}  // namespace

float ControlUtil::getAngleFromPoint1Point2(platform::Point p1, platform::Point p2) {
    const float dx = p2.x - p1.x;
    const float dy = p2.y - p1.y;
    // The axis cases are handled before asin. dx 0 with dy below 0 falls through to asin and gives
    // 0. Two identical points reach the dy == 0 branch and give 3 pi/2.
    if (dx == 0.0f && dy > 0.0f) {
        return 3.1415927f;
    }
    if (dy == 0.0f) {
        return dx > 0.0f ? 1.5707964f : 4.712389f;
    }
    // e lies in [-pi/2, pi/2] and is mapped per quadrant. dx=1, dy=1 gives e=pi/4 and returns
    // 3pi/4. dx=-1, dy=-1 gives e=-pi/4 and returns 7pi/4. dx>0, dy<0 returns e directly, e.g.
    // pi/4.
    const float e = std::asin(dx / std::sqrt(dx * dx + dy * dy));
    if (dx > 0.0f && dy > 0.0f) {
        return static_cast<float>((kHalfPi - e) + kHalfPi);
    }
    if (dx < 0.0f && dy > 0.0f) {
        return static_cast<float>(-e + kPi);
    }
    if (dx < 0.0f && dy < 0.0f) {
        return static_cast<float>((e + kHalfPi) + kThreeHalfPi);
    }
    return e;
}

bool ControlUtil::isStraightLineWithTouchPointsAndCountReturnAngle(const platform::Point* points,
                                                                   int count, float* angle) {
    if (!points || count < 2 || count > 150) {
        return false;
    }
    const platform::Point first = points[0], last = points[count - 1];
    const double dx = double(last.x) - first.x, dy = double(last.y) - first.y;
    // Ends closer than 5 apart are rejected, so a tap never counts as a line.
    if (static_cast<float>(std::sqrt(dx * dx + dy * dy)) < 5.0f) {
        return false;
    }
    const float a = getAngleFromPoint1Point2(first, last);
    // Segments are compared on the circle, so strokes pointing up (near 0) are checked too.
    for (int i = 2; i < count; ++i) {
        const float s = getAngleFromPoint1Point2(points[i - 1], points[i]);
        // Example: a=0.1 and s=6.2 give d=6.1, which is above pi, so d becomes about 0.18 and
        // passes.
        float d = std::fabs(s - a);
        if (d > kTwoPi / 2) {
            d = kTwoPi - d;
        }
        if (!(d < kLineSpread)) {
            return false;
        }
    }
    if (angle) {
        *angle = a;
    }
    return true;
}

float ControlUtil::distanceBwtPtsAAndB(platform::Point a, platform::Point b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float ControlUtil::degreeToPi(float degrees) {
    return static_cast<float>(double(degrees) * 3.14159265 / 180.0);
}

float ControlUtil::piToDegree(float radians) {
    return static_cast<float>(double(radians * 180.0f) / 3.14159265);
}

platform::Rect ControlUtil::getTransformKeyForShape(const GestureShape& shape) {
    float minX = 10000, minY = 10000, maxX = 0, maxY = 0;
    for (const GesturePoint& p : shape) {
        if (p.x < minX)
            minX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y > maxY)
            maxY = p.y;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void ControlUtil::transformShapeUsingWidthAndHeight(GestureShape& shape, float width,
                                                    float height) {
    (void)height;  // one factor for both axes keeps the aspect
    const platform::Rect k = getTransformKeyForShape(shape);
    // One factor comes from the width alone. With a key of (10,20,50,…) and width 100 the scale is
    // 2, so (30,40) becomes (40,40).
    const float scale = width / k.width;
    for (GesturePoint& p : shape) {
        p.x = (p.x - k.x) * scale;
        p.y = (p.y - k.y) * scale;
    }
}

void ControlUtil::copyTouchArrayIntoShapeWithXYShift(const TouchArray& touches, GestureShape& shape,
                                                     platform::Point shift) {
    // Earlier contents are replaced, and the shift is added to every point.
    shape.clear();
    for (int i = 0; i < touches.numberOfTouches(); ++i) {
        const platform::Point p = touches.touchPoints()[i];
        shape.emplace_back(p.x + shift.x, p.y + shift.y);
    }
}
