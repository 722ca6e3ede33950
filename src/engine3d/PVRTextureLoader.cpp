#include "engine3d/PVRTextureLoader.h"

#include <algorithm>
#include <cstring>

#include "engine3d/PVRTCDecompress.h"

namespace {

constexpr std::uint32_t kMipMaps = 0x100;
constexpr std::uint32_t kTwiddled = 0x200;
constexpr std::uint32_t kCubeMap = 0x1000;
constexpr std::uint32_t kMaxSide = 8192;

std::uint32_t u32At(const std::uint8_t* p, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

struct Format {
    GLenum internalFormat;
    GLenum format;
    GLenum dataType;
    unsigned bits;
    bool pvrtc;
    bool twoBit;
};

bool formatOf(std::uint32_t type, bool alpha, Format& f) {
    switch (type) {
        case 0x10:
            f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, false};
            return true;
        case 0x11:
            f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, false};
            return true;
        case 0x12:
            f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, false};
            return true;
        case 0x13:
            f = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false};
            return true;
        case 0x15:
            f = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false};
            return true;
        case 0x16:
            f = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false};
            return true;
        case 0x17:
            f = {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, false};
            return true;
        case 0x18:
            f = {alpha ? GLenum(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG)
                       : GLenum(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG),
                 0,
                 0,
                 2,
                 true,
                 true};
            return true;
        case 0x19:
            f = {alpha ? GLenum(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG)
                       : GLenum(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG),
                 0,
                 0,
                 4,
                 true,
                 false};
            return true;
        default:
            return false;
    }
}

}  // namespace

PVRTextureLoader::~PVRTextureLoader() {
    delete m_pFile;
}

void PVRTextureLoader::clear() {
    for (PVRTextureLevel& level : m_levels) {
        level = PVRTextureLevel{};
    }
    m_nLastLevel = -1;
    m_decoded.clear();
    m_strError.clear();
}

int PVRTextureLoader::LoadTextureFromPVR(const char* path, unsigned* recordCount, void* headerOut) {
    clear();
    return LoadPartialTextureFromPVR(path, nullptr, 0, 0, recordCount, headerOut);
}

int PVRTextureLoader::LoadPartialTextureFromPVR(const char* path, const void* data,
                                                std::size_t dataSize, unsigned firstLevel,
                                                unsigned* recordCount, void* headerOut) {
    if (recordCount) {
        *recordCount = 0;
    }
    delete m_pFile;
    m_pFile = new CResourceFile(path, platform::bounds::kPvrTexture);
    if (!m_pFile->IsOpen()) {
        delete m_pFile;
        m_pFile = nullptr;
        m_strError = "the file cannot be read";
        return -1;
    }
    return LoadPartialTextureFromPointer(m_pFile->DataPtr(), m_pFile->Size(), data, dataSize,
                                         firstLevel, recordCount, headerOut);
}

int PVRTextureLoader::LoadPartialTextureFromPointer(const void* bytes, std::size_t size,
                                                    const void* data, std::size_t dataSize,
                                                    unsigned firstLevel, unsigned* recordCount,
                                                    void* headerOut) {
    clear();
    if (recordCount) {
        *recordCount = 0;
    }
    auto fail = [this](const char* reason) {
        clear();
        m_strError = reason;
        return -1;
    };
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (!p || size < 44) {
        return fail("the header is cut short");
    }
    const std::uint32_t headerSize = u32At(p, 0);
    if ((headerSize != 44 && headerSize != 52) || size < headerSize) {
        return fail("the header size is not 44 or 52");
    }
    const std::uint32_t height = u32At(p, 4), width = u32At(p, 8), mipCount = u32At(p, 12);
    const std::uint32_t flags = u32At(p, 16), surfaceSize = u32At(p, 20), bits = u32At(p, 24);
    const std::uint32_t alphaMask = u32At(p, 40);
    const bool cube = flags & kCubeMap;
    std::uint32_t surfaces = cube ? 6 : 1;
    if (headerSize == 52 && u32At(p, 48) != 0) {
        surfaces = u32At(p, 48);
    }
    Format f{};
    if (cube || surfaces != 1) {
        return fail("cube maps and several surfaces are not loaded");
    }
    if (!formatOf(flags & 0xFF, alphaMask != 0, f)) {
        return fail("the pixel type is not one the engine loads");
    }
    if ((flags & kTwiddled) && !f.pvrtc) {
        return fail("uncompressed data is twiddled");
    }
    if (bits != f.bits) {
        return fail("the bit count does not match the pixel type");
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return fail("the size is 0 or above 8192");
    }
    const std::uint64_t levels = (flags & kMipMaps) ? std::uint64_t{mipCount} + 1 : 1;
    if (firstLevel >= levels || levels - firstLevel > kMaxLevels) {
        return fail("more than ten levels, or none, to load");
    }
    const std::uint8_t* at = data ? static_cast<const std::uint8_t*>(data) : p + headerSize;
    const std::uint64_t available = data ? dataSize : size - headerSize;
    (void)surfaceSize;

    std::uint64_t offset = 0;
    unsigned w = width, h = height;
    m_nWidth = width;
    m_nHeight = height;
    for (std::uint64_t k = 0; k < levels; ++k) {
        std::uint64_t levelSize;
        if (f.pvrtc) {
            const std::uint64_t minW = f.twoBit ? 16 : 8, minH = 8;
            levelSize =
                (std::max<std::uint64_t>(w, minW) * std::max<std::uint64_t>(h, minH) * f.bits + 7) /
                8;
        } else {
            levelSize = (std::uint64_t{w} * h * f.bits + 7) / 8;
        }
        if (offset + levelSize > available) {
            return fail("a level runs past the end of the file");
        }
        if (k >= firstLevel) {
            const int r = static_cast<int>(k - firstLevel);
            PVRTextureLevel& record = m_levels[r];
            record.width = w;
            record.height = h;
            record.level = r;
            record.internalFormat = f.internalFormat;
            record.format = f.format;
            record.dataType = f.dataType;
            record.border = 0;
            record.data = at + offset;
            record.imageSize = static_cast<int>(levelSize);
            record.compressed = f.pvrtc;
            if (f.pvrtc && m_bDecodePVRTC) {
                std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
                if (!Decompress(at + offset, levelSize, f.twoBit, w, h, rgba.data())) {
                    return fail("PVRTC levels must have power-of-two sides");
                }
                record.internalFormat = GL_RGBA;
                record.format = GL_RGBA;
                record.dataType = GL_UNSIGNED_BYTE;
                record.compressed = false;
                record.imageSize = static_cast<int>(rgba.size());
                m_decoded.push_back(std::move(rgba));
                record.data = m_decoded.back().data();
            }
            m_nLastLevel = r;
        }
        offset += levelSize;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    if (recordCount) {
        *recordCount = static_cast<unsigned>(m_nLastLevel + 1);
    }
    if (headerOut) {
        auto* out = static_cast<std::uint8_t*>(headerOut);
        std::memset(out, 0, 52);
        std::memcpy(out, p, std::min<std::size_t>(headerSize, 52));
        std::memcpy(out + 44, "PVR!", 4);
        const std::uint32_t one = 1;
        std::memcpy(out + 48, &one, 4);
    }
    return static_cast<int>(flags | 0x80000000u);
}
