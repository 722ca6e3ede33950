#pragma once
// The sprite-animation file (".anu", big-endian): its raw tables, the reader with every rule the
// player relies on, and the geometry prepared from it once per file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine2d/AreaData.h"

// Raw tables, each value widened to int, as stored in the file.
struct M2DSpriteMotionTables {
    std::vector<int> animationTable;       // 2 per animation: first, last animation frame
    std::vector<int> animationFrameTable;  // 4 per animation frame: frame, delay, x, y
    std::vector<int> frameClipTable;       // 4 per clip: item, x, y, flags
    std::vector<int> frameClipRangeTable;  // 2 per frame: first and last position in frameClipTable
    std::vector<int> imageClipTable;       // 4 per image clip: x, y, width, height
    std::vector<int> imageFirstClipTable;  // 1 per image: its first image clip (kept, unused)
    std::vector<int> shapeTableA;          // 5 per entry (kept, unused)
    std::vector<int> lineTable;            // 3 per line: end x, end y, colour
    std::vector<int> rectTable;            // 3 per rectangle: width, height, colour
    std::vector<int> shapeTableB;          // 5 per entry (kept, unused)
    std::vector<int> hitAreaTable;         // 2 per hit area: width, height

    int animationCount() const { return static_cast<int>(animationTable.size() / 2); }
    int animationFrameCount() const { return static_cast<int>(animationFrameTable.size() / 4); }
    int frameCount() const { return static_cast<int>(frameClipRangeTable.size() / 2); }
    void clear();
};

// Geometry ready to draw, one entry per animation frame in animation order.
struct M2DSpriteMotionFrames {
    std::vector<std::vector<float>> frameVertices;   // 12 floats per image clip
    std::vector<std::vector<float>> frameTexCoords;  // 12 floats per image clip
    std::vector<float> frameBounds;                  // 4 per frame: min x, min y, max x, max y
    std::vector<int> frameReferenceRect;             // 4 per frame: x, y, width, height
    std::vector<std::vector<std::unique_ptr<AreaData>>> frameHitAreas;
    std::vector<int> frameTextureIndex;  // 1 per frame: image of its first clip
    std::vector<std::vector<std::unique_ptr<AreaData>>> frameRectAreas;
    void clear();
};

// Pixel size of one texture image of a sprite (0 x 0 when it has none).
struct M2DSpriteImageSize {
    int width = 0;
    int height = 0;
};

namespace M2DSpriteMotionFile {

// Image clips a frame may hold: the player draws through 1000 vertex indices.
constexpr int kMaxImageClipsPerFrame = 166;

enum class ClipKind { Image, Marker, Line, Rect, HitArea, Ignored };
ClipKind clipKind(int flags);

// Reads the file's bytes into tables and checks the rules that need no texture: every section
// complete, counts not negative, animation ranges consecutive from 0 within the animation
// frames, frame and item indices within their tables, flags 0 to 127, every frame starting
// with an image clip and holding at most 166. False with reason set when any fails; the
// tables are then empty.
bool parse(const std::uint8_t* data, std::size_t size, M2DSpriteMotionTables& tables,
           std::string& reason);

// The texture rules: every image clip's image (flags / 8) is one of the images, and every
// image used has power-of-two sides. Empty when they hold, else the reason.
std::string checkImages(const M2DSpriteMotionTables& tables,
                        const std::vector<M2DSpriteImageSize>& images);

// Colour class of a 0x00RRGGBB colour (bits 24-31 ignored), -1 when it matches no class.
int colorClassifier(int colour);

// Builds the drawable geometry, bounds, reference rectangles and areas of every animation
// frame. The tables must have passed parse and checkImages with these images.
void prepare(const M2DSpriteMotionTables& tables, const std::vector<M2DSpriteImageSize>& images,
             M2DSpriteMotionFrames& out);

}  // namespace M2DSpriteMotionFile
