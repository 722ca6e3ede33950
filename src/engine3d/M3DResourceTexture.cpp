#include "engine3d/M3DResourceTexture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace {

int roundUpToPowerOfTwo(int v) {
    int p = 1;
    while (p < v) {
        p *= 2;
    }
    return p;
}

std::string upperExtension(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return ext;
}

// A new texture name with level 0 uploaded; -1 (nothing kept) when GL refuses it.
int uploadTexture(const PVRTextureLevel* levels, int count) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (glGetError() != GL_NO_ERROR) {
        debuglog("Gen Textrue Error");
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    for (int i = 0; i < count; ++i) {
        const PVRTextureLevel& l = levels[i];
        if (l.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, l.level, l.internalFormat, l.width, l.height,
                                   l.border, l.imageSize, l.data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, l.level, l.internalFormat, l.width, l.height, l.border,
                         l.format, l.dataType, l.data);
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR || name == 0) {
        debuglog("Texture upload failed, GL error " + std::to_string(error));
        glDeleteTextures(1, &name);
        return -1;
    }
    return static_cast<int>(name);
}

}  // namespace

M3DResourceTexture::M3DResourceTexture(int id, std::string fileName)
    : M3DResourceBase(id, std::move(fileName), M3DResourceType_Texture) {
    if (m_strBundlePath) {
        reload();
    }
}

M3DResourceTexture::~M3DResourceTexture() {
    unload();
}

void M3DResourceTexture::unload() {
    m_nLevelCount = 0;
    m_nStatus = 0;
    if (m_nGLTexture != -1) {
        const GLuint name = static_cast<GLuint>(m_nGLTexture);
        glDeleteTextures(1, &name);
    }
    m_nGLTexture = -1;
}

PVRTextureLevel M3DResourceTexture::getMipMapTexture(int level) const {
    if (level < 0 || level >= PVRTextureLoader::kMaxLevels) {
        return {};
    }
    return m_levels[level];
}

void M3DResourceTexture::reload() {
    unload();
    if (!m_strBundlePath) {
        return;
    }
    const std::string& path = *m_strBundlePath;
    const std::string ext = upperExtension(path);
    bool made = false;
    if (ext == "PVR") {
        made = loadPVRTexture(path);
    } else if (ext == "PNG" || ext == "JPG") {
        m_nLevelCount = 1;
        made = loadNonPVRTexture(path, ext == "JPG");
    } else {
        debuglog("Not a texture file: " + path);
    }
    if (!made) {
        m_nLevelCount = 0;
    }
    m_nStatus = made ? 1 : 0;
}

bool M3DResourceTexture::loadPVRTexture(const std::string& path) {
    PVRTextureLoader loader;
    loader.setDecodePVRTC(
        !platform::gl::capabilities().hasExtension("GL_IMG_texture_compression_pvrtc"));
    unsigned records = 0;
    if (loader.LoadTextureFromPVR(path.c_str(), &records, nullptr) == -1 || records == 0) {
        debuglog("Fail " + path + ": " + loader.getError());
        return false;
    }
    m_nLevelCount = static_cast<int>(records);
    for (int i = 0; i < m_nLevelCount; ++i) {
        m_levels[i] = loader.getLevel(i);
    }
    m_nGLTexture = uploadTexture(m_levels, m_nLevelCount);
    // The level data belongs to the loader, which goes now.
    for (PVRTextureLevel& level : m_levels) {
        level.data = nullptr;
    }
    return m_nGLTexture != -1;
}

bool M3DResourceTexture::loadNonPVRTexture(const std::string& path, bool jpeg) {
    const auto bytes = platform::readFile(path, platform::bounds::kTexture);
    std::optional<platform::Image> image;
    bool alpha = false;
    if (bytes) {
        if (jpeg) {
            image = platform::decodeJpeg(bytes->data(), bytes->size(), path);
        } else {
            image = platform::decodePng(bytes->data(), bytes->size(), path);
            alpha = pngHasAlpha(bytes->data(), bytes->size());
        }
    }
    if (!image) {
        debuglog("Fail " + path);
        return false;
    }
    if (image->empty()) {
        debuglog("Image is Null");
        return false;
    }
    m_nImageWidth = image->width;
    m_nImageHeight = image->height;
    const PreparedImage prepared = prepareImage(*image, alpha);
    m_bHasAlpha = prepared.alpha;
    PVRTextureLevel& level = m_levels[0];
    level = PVRTextureLevel{};
    level.width = static_cast<unsigned>(prepared.width);
    level.height = static_cast<unsigned>(prepared.height);
    level.internalFormat = prepared.alpha ? GL_RGBA : GL_RGB;
    level.format = level.internalFormat;
    level.dataType = prepared.alpha ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
    level.data = prepared.texels.data();
    m_nGLTexture = uploadTexture(m_levels, 1);
    level.data = nullptr;
    return m_nGLTexture != -1;
}

std::uint8_t M3DResourceTexture::unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
    if (alpha == 0) {
        return 0;
    }
    const float value = static_cast<float>(channel) / (static_cast<float>(alpha) / 255.0f);
    return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

