#pragma once
// A texture of the 3D scenes: one bundle image file (PVR, PNG or JPG) made into one GL texture
// when constructed, with the scene's GL context current. Status 1 only when the GL texture was
// made; a file that is missing, cannot be decoded or has another extension leaves status 0.

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/M3DResourceBase.h"
#include "engine3d/PVRTextureLoader.h"
#include "platform/Image.h"

class M3DResourceTexture : public M3DResourceBase {
  public:
    M3DResourceTexture(int id, std::string fileName);
    ~M3DResourceTexture() override;

    // Loads the file by its extension ("PVR", "PNG", "JPG", any letter case).
    void reload() override;
    // Deletes the GL texture; status 0.
    void unload() override;

    PVRTextureLevel getMipMapTexture(int level) const;
    int getLevelCount() const { return m_nLevelCount; }
    int getOPENGLTextureID() const { return m_nGLTexture; }
    int getImageWidth() const { return m_nImageWidth; }
    int getImageHeight() const { return m_nImageHeight; }
    bool hasAlpha() const { return m_bHasAlpha; }

    // A PNG or JPEG picture laid out for upload: sides rounded up to powers of two and halved
    // while one is above 1024 (the picture drawn at the same scale, not stretched), the
    // picture's bottom row first, the rest clear. With alpha: RGBA 8888 after the premultiply
    // round trip, a clear texel taking the colour of the last earlier visible one; without:
    // RGB 565, 16-bit values.
    struct PreparedImage {
        int width = 0;
        int height = 0;
        bool alpha = false;
        std::vector<std::uint8_t> texels;
    };
    static PreparedImage prepareImage(const platform::Image& image, bool alpha);
    // Straight colour of a premultiplied channel: channel / (alpha / 255), truncated.
    static std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha);
    // Whether PNG bytes carry alpha (grey-alpha or RGBA colour type, or a tRNS chunk).
    static bool pngHasAlpha(const std::uint8_t* data, std::size_t size);

  private:
    static void prepareUnscaled(const platform::Image& image, PreparedImage& out);
    bool loadPVRTexture(const std::string& path);
    bool loadNonPVRTexture(const std::string& path, bool jpeg);

    PVRTextureLevel m_levels[PVRTextureLoader::kMaxLevels];
    int m_nLevelCount = 0;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nGLTexture = -1;
    bool m_bHasAlpha = false;
};
