#pragma once
// An RGBA 8888 picture in memory (rows top to bottom, not premultiplied), PNG in and out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};

// The largest width or height a picture decodes to unless the caller asks for less.
constexpr int kMaxDecodeSide = 16384;
// The most pixels a picture decodes to (64 MiB of RGBA), whatever size its header claims.
constexpr std::int64_t kMaxDecodePixels = 4096 * 4096;

// Decodes a PNG file's bytes; nothing (with a console line naming `what`) when they are not one
// or when its size, read before decoding, has a side over maxSide or more than kMaxDecodePixels
// pixels.
std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size, const std::string& what,
                               int maxSide = kMaxDecodeSide);
std::optional<Image> readPng(const std::string& path);
// PNG bytes of the image; empty on failure.
std::vector<std::uint8_t> encodePng(const Image& image);
// Writes the image as a PNG file (atomically). False on failure.
bool writePng(const Image& image, const std::string& path);

}  // namespace platform
