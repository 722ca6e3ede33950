#include "platform/Jpeg.h"

#include <turbojpeg.h>

#include <algorithm>

#include "platform/Log.h"

namespace platform {

std::optional<Image> decodeJpeg(const std::uint8_t* data, std::size_t size,
                                const std::string& what, int maxSide) {
    const int limit = std::clamp(maxSide, 1, kMaxDecodeSide);
    tjhandle handle = tjInitDecompress();
    if (!handle) {
        log("Cannot start the JPEG decoder for " + what);
        return std::nullopt;
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    std::optional<Image> result;
    const bool header =
        data && size > 0 &&
        tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colourspace) == 0;
    const bool tooLarge = header && (width > limit || height > limit ||
                                     std::int64_t(width) * height > kMaxDecodePixels);
    if (header && width > 0 && height > 0 && !tooLarge) {
        Image image(width, height);
        if (tjDecompress2(handle, data, static_cast<unsigned long>(size), image.pixels.data(),
                          width, width * 4, height, TJPF_RGBA, TJFLAG_ACCURATEDCT) == 0) {
            result = std::move(image);
        }
    }
    if (!result) {
        log(tooLarge
                ? "JPEG picture " + what + " too large: " + std::to_string(width) + "x" +
                      std::to_string(height)
                : "Not a JPEG picture: " + what);
    }
    tjDestroy(handle);
    return result;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality) {
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        return {};
    }
    tjhandle handle = tjInitCompress();
    if (!handle) {
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<std::uint8_t> bytes;
    if (tjCompress2(handle, image.pixels.data(), image.width, image.width * 4, image.height,
                    TJPF_RGBA, &out, &outSize, TJSAMP_444, std::clamp(quality, 1, 100),
                    TJFLAG_ACCURATEDCT) == 0) {
        bytes.assign(out, out + outSize);
    }
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

}  // namespace platform
