#pragma once
// JPEG pictures in and out (libjpeg-turbo).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace platform {

// Decodes a JPEG file's bytes to RGBA (alpha 255); nothing (with a console line naming `what`)
// when they are not one or when its size, read before decoding, has a side over maxSide or more
// than kMaxDecodePixels pixels.
std::optional<Image> decodeJpeg(const std::uint8_t* data, std::size_t size,
                                const std::string& what, int maxSide = kMaxDecodeSide);
// JPEG bytes of the image (alpha dropped) at quality 1..100; empty on failure.
std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality);

}  // namespace platform
