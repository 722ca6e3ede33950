#pragma once
// Picture files for the texture tests, made in the test's folder.

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Image.h"

// A picture whose texel (x, y) is (x, y, 7, alpha) (x and y modulo 256).
inline platform::Image gradient(int width, int height, std::uint8_t alpha = 255) {
    platform::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
            p[3] = alpha;
        }
    }
    return image;
}

// PNG bytes of `samples` (rows top to bottom) in a libpng simplified format, written to a file.
inline bool writePngSamples(const std::vector<std::uint8_t>& samples, int width, int height,
                            png_uint_32 format, const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, samples.data(), 0, nullptr)) {
        return false;
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, samples.data(), 0, nullptr)) {
        return false;
    }
    return platform::writeFileAtomically(path, out.data(), size);
}

// A grey-with-alpha PNG (colour type 4): grey from the red channel, alpha kept.
inline bool writeGreyAlphaPng(const platform::Image& image, const std::string& path) {
    std::vector<std::uint8_t> ga;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        ga.push_back(image.pixels[i]);
        ga.push_back(image.pixels[i + 3]);
    }
    return writePngSamples(ga, image.width, image.height, PNG_FORMAT_GA, path);
}

// PNG without an alpha channel (colour type RGB).
inline bool writeRgbPng(const platform::Image& image, const std::string& path) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        rgb.insert(rgb.end(), image.pixels.begin() + i, image.pixels.begin() + i + 3);
    }
    return writePngSamples(rgb, image.width, image.height, PNG_FORMAT_RGB, path);
}
