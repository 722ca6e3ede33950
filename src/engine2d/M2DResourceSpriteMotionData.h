#pragma once
// Parsed sprite-animation data of one ".anu" file (resource type 3), shared by every player of
// the file through M2DResourceManager. The whole geometry is prepared once, when it is read.
// A file that breaks a rule (M2DSpriteMotionFile) is refused whole, with a console line naming
// the file and the reason, and the manager then hands out no data for it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine2d/M2DResourceBase.h"
#include "engine2d/M2DSpriteMotionFile.h"

class M2DResourceTexture;

class M2DResourceSpriteMotionData : public M2DResourceBase,
                                    public M2DSpriteMotionTables,
                                    public M2DSpriteMotionFrames {
  public:
    // Locates the bundle file of that name; when found, takes the textures and reads and
    // prepares the file at once. Status 1 only when the file was read and accepted.
    M2DResourceSpriteMotionData(int resourceID, const std::string& name,
                                const std::vector<M2DResourceTexture*>& textures,
                                std::int8_t split);
    ~M2DResourceSpriteMotionData() override;

    void createMSpriteData(const std::string& name, std::int8_t split);
    // Reads and checks the file; false (tables empty) when it is refused; reason says why.
    bool readSpriteMotionFile(const std::string& path, std::string& reason);
    // Checks the images the clips use and prepares every animation frame; false when refused.
    bool processData(std::string& reason);
    static int colorClassifier(int colour) { return M2DSpriteMotionFile::colorClassifier(colour); }
    // The textures of the sprite's images in image order (not owned; null for a missing one).
    void readM2DResourceTexture(const std::vector<M2DResourceTexture*>& list) { textures = list; }

    void release() override { unload(); }
    void reload() override {}
    // Status 0; every raw and prepared table emptied.
    void unload() override;

    std::vector<M2DResourceTexture*> textures;
    std::int8_t split = 0;  // stored, no effect
};
