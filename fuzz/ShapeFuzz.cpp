// The shape-template reader on arbitrary bytes; whatever it reads is normalised, matched against
// itself and written back, and must read back with as many points.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gestures/ControlUtil.h"
#include "gestures/GCGesture.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto shape = GCGesture::readShapeFile(data, size);
    if (!shape) {
        return 0;
    }
    if (shape->empty()) {
        std::abort();
    }
    auto text = GCGesture::writeShapeFile(*shape);
    if (!text) {
        std::abort();
    }
    auto back =
        GCGesture::readShapeFile(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    if (!back || back->size() != shape->size()) {
        std::abort();
    }
    if (shape->size() <= 2000) {
        GCGesture gesture({200, 200});
        gesture.addGestureMemberUsingPointsAndNum(shape->data(), static_cast<int>(shape->size()));
        (void)gesture.fullyMatchedWithWithTolerancePixel(*shape, 10);
        GestureShape input = *shape;
        ControlUtil::transformShapeUsingWidthAndHeight(input, 200, 200);
        (void)gesture.fullyMatchedWithWithTolerancePixel(input, 10);
    }
    return 0;
}
