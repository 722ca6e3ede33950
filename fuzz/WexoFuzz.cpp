// libFuzzer target: the wexo texture reader. Whatever it accepts must hold exactly the texels
// its header promises (or a picture for the decoder).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine2d/M2DWexoFile.h"

namespace {
volatile std::uint8_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) {
        return 0;
    }
    std::string reason;
    const auto file = M2DWexoFile::parse(data, size, &reason);
    if (!file) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    if (!file->isPicture()) {
        const std::size_t expected = std::size_t(file->textureWidth) * file->textureHeight *
                                     M2DWexoFile::bytesPerPixel(file->format);
        if (expected == 0 || file->body.size() != expected ||
            file->imageWidth > file->textureWidth || file->imageHeight > file->textureHeight) {
            std::abort();
        }
    } else if (file->body.empty()) {
        std::abort();
    }
    std::uint8_t sum = 0;
    for (std::uint8_t b : file->body) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    g_sink = sum;
    return 0;
}
