#include "engine2d/M2DWexoFile.h"

#include <zlib.h>

namespace {

unsigned read16(const std::uint8_t* p) {
    return unsigned{p[0]} << 8 | p[1];
}

std::uint32_t read32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::optional<M2DWexoFile> refuse(std::string* reason, std::string why) {
    if (reason) {
        *reason = std::move(why);
    }
    return std::nullopt;
}

}  // namespace

int M2DWexoFile::bytesPerPixel(int format) {
    if (format == 0 || format == 1) {
        return 4;
    }
    return format >= 2 && format <= 7 ? 2 : 0;
}

GLenum M2DWexoFile::glFormat() const {
    return format == 4 || format == 5 ? GL_RGB : GL_RGBA;
}

GLenum M2DWexoFile::glType() const {
    switch (format) {
        case 2:
        case 3:
            return GL_UNSIGNED_SHORT_4_4_4_4;
        case 4:
        case 5:
            return GL_UNSIGNED_SHORT_5_6_5;
        case 6:
        case 7:
            return GL_UNSIGNED_SHORT_5_5_5_1;
        default:
            return GL_UNSIGNED_BYTE;
    }
}

std::optional<M2DWexoFile> M2DWexoFile::parse(const std::uint8_t* data, std::size_t size,
                                              std::string* reason) {
    if (!data || size < kHeaderSize) {
        return refuse(reason, "incomplete header (" + std::to_string(size) + " bytes)");
    }
    if (data[0] != 0x57 || data[1] != 0x45) {
        return refuse(reason, "not a wexo file");
    }
    if (data[2] != 1 || data[3] != 0) {
        return refuse(reason, "unsupported wexo version " + std::to_string(data[2]) + "." +
                                  std::to_string(data[3]));
    }
    M2DWexoFile file;
    file.format = data[4];
    file.textureWidth = static_cast<int>(read16(data + 5));
    file.textureHeight = static_cast<int>(read16(data + 7));
    file.imageWidth = static_cast<int>(read16(data + 9));
    file.imageHeight = static_cast<int>(read16(data + 11));
    const std::uint64_t bodyLength = read32(data + 13);
    const std::uint64_t available = size - kHeaderSize;
    if (bodyLength != available) {
        return refuse(reason, "body length " + std::to_string(bodyLength) + " but " +
                                  std::to_string(available) + " bytes follow the header");
    }
    const std::uint8_t* body = data + kHeaderSize;

    if (file.isPicture()) {
        if (bodyLength == 0) {
            return refuse(reason, "empty picture");
        }
        file.body.assign(body, body + bodyLength);
        return file;
    }
    if (file.format > 7) {
        return refuse(reason, file.format % 2 == 0 ? "Unknown wexo format." : "Error wexo format");
    }
    if (file.textureWidth < 1 || file.textureHeight < 1 || file.textureWidth > kMaxSide ||
        file.textureHeight > kMaxSide) {
        return refuse(reason, "texture size " + std::to_string(file.textureWidth) + "x" +
                                  std::to_string(file.textureHeight) + " out of range");
    }
    if (file.imageWidth > file.textureWidth || file.imageHeight > file.textureHeight) {
        return refuse(reason, "image size " + std::to_string(file.imageWidth) + "x" +
                                  std::to_string(file.imageHeight) + " exceeds the texture");
    }
    const std::uint64_t expected = std::uint64_t(file.textureWidth) * file.textureHeight *
                                   static_cast<unsigned>(bytesPerPixel(file.format));
    if (file.format % 2 == 1) {
        if (bodyLength != expected) {
            return refuse(reason, "Error wexo data size: " + std::to_string(bodyLength) +
                                      " bytes for " + std::to_string(expected));
        }
        file.body.assign(body, body + bodyLength);
        return file;
    }
    file.body.resize(expected);
    uLongf produced = static_cast<uLongf>(expected);
    const int result = uncompress(file.body.data(), &produced, body, static_cast<uLong>(bodyLength));
    if (result != Z_OK || produced != expected) {
        return refuse(reason, "Error compressing wexo data.");
    }
    return file;
}
