#pragma once
// One GL texture of the 2D layer made from one file, chosen by its name: a PNG or JPEG picture
// (padded to powers of two, bottom row first, the picture in the lower left corner), a PVR file
// (every level as stored), a packed wexo file, or a picture at an "http://" address. Created,
// shared and destroyed through M2DResourceManager, on the thread whose GL context is current.
//
// A picture at an address is fetched in the background (time-out, size cap); until its bytes
// have arrived the texture has no GL name and reports 0 x 0. The first call of
// getOPENGLTextureID, getImageWidth/Height or getMipMapTexture after they arrived decodes and
// uploads them on the calling thread, so draw code reads these per frame rather than keeping
// copies made at load.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine2d/M2DResourceBase.h"
#include "engine3d/PVRTextureLoader.h"
#include "platform/Files.h"
#include "platform/Image.h"

namespace platform {
class HttpFetch;
struct HttpLimits;
}  // namespace platform

class M2DResourceTexture : public M2DResourceBase {
  public:
    // The GL name of a texture that has none.
    static constexpr unsigned int kNoTexture = ~0u;
    // A picture from an address (a profile picture) larger than this either way is refused
    // before it is decoded.
    static constexpr int kMaxNetworkPictureSide = 512;

    // A bundle file, replaced by the bundle file name + ".wexo" when there is one; a name that
    // starts with "http://" (any letter case) is fetched from that address.
    M2DResourceTexture(int resourceID, const std::string& name);
    // The file directory + name, as it is, read within the bound of its kind.
    M2DResourceTexture(int resourceID, const std::string& directory, const std::string& name,
                       const platform::ReadBound& bound);
    ~M2DResourceTexture() override;

    // Unloads.
    void release() override;
    // Loads the path with the loader its name chooses; status 1 whatever the loader reports.
    void reload() override;
    // Mip count 0, status 0, the GL texture deleted.
    void unload() override;

    // A copy of the level record (level 0 to 9); level 0 holds the texture's size. Its data
    // pointer is not kept after the upload.
    PVRTextureLevel getMipMapTexture(int level);
    unsigned int getOPENGLTextureID();
    // The picture's own size before padding; 0 x 0 until loaded or when it failed.
    int getImageWidth();
    int getImageHeight();
    int getMipCount() const { return m_nMipCount; }
    // Share of the texels at least half opaque in the texture-coordinate box [u0, u1) x [v0, v1);
    // -1 when not known. Known only for textures loaded while the draw recorder is on, and for
    // textures without alpha.
    float opaqueShare(float u0, float v0, float u1, float v1) const;
    // Whether a fetch from an address is still under way.
    bool isFetching() const { return m_pFetch != nullptr; }

    // Decode a PNG or JPEG picture (by its signature) and upload it. Logs "Fail <path>" when it
    // cannot be read or decoded.
    void loadNonPVRTexture(const std::string& path);
    void loadNonPVRTexture(const std::vector<std::uint8_t>& data);
    // Starts the background fetch of the address; true when it could be started.
    bool loadNetworkTexture(const std::string& address);
    // Time-outs and size cap of the fetches from addresses.
    static platform::HttpLimits networkLimits();
    // Blocks until a fetch under way has ended (tests).
    void _waitForFetch();

    // A packed wexo file; 1 when a GL texture was made, else 0 with a console line naming the
    // file and the reason.
    int loadWexoTexture(const std::string& path);

  private:
    bool decodeAndUpload(const std::vector<std::uint8_t>& data, const std::string& what,
                         int maxSide = platform::kMaxDecodeSide);
    bool loadPVRTexture(const std::string& path);
    // The fourth byte of each RGBA texel.
    static std::vector<std::uint8_t> alphaChannel(const std::vector<std::uint8_t>& rgba);
    // Decodes and uploads a finished fetch, when there is one.
    void finishFetch();

    PVRTextureLevel m_levels[PVRTextureLoader::kMaxLevels];
    // The bound a PNG or JPEG file of this texture is read within.
    platform::ReadBound m_bound;
    int m_nMipCount = 0;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    unsigned int m_nGLTexture = kNoTexture;
    std::shared_ptr<platform::HttpFetch> m_pFetch;
    // Summed counts of opaque texels, (w + 1) x (h + 1), for the draw recorder; empty when not
    // known. m_bAllOpaque: the texture has no alpha.
    std::vector<std::uint32_t> m_opaqueSum;
    int m_nSumWidth = 0;
    int m_nSumHeight = 0;
    bool m_bAllOpaque = false;
    void noteOpacity(const std::uint8_t* rgba, int width, int height, bool alpha);
};
