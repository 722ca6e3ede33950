/*
 * Loads one 2D texture from a bundled wexo file, a PVR file, a PNG or JPEG file, or an http
 * address, uploads it to the GL and records image size, a level description and, while the draw
 * recorder is on, an opacity table. The constructors settle the path and call reload, which picks
 * a loader by address prefix or extension. Network pictures download in the background and are
 * decoded only when a getter calls finishFetch on the GL thread. The loaders store the GL name
 * last, so on a fresh texture a failure leaves kNoTexture; unload and the destructor delete the
 * name.
 */
#include "engine2d/M2DResourceTexture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DWexoFile.h"
#include "engine3d/M3DResourceTexture.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/HttpClient.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace {

// Upper-case extension, or empty when there is no dot or the last dot lies in a directory name;
// e.g. "dir.v2/a.png" gives "PNG" and "dir.v2/file" gives empty.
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

bool isNetworkAddress(const std::string& name) {
    if (name.size() <= 7) {
        return false;
    }
    std::string prefix = name.substr(0, 7);
    for (char& c : prefix) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return prefix == "http://";
}

bool isPng(const std::vector<std::uint8_t>& data) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

bool isJpeg(const std::vector<std::uint8_t>& data) {
    // JPEG data begins with the start-of-image marker followed by the first byte of the next
    // marker.
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// An alpha-only mask: a grey-with-alpha PNG (the header's colour type 4) whose every visible
// pixel is white, so its grey carries nothing that drawing with the current colour would not.
bool isAlphaMask(const std::vector<std::uint8_t>& png, const platform::Image& image) {
    // Offset 25: eight signature bytes, the chunk's four-byte length and type, four bytes each of
    // width and height, one of bit depth, then the colour type.
    constexpr std::size_t kColourType = 8 + 4 + 4 + 4 + 4 + 1;  // in the IHDR chunk
    // Also requires IHDR to be the first chunk, whose type sits at offset 12.
    if (png.size() <= kColourType || std::memcmp(&png[12], "IHDR", 4) != 0 ||
        png[kColourType] != 4) {
        return false;
    }
    // Walks the decoded pixels as RGBA quads; a fully transparent pixel may hold any colour.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const std::uint8_t* p = &image.pixels[i];
        if (p[3] != 0 && (p[0] != 255 || p[1] != 255 || p[2] != 255)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The base already set the bundle file of that name; a bundled "name.wexo" replaces it, and an
// http name replaces both. Status stays 0 only when none of the three exists.
M2DResourceTexture::M2DResourceTexture(int resourceID, const std::string& name)
    : M2DResourceBase(resourceID, name, M2DResourceType_Texture),
      m_bound(platform::bounds::kTexture) {
    if (auto wexo = platform::bundlePath(name + ".wexo")) {
        m_strPath = std::move(wexo);
    }
    if (isNetworkAddress(name)) {
        m_strPath = name;
    }
    if (m_strPath) {
        m_nStatus = 1;
        reload();
    }
}

// The base always builds directory + name, so status is 1 and reload runs; whether a picture
// resulted shows only in the GL name.
M2DResourceTexture::M2DResourceTexture(int resourceID, const std::string& directory,
                                       const std::string& name, const platform::ReadBound& bound)
    : M2DResourceBase(resourceID, directory, name, M2DResourceType_Texture), m_bound(bound) {
    if (m_strPath) {
        m_nStatus = 1;
        reload();
    }
}

M2DResourceTexture::~M2DResourceTexture() {
    unload();
}

void M2DResourceTexture::release() {
    unload();
}

void M2DResourceTexture::unload() {
    // Dropping the fetch abandons a picture still downloading.
    m_pFetch.reset();
    m_nMipCount = 0;
    m_nStatus = 0;
    if (m_nGLTexture != kNoTexture) {
        const GLuint name = m_nGLTexture;
        glDeleteTextures(1, &name);
    }
    m_nGLTexture = kNoTexture;
}

// The address is checked before the extension, which is compared case-insensitively. Status ends
// at 1 even when the loader fails or the extension is unknown, so failure shows only as
// kNoTexture.
void M2DResourceTexture::reload() {
    if (!m_strPath) {
        return;
    }
    const std::string path = *m_strPath;
    if (isNetworkAddress(path)) {
        m_nMipCount = 1;
        loadNetworkTexture(path);
    } else {
        const std::string ext = upperExtension(path);
        if (ext == "WEXO") {
            m_nMipCount = 1;
            loadWexoTexture(path);
        } else if (ext == "PVR") {
            // The PVR loader sets the mip count itself from the levels it read.
            loadPVRTexture(path);
        } else if (ext == "PNG" || ext == "JPG") {
            m_nMipCount = 1;
            loadNonPVRTexture(path);
        } else {
            m_nMipCount = 0;
            debuglog("Not a texture file: " + path);
        }
    }
    m_nStatus = 1;
}

PVRTextureLevel M2DResourceTexture::getMipMapTexture(int level) {
    // Finishes a completed download first; a level outside the loader's range yields an empty
    // description, and stored PVR levels no longer carry a data pointer.
    finishFetch();
    if (level < 0 || level >= PVRTextureLoader::kMaxLevels) {
        return {};
    }
    return m_levels[level];
}

// Stays kNoTexture while a network picture is still downloading; the first call after the download
// ends decodes and uploads it.
unsigned int M2DResourceTexture::getOPENGLTextureID() {
    finishFetch();
    return m_nGLTexture;
}

int M2DResourceTexture::getImageWidth() {
    finishFetch();
    return m_nImageWidth;
}

int M2DResourceTexture::getImageHeight() {
    finishFetch();
    return m_nImageHeight;
}

void M2DResourceTexture::loadNonPVRTexture(const std::string& path) {
    // Read within this texture's bound: the texture bound for bundle files, the caller's bound for
    // directory files.
    const auto bytes = platform::readFile(path, m_bound);
    if (!bytes) {
        debuglog("Fail " + path);
        return;
    }
    decodeAndUpload(*bytes, path);
}

// Decodes bytes already in memory, naming them in logs by path or, without one, by filename.
void M2DResourceTexture::loadNonPVRTexture(const std::vector<std::uint8_t>& data) {
    decodeAndUpload(data, m_strPath.value_or(m_strFilename));
}

bool M2DResourceTexture::decodeAndUpload(const std::vector<std::uint8_t>& data,
                                         const std::string& what, int maxSide) {
    // The decoder is chosen by the leading bytes, not the extension, so a ".jpg" holding PNG data
    // decodes as PNG and any other data fails.
    std::optional<platform::Image> image;
    bool alpha = false;
    bool mask = false;
    if (isPng(data)) {
        image = platform::decodePng(data.data(), data.size(), what, maxSide);
        alpha = M3DResourceTexture::pngHasAlpha(data.data(), data.size());
        mask = image && isAlphaMask(data, *image);
    } else if (isJpeg(data)) {
        image = platform::decodeJpeg(data.data(), data.size(), what, maxSide);
    }
    if (!image) {
        debuglog("Fail " + what);
        return false;
    }
    if (image->empty()) {
        debuglog("Image is Null");
        return false;
    }
    const M3DResourceTexture::PreparedImage prepared =
        M3DResourceTexture::prepareImage(*image, alpha);
    // A mask keeps one byte a texel: the alpha of the prepared (bottom-up, halved) picture.
    const std::vector<std::uint8_t> maskTexels =
        mask ? alphaChannel(prepared.texels) : std::vector<std::uint8_t>{};

    // Drains earlier GL errors so that the check after glGenTextures sees only its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (glGetError() != GL_NO_ERROR) {
        // Only logged: the upload carries on with whatever name was returned.
        debuglog("[ERROR] loadNonPVRTexture, Gen Textrue Error");
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A mask uploads one alpha byte per texel, a picture with alpha 8-bit RGBA, and an opaque one
    // RGB 5-6-5, so prepared.texels must already be in the matching layout.
    const GLenum format = mask ? GL_ALPHA : prepared.alpha ? GL_RGBA : GL_RGB;
    const GLenum type = mask || prepared.alpha ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
    const std::vector<std::uint8_t>& texels = mask ? maskTexels : prepared.texels;
    glTexImage2D(GL_TEXTURE_2D, 0, format, prepared.width, prepared.height, 0, format, type,
                 texels.data());

    // The recorded size is the decoded picture's, which can differ from the prepared size stored
    // in level 0.
    m_nImageWidth = image->width;
    m_nImageHeight = image->height;
    // When the prepared texels are 5-6-5 the alpha flag is false and noteOpacity returns before
    // reading them as RGBA.
    noteOpacity(prepared.texels.data(), prepared.width, prepared.height, prepared.alpha);
    PVRTextureLevel& level = m_levels[0];
    level = PVRTextureLevel{};
    level.width = static_cast<unsigned>(prepared.width);
    level.height = static_cast<unsigned>(prepared.height);
    level.internalFormat = format;
    level.format = format;
    level.dataType = type;
    level.imageSize = static_cast<int>(texels.size());
    // Set last, so every earlier return leaves the previous value.
    m_nGLTexture = name;
    return true;
}

std::vector<std::uint8_t> M2DResourceTexture::alphaChannel(const std::vector<std::uint8_t>& rgba) {
    // Takes every fourth byte from offset 3; a trailing partial pixel is dropped, e.g. 10 bytes
    // give 2 values.
    std::vector<std::uint8_t> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = rgba[i * 4 + 3];
    }
    return out;
}

bool M2DResourceTexture::loadPVRTexture(const std::string& path) {
    PVRTextureLoader loader;
    // PVRTC data is decoded in software when the GL lacks the compressed format.
    loader.setDecodePVRTC(
        !platform::gl::capabilities().hasExtension("GL_IMG_texture_compression_pvrtc"));
    unsigned records = 0;
    loader.LoadTextureFromPVR(path.c_str(), &records, nullptr);
    // getLastLevel is the highest level index, so a loader that read nothing yields a count of 0
    // or below, which is treated as failure.
    m_nMipCount = loader.getLastLevel() + 1;
    if (m_nMipCount <= 0) {
        m_nMipCount = 0;
        debuglog("Fail " + path + ": " + loader.getError());
        return false;
    }
    for (int i = 0; i < m_nMipCount; ++i) {
        m_levels[i] = loader.getLevel(i);
    }
    m_nImageWidth = static_cast<int>(m_levels[0].width);
    m_nImageHeight = static_cast<int>(m_levels[0].height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Each level goes up under its own level number, compressed levels through the compressed call
    // with their byte size.
    for (int i = 0; i < m_nMipCount; ++i) {
        const PVRTextureLevel& l = m_levels[i];
        if (l.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, l.level, l.internalFormat, l.width, l.height,
                                   l.border, l.imageSize, l.data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, l.level, l.internalFormat, l.width, l.height, l.border,
                         l.format, l.dataType, l.data);
        }
    }
    // The level data belongs to the loader, which goes now.
    for (PVRTextureLevel& level : m_levels) {
        level.data = nullptr;
    }
    m_nGLTexture = name;
    return true;
}

int M2DResourceTexture::loadWexoTexture(const std::string& path) {
    platform::ReadFailure failure;
    // Wexo files are read within the texture bound, whatever m_bound holds.
    const auto bytes = platform::readFile(path, platform::bounds::kTexture, &failure);
    if (!bytes) {
        debuglog("wexo " + path + ": cannot be read (" + failure.reason + ")");
        return 0;
    }
    std::string reason;
    const auto file = M2DWexoFile::parse(bytes->data(), bytes->size(), &reason);
    if (!file) {
        debuglog("wexo " + path + ": " + reason);
        return 0;
    }
    // A wexo that wraps a picture sends its body down the PNG/JPEG path, with no side limit.
    if (file->isPicture()) {
        return decodeAndUpload(file->body, path) ? 1 : 0;
    }
    const int maxSide = platform::gl::capabilities().maxTextureSize;
    // A maximum of 0 or less is taken as unknown and skips the check.
    if (maxSide > 0 && (file->textureWidth > maxSide || file->textureHeight > maxSide)) {
        debuglog("wexo " + path + ": texture larger than the GL allows");
        return 0;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (glGetError() != GL_NO_ERROR) {
        debuglog("[ERROR] Gen Textrue Error");
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, file->glFormat(), file->textureWidth, file->textureHeight, 0,
                 file->glFormat(), file->glType(), file->body.data());
    // Unlike decodeAndUpload, an upload error here deletes the name, so the texture keeps its
    // previous name.
    if (glGetError() != GL_NO_ERROR) {
        debuglog("[ERROR] TexImage2D Error");
        glDeleteTextures(1, &name);
        return 0;
    }
    m_nImageWidth = file->imageWidth;
    m_nImageHeight = file->imageHeight;
    m_opaqueSum.clear();
    // Opacity comes from the format alone: RGB is wholly opaque; any other format gets no table,
    // so opaqueShare answers -1.
    m_bAllOpaque = file->glFormat() == GL_RGB;
    PVRTextureLevel& level = m_levels[0];
    level = PVRTextureLevel{};
    level.width = static_cast<unsigned>(file->textureWidth);
    level.height = static_cast<unsigned>(file->textureHeight);
    level.internalFormat = file->glFormat();
    level.format = file->glFormat();
    level.dataType = file->glType();
    level.imageSize = static_cast<int>(file->body.size());
    m_nGLTexture = name;
    return 1;
}

bool M2DResourceTexture::loadNetworkTexture(const std::string& address) {
    // Starts a background download under networkLimits; nothing is decoded or uploaded until
    // finishFetch runs.
    m_pFetch = platform::HttpFetch::start(address, networkLimits());
    return m_pFetch != nullptr;
}

void M2DResourceTexture::finishFetch() {
    // Returns at once while the download runs and after its result has been taken.
    if (!m_pFetch || !m_pFetch->done()) {
        return;
    }
    platform::HttpResponse response = m_pFetch->take();
    // The fetch is dropped before decoding, so a failed download is not tried again.
    m_pFetch.reset();
    const std::string address = m_strPath.value_or(m_strFilename);
    if (!response.ok || response.body.empty()) {
        debuglog("Fail " + address + ": " + (response.ok ? "no bytes" : response.error));
        return;
    }
    // Network pictures are decoded with their sides capped by kMaxNetworkPictureSide.
    decodeAndUpload(response.body, address, kMaxNetworkPictureSide);
}

// Blocks until the download ends without taking it; the next getter then decodes and uploads.
void M2DResourceTexture::_waitForFetch() {
    if (m_pFetch) {
        m_pFetch->wait();
    }
}

platform::HttpLimits M2DResourceTexture::networkLimits() {
    platform::HttpLimits limits;
    // Five seconds to connect, fifteen in all, and at most 2 MiB of body.
    limits.connectTimeoutMs = 5000;
    limits.timeoutMs = 15000;
    limits.maxBytes = 2u * 1024 * 1024;
    return limits;
}

// Builds a summed-area table of opaque texels (alpha 128 or more): entry (y+1, x+1) counts opaque
// texels in rows 0..y and columns 0..x, and row and column 0 stay zero. E.g. a 2 x 2 picture with
// only its first texel opaque gives 1 in every entry outside the zero border.
void M2DResourceTexture::noteOpacity(const std::uint8_t* rgba, int width, int height, bool alpha) {
    m_opaqueSum.clear();
    m_bAllOpaque = !alpha;
    // Without alpha the picture counts as wholly opaque; with alpha but the recorder off, or an
    // empty picture, the table stays empty.
    if (!alpha || !M2DDrawRecorder::on() || width <= 0 || height <= 0) {
        return;
    }
    const std::size_t w1 = std::size_t(width) + 1;
    m_nSumWidth = width;
    m_nSumHeight = height;
    m_opaqueSum.assign(w1 * (std::size_t(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        std::uint32_t row = 0;
        for (int x = 0; x < width; ++x) {
            row += rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3] >= 128;
            m_opaqueSum[(std::size_t(y) + 1) * w1 + std::size_t(x) + 1] =
                m_opaqueSum[std::size_t(y) * w1 + std::size_t(x) + 1] + row;
        }
    }
}

// Share of opaque texels inside a texture-coordinate rectangle: 1 for an opaque picture, -1 when
// no table exists. Coordinates are scaled to texels, rounded and clamped to the picture.
float M2DResourceTexture::opaqueShare(float u0, float v0, float u1, float v1) const {
    if (m_bAllOpaque) {
        return 1.0f;
    }
    if (m_opaqueSum.empty()) {
        return -1.0f;
    }
    const int w = m_nSumWidth, h = m_nSumHeight;
    const auto texel = [](float t, int n) {
        return std::clamp(static_cast<int>(std::lround(t * float(n))), 0, n);
    };
    int x0 = texel(std::min(u0, u1), w), x1 = texel(std::max(u0, u1), w);
    int y0 = texel(std::min(v0, v1), h), y1 = texel(std::max(v0, v1), h);
    // A span that rounds to nothing is widened to one texel: u0 = u1 = 0.5 on a width of 4 gives
    // columns 2..3, while u = 1 gives 4..4, which stays empty and yields 0.
    x1 = std::max(x1, std::min(x0 + 1, w));
    y1 = std::max(y1, std::min(y0 + 1, h));
    if (x1 <= x0 || y1 <= y0) {
        return 0.0f;
    }
    const auto at = [&](int x, int y) {
        return std::int64_t(m_opaqueSum[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)]);
    };
    // Four-corner lookup of the table; e.g. a 4 x 4 region with 6 opaque texels gives 6 / 16 =
    // 0.375.
    const std::int64_t n = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    return float(n) / float((x1 - x0) * (y1 - y0));
}
