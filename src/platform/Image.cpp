#include "platform/Image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace platform {

void Image::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
}

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size, const std::string& what,
                               int maxSide) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!data || size == 0 || !png_image_begin_read_from_memory(&png, data, size)) {
        logf("cannot decode PNG %s: %s", what.c_str(), png.message[0] ? png.message : "no data");
        png_image_free(&png);
        return std::nullopt;
    }
    // Refuse absurd sizes before allocating.
    const png_uint_32 limit = png_uint_32(std::clamp(maxSide, 1, kMaxDecodeSide));
    if (png.width == 0 || png.height == 0 || png.width > limit || png.height > limit ||
        std::int64_t(png.width) * png.height > kMaxDecodePixels) {
        logf("cannot decode PNG %s: size %ux%u", what.c_str(), png.width, png.height);
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        logf("cannot decode PNG %s: %s", what.c_str(), png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

std::optional<Image> readPng(const std::string& path) {
    ReadFailure failure;
    auto bytes = readFile(path, bounds::kTexture, &failure);
    if (!bytes) {
        logf("cannot read %s: %s", path.c_str(), failure.reason.c_str());
        return std::nullopt;
    }
    return decodePng(bytes->data(), bytes->size(), path);
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    if (image.empty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return {};
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        return {};
    }
    out.resize(size);
    return out;
}

bool writePng(const Image& image, const std::string& path) {
    auto bytes = encodePng(image);
    if (bytes.empty()) {
        logf("cannot encode PNG for %s", path.c_str());
        return false;
    }
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace platform
