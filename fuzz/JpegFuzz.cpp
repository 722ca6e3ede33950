// The JPEG decoder behind bundle pictures, the gallery, album uploads and profile pictures: a
// picture it gives back has the size its header claims, within the limit, and all its pixels.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "DecodedImage.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    const std::optional<platform::Image> image = platform::decodeJpeg(data, size, "fuzz");
    if (!image) {
        return 0;
    }
    const int side = checkedSide(*image);
    // A caller's smaller limit refuses it before decoding.
    if (side > 1 && platform::decodeJpeg(data, size, "fuzz", side - 1)) {
        __builtin_trap();
    }
    return 0;
}
