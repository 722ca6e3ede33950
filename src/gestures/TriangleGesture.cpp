#include "gestures/TriangleGesture.h"

TriangleGesture::TriangleGesture(platform::Size size) : GCGesture(size) {
    for (int i = 1; i <= kTemplateCount; ++i) {
        addGestureMemberFromFile("triangle" + std::to_string(i) + ".shape");
    }
}
