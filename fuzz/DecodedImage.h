#pragma once
// What every decoder's picture must be: whole, the size its header claims, within the limit.

#include <cstddef>

#include "platform/Image.h"

// The picture's longer side; traps on a picture that breaks the rules.
inline int checkedSide(const platform::Image& image) {
    const int side = image.width > image.height ? image.width : image.height;
    if (image.empty() || side > platform::kMaxDecodeSide ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        __builtin_trap();
    }
    return side;
}
