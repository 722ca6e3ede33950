/*
 * Builds wexo texture files, a 17-byte header followed by a body. writeWexo turns an RGBA image
 * into power-of-two texels stored bottom row first in one of four pixel packings, optionally
 * deflates them with zlib, and wraps them with wexoBytes under the code from wexoFormat;
 * writeWexoPicture wraps already encoded PNG or JPEG bytes the same way.
 */
#include "WexoWriter.h"

#include <zlib.h>

#include "platform/Files.h"

namespace bundle {

namespace {

int roundUpToPowerOfTwo(int v) {
    // Smallest power of two not below v: 300 gives 512, 256 stays 256, and any v up to 1 gives 1.
    int p = 1;
    while (p < v) {
        p *= 2;
    }
    return p;
}

void put16le(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

int bytesPerPixel(WexoPixels pixels) {
    return pixels == WexoPixels::RGBA8888 ? 4 : 2;
}

void setError(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
}

}  // namespace

int wexoFormat(WexoPixels pixels, bool compressed) {
    // Raw codes are odd and the compressed code is one less: an enumerator of value 2 gives 5 raw
    // and 4 compressed.
    const int raw = 1 + 2 * static_cast<int>(pixels);
    return compressed ? raw - 1 : raw;
}

std::vector<std::uint8_t> wexoBytes(int format, int textureWidth, int textureHeight,
                                    int imageWidth, int imageHeight,
                                    const std::vector<std::uint8_t>& body) {
    // A fixed five-byte prefix ending in the format code, four 16-bit big-endian sizes keeping
    // only each value's low 16 bits, then a 32-bit big-endian body length: 17 bytes before the
    // body.
    std::vector<std::uint8_t> out = {0x57, 0x45, 1, 0, static_cast<std::uint8_t>(format)};
    for (int v : {textureWidth, textureHeight, imageWidth, imageHeight}) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> wexoTexels(const platform::Image& image, WexoPixels pixels,
                                     int* textureWidth, int* textureHeight) {
    // A 300 by 200 image gets a 512 by 256 texture; texels beyond the image stay zero.
    const int tw = roundUpToPowerOfTwo(image.width), th = roundUpToPowerOfTwo(image.height);
    if (textureWidth) {
        *textureWidth = tw;
    }
    if (textureHeight) {
        *textureHeight = th;
    }
    const int bpp = bytesPerPixel(pixels);
    std::vector<std::uint8_t> out(std::size_t(tw) * th * bpp, 0);
    for (int row = 0; row < image.height; ++row) {
        const int y = image.height - 1 - row;  // texture row 0 = the picture's bottom row
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // Channels keep their top bits: (255, 128, 0, 255) packs to 0xF80F in RGBA4444 and
            // 0xFC00 in RGB565, which drops alpha; RGBA5551 keeps one alpha bit, set from 128 up.
            const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
            std::uint8_t* d = &out[(std::size_t(row) * tw + x) * bpp];
            switch (pixels) {
                case WexoPixels::RGBA8888:
                    d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = p[3];
                    break;
                case WexoPixels::RGBA4444:
                    put16le(d, static_cast<std::uint16_t>((r >> 4) << 12 | (g >> 4) << 8 |
                                                          (b >> 4) << 4 | (a >> 4)));
                    break;
                case WexoPixels::RGB565:
                    put16le(d, static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 |
                                                          (b >> 3)));
                    break;
                case WexoPixels::RGBA5551:
                    put16le(d, static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 3) << 6 |
                                                          (b >> 3) << 1 | (a >= 128 ? 1 : 0)));
                    break;
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> writeWexo(const platform::Image& image, WexoPixels pixels,
                                    bool compressed, std::string* error) {
    // Exactly four bytes per pixel are required, since wexoTexels reads four channels for every
    // pixel.
    if (image.empty() || image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        setError(error, "empty image");
        return {};
    }
    int tw = 0, th = 0;
    std::vector<std::uint8_t> body = wexoTexels(image, pixels, &tw, &th);
    // Checked on the padded sides, so an image side just over a power of two can fail though the
    // image itself is smaller.
    if (tw > kWexoMaxSide || th > kWexoMaxSide) {
        setError(error, "texture side above the wexo limit");
        return {};
    }
    if (compressed) {
        // compress2 takes the buffer's capacity in size and returns the packed length there, which
        // then trims the buffer.
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        std::vector<std::uint8_t> packed(size);
        if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()),
                      Z_BEST_COMPRESSION) != Z_OK) {
            setError(error, "zlib failed");
            return {};
        }
        packed.resize(size);
        body = std::move(packed);
    }
    return wexoBytes(wexoFormat(pixels, compressed), tw, th, image.width, image.height, body);
}

std::vector<std::uint8_t> writeWexoPicture(const std::vector<std::uint8_t>& encoded, bool jpeg,
                                           int width, int height, std::string* error) {
    if (encoded.empty()) {
        setError(error, "empty picture");
        return {};
    }
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) {
        setError(error, "picture size does not fit the header");
        return {};
    }
    // Encoded pictures give their own size as both texture and image size, with no padding.
    return wexoBytes(jpeg ? kWexoJpegFormat : kWexoPngFormat, width, height, width, height,
                     encoded);
}

bool writeWexoFile(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    return !bytes.empty() && platform::writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace bundle
