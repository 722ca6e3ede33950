// The PNG decoder behind bundle textures, gallery pictures and profile pictures: a picture it
// gives back has the size its header claims, within the limit, and all of its pixels.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "DecodedImage.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Recomputes every whole chunk's checksum, so that changed sizes and fields reach the decoder
// instead of failing the check.
void fixChecksums(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        if (length > png.size() - at - 12) {
            return;
        }
        const uLong crc = crc32(0, &png[at + 4], uInt(length) + 4);
        std::uint8_t* out = &png[at + 8 + length];
        out[0] = std::uint8_t(crc >> 24);
        out[1] = std::uint8_t(crc >> 16);
        out[2] = std::uint8_t(crc >> 8);
        out[3] = std::uint8_t(crc);
        at += 12 + std::size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    std::vector<std::uint8_t> png(data, data + size);
    fixChecksums(png);
    const std::optional<platform::Image> image = platform::decodePng(png.data(), png.size(), "fuzz");
    if (!image) {
        return 0;
    }
    const int side = checkedSide(*image);
    // A caller's smaller limit refuses it before decoding.
    if (side > 1 && platform::decodePng(png.data(), png.size(), "fuzz", side - 1)) {
        __builtin_trap();
    }
    return 0;
}
