#pragma once
// Stroke geometry. Angles run from the direction of decreasing y toward increasing x, in radians
// in [0, 2 pi): 0 up, pi/2 right, pi down, 3 pi/2 left.

#include "gestures/GesturePoint.h"
#include "platform/Geometry.h"

class TouchArray;

class ControlUtil {
  public:
    static float getAngleFromPoint1Point2(platform::Point p1, platform::Point p2);
    // 2 to 150 points whose ends are at least 5 apart and whose segments after the first keep
    // within 0.8 rad of the end-to-end direction (written to angle).
    static bool isStraightLineWithTouchPointsAndCountReturnAngle(const platform::Point* points,
                                                                 int count, float* angle);
    static float distanceBwtPtsAAndB(platform::Point a, platform::Point b);
    static float floatAbs(float x) { return x < 0 ? -x : x; }
    static float degreeToPi(float degrees);
    static float piToDegree(float radians);

    // (min x, min y, max x - min x, max y - min y); the minima start at 10000, the maxima at 0.
    static platform::Rect getTransformKeyForShape(const GestureShape& shape);
    // Moves the shape to the origin and scales both axes so its width becomes width.
    static void transformShapeUsingWidthAndHeight(GestureShape& shape, float width, float height);
    static void copyTouchArrayIntoShapeWithXYShift(const TouchArray& touches, GestureShape& shape,
                                                   platform::Point shift);
    static void copyTouchArrayIntoShape(const TouchArray& touches, GestureShape& shape) {
        copyTouchArrayIntoShapeWithXYShift(touches, shape, {0, 0});
    }
};
