#pragma once
// The mean colour value of a PNG file (red, green and blue of every pixel, 0 to 255): a black
// window reads near 0. -1 when the file cannot be read or holds no pixel.

#include <string>

#include "platform/Image.h"

inline double meanPixel(const std::string& path) {
    const auto image = platform::readPng(path);
    if (!image || image->empty()) {
        return -1;
    }
    double sum = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const auto* p = image->at(x, y);
            sum += p[0] + p[1] + p[2];
        }
    }
    return sum / (3.0 * image->width * image->height);
}