// The texels of a picture that fits unscaled, straight from its pixels: the same values as
// premultiplying, flipping and unpremultiplying through the drawn copy, without making it.
void M3DResourceTexture::prepareUnscaled(const platform::Image& image, PreparedImage& out) {
    const int tw = out.width, th = out.height;
    const std::size_t texels = static_cast<std::size_t>(tw) * th;
    if (!out.alpha) {
        out.texels.assign(texels * 2, 0);  // the padding is black
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* p = image.at(0, image.height - 1 - y);
            std::uint8_t* d = &out.texels[static_cast<std::size_t>(y) * tw * 2];
            for (int x = 0; x < image.width; ++x, p += 4, d += 2) {
                const std::uint16_t v =
                    static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
                std::memcpy(d, &v, 2);
            }
        }
        return;
    }
    // roundTrip[a][c]: channel c premultiplied by alpha a, then unpremultiplied.
    static const std::vector<std::uint8_t> roundTrip = [] {
        std::vector<std::uint8_t> table(256 * 256);
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned c = 0; c < 256; ++c) {
                table[a * 256 + c] = unpremultiply(static_cast<std::uint8_t>((c * a + 127) / 255),
                                                   static_cast<std::uint8_t>(a));
            }
        }
        return table;
    }();
    out.texels.resize(texels * 4);
    // A clear texel takes the colour of the last visible one before it, so filtering at an
    // edge blends towards that colour and not black.
    std::uint8_t last[3] = {0, 0, 0};
    for (int y = 0; y < th; ++y) {
        std::uint8_t* d = &out.texels[static_cast<std::size_t>(y) * tw * 4];
        const int width = y < image.height ? image.width : 0;
        const std::uint8_t* p = width > 0 ? image.at(0, image.height - 1 - y) : nullptr;
        for (int x = 0; x < tw; ++x, d += 4) {
            const std::uint8_t a = x < width ? p[x * 4 + 3] : 0;
            if (a > 0) {
                const std::uint8_t* row = &roundTrip[a * 256u];
                for (int c = 0; c < 3; ++c) {
                    d[c] = last[c] = row[p[x * 4 + c]];
                }
            } else {
                std::memcpy(d, last, 3);
            }
            d[3] = a;
        }
    }
}

M3DResourceTexture::PreparedImage M3DResourceTexture::prepareImage(const platform::Image& image,
                                                                   bool alpha) {
    PreparedImage out;
    out.alpha = alpha;
    int tw = roundUpToPowerOfTwo(image.width), th = roundUpToPowerOfTwo(image.height);
    int scale = 1;
    while (tw > 1024 || th > 1024) {
        tw = std::max(tw / 2, 1);
        th = std::max(th / 2, 1);
        scale *= 2;
    }
    out.width = tw;
    out.height = th;
    if (scale == 1) {
        prepareUnscaled(image, out);
        return out;
    }
    // Premultiplied RGBA, the picture's bottom row first, drawn at 1 / scale.
    std::vector<std::uint8_t> drawn(static_cast<std::size_t>(tw) * th * 4, 0);
    const int dw = std::min((image.width + scale - 1) / scale, tw);
    const int dh = std::min((image.height + scale - 1) / scale, th);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            for (int sy = y * scale; sy < std::min((y + 1) * scale, image.height); ++sy) {
                for (int sx = x * scale; sx < std::min((x + 1) * scale, image.width); ++sx) {
                    const std::uint8_t* p = image.at(sx, sy);
                    const unsigned a = alpha ? p[3] : 255;
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += (p[c] * a + 127) / 255;
                    }
                    sum[3] += a;
                    ++count;
                }
            }
            std::uint8_t* d = &drawn[(static_cast<std::size_t>(dh - 1 - y) * tw + x) * 4];
            for (int c = 0; c < 4; ++c) {
                d[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
    const std::size_t texels = static_cast<std::size_t>(tw) * th;
    if (alpha) {
        out.texels.resize(texels * 4);
        std::uint8_t last[3] = {0, 0, 0};
        for (std::size_t i = 0; i < texels; ++i) {
            const std::uint8_t* s = &drawn[i * 4];
            std::uint8_t* d = &out.texels[i * 4];
            if (s[3] > 0) {
                for (int c = 0; c < 3; ++c) {
                    d[c] = last[c] = unpremultiply(s[c], s[3]);
                }
            } else {
                std::memcpy(d, last, 3);
            }
            d[3] = s[3];
        }
    } else {
        out.texels.resize(texels * 2);
        for (std::size_t i = 0; i < texels; ++i) {
            const std::uint8_t* s = &drawn[i * 4];
            const std::uint16_t v =
                static_cast<std::uint16_t>((s[0] >> 3) << 11 | (s[1] >> 2) << 5 | (s[2] >> 3));
            std::memcpy(&out.texels[i * 2], &v, 2);
        }
    }
    return out;
}

bool M3DResourceTexture::pngHasAlpha(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        return false;
    }
    std::size_t at = 8;
    while (at + 8 <= size) {
        const std::size_t length = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                                   std::size_t{data[at + 2]} << 8 | data[at + 3];
        const char* type = reinterpret_cast<const char*>(data + at + 4);
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13 && at + 8 + 13 <= size) {
            const std::uint8_t colourType = data[at + 8 + 9];
            if (colourType == 4 || colourType == 6) {
                return true;
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            return true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            return false;
        }
        if (length > size) {
            return false;
        }
        at += 12 + length;
    }
    return false;
}
