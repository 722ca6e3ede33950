#pragma once
// Writes packed wexo textures: a 17-byte big-endian header and either texture-sized pixels in a
// GL upload format (raw or zlib-compressed) or a whole PNG or JPEG file.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace bundle {

enum class WexoPixels { RGBA8888, RGBA4444, RGB565, RGBA5551 };

// The format code of the header: 0/1 RGBA 8888, 2/3 RGBA 4444, 4/5 RGB 565, 6/7 RGBA 5551
// (even: zlib, odd: raw); 9 an embedded PNG, 11 an embedded JPEG.
int wexoFormat(WexoPixels pixels, bool compressed);
constexpr int kWexoPngFormat = 9;
constexpr int kWexoJpegFormat = 11;
// Largest texture side written (the reader refuses more).
constexpr int kWexoMaxSide = 2048;

// The image (rows top to bottom, straight alpha) in a texture whose sides are rounded up to
// powers of two: the picture in the lower left corner with its bottom row first, the padding
// clear; 16-bit texels little-endian. Empty, with *error set, for an empty image or a texture
// side above kWexoMaxSide.
std::vector<std::uint8_t> writeWexo(const platform::Image& image, WexoPixels pixels,
                                    bool compressed, std::string* error = nullptr);
// A PNG or JPEG file's bytes as a wexo file of format 9 or 11; the header carries the picture's
// size. Empty, with *error set, when the bytes are empty or the size does not fit the header.
std::vector<std::uint8_t> writeWexoPicture(const std::vector<std::uint8_t>& encoded, bool jpeg,
                                           int width, int height, std::string* error = nullptr);
// Header fields and body as given (the body length field is the body's size).
std::vector<std::uint8_t> wexoBytes(int format, int textureWidth, int textureHeight,
                                    int imageWidth, int imageHeight,
                                    const std::vector<std::uint8_t>& body);
// The texels writeWexo stores for the image, before compression.
std::vector<std::uint8_t> wexoTexels(const platform::Image& image, WexoPixels pixels,
                                     int* textureWidth = nullptr, int* textureHeight = nullptr);

bool writeWexoFile(const std::vector<std::uint8_t>& bytes, const std::string& path);

}  // namespace bundle
