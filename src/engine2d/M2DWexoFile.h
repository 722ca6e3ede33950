#pragma once
// The packed wexo texture file: a 17-byte big-endian header ("WE", version 1, 0, format,
// texture width and height, image width and height, body length) and a body that is either
// texture width x height pixels (raw or a zlib stream) in a GL upload format, or a whole PNG
// (format 9) or JPEG (format 11) file. parse checks every length against the bytes and refuses
// a bad file whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/GLES.h"

class M2DWexoFile {
  public:
    static constexpr std::size_t kHeaderSize = 17;
    // Largest texture side accepted (the GL may allow less; the upload checks).
    static constexpr int kMaxSide = 2048;

    int format = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    // Formats 0 to 7: the texels, rows in upload order, inflated when the body was compressed.
    // Formats 9 and 11: the encoded picture.
    std::vector<std::uint8_t> body;

    bool isPicture() const { return format == 9 || format == 11; }
    // Bytes per texel of formats 0 to 7 (4 or 2); 0 for any other format.
    static int bytesPerPixel(int format);
    // GL upload format and type of formats 0 to 7.
    GLenum glFormat() const;
    GLenum glType() const;

    // The file's contents, or none with *reason set to why not.
    static std::optional<M2DWexoFile> parse(const std::uint8_t* data, std::size_t size,
                                            std::string* reason);
};
