#pragma once
// Writes sprite-animation files (".anu", big-endian). The validator holds a file to the same
// rules the game's reader refuses files by, plus power-of-two atlases, so a written file loads.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

// Clip flags: image clips are kAnuImage (+ kAnuMirrorX or kAnuMirrorY) + 8 x image index.
enum AnuClipFlags : int {
    kAnuImage = 0,
    kAnuMirrorX = 2,
    kAnuMirrorY = 4,
    kAnuMarker = 1,
    kAnuLine = 5,
    kAnuRect = 7,
    kAnuHitArea = 15,
};

// Rectangle colours with a meaning: black marks the reference rectangle (the sprite's anchor).
constexpr std::uint32_t kAnuReferenceColour = 0x000000;

struct AnuClip {
    int item = 0;   // image clip, line, rectangle or hit area index, by the flags
    int x = 0;      // pixels from the sprite origin, y downward
    int y = 0;
    int flags = 0;  // 0 to 127
};

struct AnuFrame {
    std::vector<AnuClip> clips;  // the first must be an image clip; at most 166 image clips
};

struct AnuAnimationFrame {
    int frame = 0;  // index into frames
    int delay = 1;  // cycles shown
    int x = 0;      // stored, unused by the game
    int y = 0;
};

struct AnuAnimation {
    int first = 0;  // first and last animation frame, inclusive; animations follow each other
    int last = 0;   // from 0 without gaps
};

struct AnuImageClip {
    int x = 0, y = 0, width = 0, height = 0;  // pixels of the image, y down from its top row
};

// One texture image: its size (power-of-two sides; not written to the file) and its clips.
// Image clips of all images form one table numbered from 0 in image order.
struct AnuImage {
    int width = 0;
    int height = 0;
    std::vector<AnuImageClip> clips;
};

struct AnuLine {
    int endX = 0, endY = 0;
    std::uint32_t colour = 0;  // 0x00RRGGBB
};

struct AnuRect {
    int width = 0, height = 0;
    std::uint32_t colour = 0;
};

struct AnuHitArea {
    int width = 0, height = 0;
};

struct AnuShape {
    std::array<int, 4> values{};
    std::int32_t extra = 0;
};

struct AnuFile {
    std::array<std::uint8_t, 7> header{};
    std::vector<AnuAnimation> animations;
    std::vector<AnuAnimationFrame> animationFrames;
    std::vector<AnuFrame> frames;
    std::vector<AnuImage> images;
    std::vector<AnuShape> shapesA;
    std::vector<AnuLine> lines;
    std::vector<AnuRect> rects;
    std::vector<AnuShape> shapesB;
    std::vector<AnuHitArea> hitAreas;
};

// The first rule the file breaks, or empty when it is good.
std::string validateAnu(const AnuFile& file);

// The file's bytes; empty, with *error set, when it breaks a rule.
std::vector<std::uint8_t> writeAnu(const AnuFile& file, std::string* error = nullptr);
bool writeAnuFile(const AnuFile& file, const std::string& path, std::string* error = nullptr);

}  // namespace bundle
