// libFuzzer target: the sprite-animation (".anu") reader, its image rules and the geometry
// prepared from an accepted file. Everything prepared must index only what was read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine2d/M2DSpriteMotionFile.h"

namespace {
volatile float g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    M2DSpriteMotionTables tables;
    std::string reason;
    if (!M2DSpriteMotionFile::parse(data, size, tables, reason)) {
        return 0;
    }
    // Sixteen power-of-two images of different sizes, one per possible image index.
    std::vector<M2DSpriteImageSize> images;
    for (int i = 0; i < 16; ++i) {
        images.push_back({1 << (i % 11), 1 << ((i + 3) % 11)});
    }
    const std::size_t imageCount = size > 0 ? data[0] % 17 : 16;
    images.resize(imageCount);
    if (!M2DSpriteMotionFile::checkImages(tables, images).empty()) {
        return 0;
    }
    M2DSpriteMotionFrames frames;
    M2DSpriteMotionFile::prepare(tables, images, frames);
    float sum = 0;
    for (const auto& v : frames.frameVertices) {
        for (float f : v) {
            sum += f;
        }
    }
    for (const auto& areas : frames.frameRectAreas) {
        for (const auto& area : areas) {
            sum += area->rect.width + float(area->lines.size());
        }
    }
    g_sink = sum;
    return 0;
}
