// Sprite-animation files: writer -> reader round trips with the prepared geometry, and the
// rules both refuse files by.
#include <gtest/gtest.h>

#include <vector>

#include "AnuWriter.h"
#include "engine2d/M2DSpriteMotionFile.h"

namespace {

using namespace bundle;

// One animation of one frame showing image clip 0 (0, 0, 32, 16) of a 64 x 64 image at
// (10, 20), plus a second 64 x 64 image with the same clip.
AnuFile oneClipFile(int flags) {
    // The single clip is written as {item 0, x 10, y 20, flags}; the flags are the only thing the
    // cases below vary.
    AnuFile f;
    // Animation ranges are inclusive pairs of animation-frame indexes, so {0, 0} is one animation
    // showing only animation frame 0.
    f.animations = {{0, 0}};
    // The first value is the frame shown; the reader pads each animation frame to four ints (see
    // RawTablesAsStored).
    f.animationFrames = {{0, 3}};
    f.frames = {{{{0, 10, 20, flags}}}};
    f.images = {{64, 64, {{0, 0, 32, 16}}}, {64, 64, {}}};
    return f;
}

// Keeps the raw tables next to the geometry prepared from them, so a test can check either.
struct Loaded {
    M2DSpriteMotionTables tables;
    M2DSpriteMotionFrames frames;
};

// Writes, reads back and prepares; fails the test when any step refuses.
Loaded roundTrip(const AnuFile& file) {
    Loaded out;
    std::string error;
    // writeAnu returns no bytes when the validator refuses, so an empty vector here means the
    // error string holds the reason.
    const std::vector<std::uint8_t> bytes = writeAnu(file, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    EXPECT_TRUE(M2DSpriteMotionFile::parse(bytes.data(), bytes.size(), out.tables, error))
        << error;
    std::vector<M2DSpriteImageSize> sizes;
    for (const AnuImage& image : file.images) {
        sizes.push_back({image.width, image.height});
    }
    // An empty string means every image the tables use exists and has acceptable sides.
    EXPECT_EQ(M2DSpriteMotionFile::checkImages(out.tables, sizes), "");
    // The image sizes are needed here because texture coordinates are clip pixels divided by the
    // image's width and height.
    M2DSpriteMotionFile::prepare(out.tables, sizes, out.frames);
    return out;
}

// Turns a brace list into a std::vector<float>, so EXPECT_EQ can compare it with the prepared
// vectors.
std::vector<float> pairs(std::initializer_list<float> v) { return v; }

}  // namespace

TEST(AnuFileTest, ImageClipGeometryByFlags) {
    // The clip (0, 0, 32, 16) on a 64 x 64 image gives u from 0 to 32/64 = 0.5, and v from 1 -
    // 16/64 = 0.75 to 1, with v flipped. These are the same for every flag.
    const std::vector<float> texCoords =
        pairs({0, 0.75f, 0, 1, 0.5f, 0.75f, 0.5f, 1, 0.5f, 0.75f, 0, 1});
    struct Case {
        int flags;
        std::vector<float> vertices;
        int texture;
    };
    // Placed at (10, 20), the 32 x 16 clip covers x 10..42 and y 20..36. Flag 2 swaps the x
    // values, flag 4 swaps the y values, and flag 8 selects image 1, so 10 = 8 + 2 does both.
    const Case cases[] = {
        {0, pairs({10, 36, 10, 20, 42, 36, 42, 20, 42, 36, 10, 20}), 0},
        {2, pairs({42, 36, 42, 20, 10, 36, 10, 20, 10, 36, 42, 20}), 0},
        {4, pairs({10, 20, 10, 36, 42, 20, 42, 36, 42, 20, 10, 36}), 0},
        {8, pairs({10, 36, 10, 20, 42, 36, 42, 20, 42, 36, 10, 20}), 1},
        {10, pairs({42, 36, 42, 20, 10, 36, 10, 20, 10, 36, 42, 20}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const Loaded l = roundTrip(oneClipFile(c.flags));
        ASSERT_EQ(l.frames.frameVertices.size(), 1u);
        EXPECT_EQ(l.frames.frameVertices[0], c.vertices);
        EXPECT_EQ(l.frames.frameTexCoords[0], texCoords);
        EXPECT_EQ(l.frames.frameBounds, pairs({10, 20, 42, 36}));
        EXPECT_EQ(l.frames.frameTextureIndex, std::vector<int>{c.texture});
        EXPECT_EQ(l.frames.frameReferenceRect, (std::vector<int>{0, 0, 0, 0}));
    }
}

// Checks that the reader flattens each table into ints exactly as it was stored, with no geometry
// applied.
TEST(AnuFileTest, RawTablesAsStored) {
    AnuFile f = oneClipFile(0);
    f.header = {1, 2, 3, 4, 5, 6, 7};
    f.animations = {{0, 1}, {2, 2}};
    f.animationFrames = {{0, 3, -5, 6}, {1, 0}, {0, 7}};
    f.frames.push_back({{{0, -1, -2, 0}, {0, 5, 5, 1}}});
    f.shapesA = {{{1, 2, 3, 4}, -9}};
    f.lines = {{7, 8, 0xFF0000}};
    f.hitAreas = {{3, 4}};
    const Loaded l = roundTrip(f);
    EXPECT_EQ(l.tables.animationTable, (std::vector<int>{0, 1, 2, 2}));
    // Each animation frame takes four ints: {1, 0} becomes 1, 0, 0, 0 and {0, 7} becomes 0, 7, 0,
    // 0.
    EXPECT_EQ(l.tables.animationFrameTable, (std::vector<int>{0, 3, -5, 6, 1, 0, 0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(l.tables.frameClipTable,
              (std::vector<int>{0, 10, 20, 0, 0, -1, -2, 0, 0, 5, 5, 1}));
    // First value of a frame's first clip and last value of its last clip.
    EXPECT_EQ(l.tables.frameClipRangeTable, (std::vector<int>{0, 3, 4, 11}));
    // Only image 0 has a clip, so image 1's first-clip index, 1, points just past the end of the
    // clip table.
    EXPECT_EQ(l.tables.imageClipTable, (std::vector<int>{0, 0, 32, 16}));
    EXPECT_EQ(l.tables.imageFirstClipTable, (std::vector<int>{0, 1}));
    EXPECT_EQ(l.tables.shapeTableA, (std::vector<int>{1, 2, 3, 4, -9}));
    EXPECT_EQ(l.tables.lineTable, (std::vector<int>{7, 8, 0xFF0000}));
    EXPECT_EQ(l.tables.hitAreaTable, (std::vector<int>{3, 4}));
    // One prepared entry per animation frame, in animation order.
    EXPECT_EQ(l.frames.frameVertices.size(), 3u);
    // The -1 is the x of frame 1's first clip, and the 14 is that clip's y, -2, plus the clip
    // height, 16.
    EXPECT_EQ(l.frames.frameBounds[4 * 1 + 0], -1.0f);  // frame 1 spans both clips
    EXPECT_EQ(l.frames.frameBounds[4 * 1 + 3], 14.0f);
}

// A table entry gives a size (plus a colour for rectangles and lines), and the clip supplies the
// position. So rectangle 0 (5 x 5) at (0, 0) becomes the area {0, 0, 5, 5}.
TEST(AnuFileTest, RectanglesLinesAndHitAreas) {
    AnuFile f = oneClipFile(0);
    f.animations = {{0, 1}};
    // Both animation frames show frame 0, so every per-frame result below appears twice.
    f.animationFrames = {{0, 1}, {0, 1}};
    f.rects = {{5, 5, 0xFF0000}, {8, 8, 0x123456}, {40, 60, kAnuReferenceColour}};
    f.lines = {{100, 110, 0x00FF00}};
    f.hitAreas = {{50, 60}};
    f.frames[0].clips = {
        {0, 10, 20, kAnuImage},  {2, -20, -30, kAnuRect},  {0, 0, 0, kAnuRect},
        {1, 100, 100, kAnuRect}, {0, 2, 3, kAnuLine},      {0, 5, 5, kAnuLine},  // on the edge
        {0, -40, 200, kAnuHitArea}, {0, 0, 0, 6},  // ignored flags
    };
    const Loaded l = roundTrip(f);
    ASSERT_EQ(l.frames.frameRectAreas.size(), 2u);
    // The rectangle in the reference colour becomes the reference rect, repeated once per
    // animation frame, and is not counted among the two areas.
    EXPECT_EQ(l.frames.frameReferenceRect, (std::vector<int>{-20, -30, 40, 60, -20, -30, 40, 60}));
    for (int frame = 0; frame < 2; ++frame) {
        const auto& areas = l.frames.frameRectAreas[std::size_t(frame)];
        ASSERT_EQ(areas.size(), 2u);
        EXPECT_EQ(areas[0]->rect, (platform::Rect{0, 0, 5, 5}));
        // Red, 0xFF0000, is the second entry of the colour list in ColourClasses, so its class is
        // 2.
        EXPECT_EQ(areas[0]->colorClass, 2);
        EXPECT_EQ(areas[1]->colorClass, -1);  // 0x123456 matches no class
        // The line starting inside the red area joins it in the first animation frame only;
        // the one starting on its right-bottom corner joins nothing.
        const std::vector<int> expected =
            frame == 0 ? std::vector<int>{3, 2, 3, 100, 110} : std::vector<int>{};
        EXPECT_EQ(areas[0]->lines, expected);
        EXPECT_TRUE(areas[1]->lines.empty());
        const auto& hits = l.frames.frameHitAreas[std::size_t(frame)];
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]->rect, (platform::Rect{-40, 200, 50, 60}));
        EXPECT_EQ(hits[0]->colorClass, -1);
    }
    // Only image clips widen the bounds.
    EXPECT_EQ(std::vector<float>(l.frames.frameBounds.begin(), l.frames.frameBounds.begin() + 4),
              pairs({10, 20, 42, 36}));
}

// A frame with no rectangle clip still gets one area, with an empty rect and class -1.
TEST(AnuFileTest, FrameWithoutRectanglesGetsOneEmptyArea) {
    AnuFile f = oneClipFile(0);
    f.hitAreas = {{4, 4}};
    f.frames[0].clips.push_back({0, 1, 1, kAnuHitArea});
    const Loaded l = roundTrip(f);
    ASSERT_EQ(l.frames.frameRectAreas[0].size(), 1u);
    EXPECT_EQ(l.frames.frameRectAreas[0][0]->rect, platform::Rect{});
    EXPECT_EQ(l.frames.frameRectAreas[0][0]->colorClass, -1);
    EXPECT_EQ(l.frames.frameHitAreas[0].size(), 1u);
}

TEST(AnuFileTest, ColourClasses) {
    const int colours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xCCCC00, 0xFFFF00, 0xFFFFFF,
                           0x999999, 0x99FFFF, 0x999900, 0xFFFF99, 0xFF9999, 0x9900FF, 0x9999FF};
    for (int i = 0; i < 14; ++i) {
        // The class is the index in this list plus one. The high byte is ignored, so 0x7F-prefixed
        // colours match too.
        EXPECT_EQ(M2DSpriteMotionFile::colorClassifier(colours[i]), i + 1);
        EXPECT_EQ(M2DSpriteMotionFile::colorClassifier(colours[i] | 0x7F000000), i + 1);
    }
    EXPECT_EQ(M2DSpriteMotionFile::colorClassifier(0x123456), -1);
    // Only exact colours match: 0xFE0000 misses red by one and gets no class.
    EXPECT_EQ(M2DSpriteMotionFile::colorClassifier(0xFE0000), -1);
}

// Each case breaks one rule, then checks that validateAnu and writeAnu report the same reason and
// that writeAnu returns no bytes.
TEST(AnuFileTest, ValidatorRefusesWhatTheReaderRefuses) {
    struct Case {
        const char* name;
        void (*breakIt)(AnuFile&);
        const char* reason;
    };
    const Case cases[] = {
        {"ranges not from 0", [](AnuFile& f) { f.animations = {{1, 1}}; f.animationFrames.resize(2); },
         "animation 0 starts at animation frame 1, expected 0"},
        {"gap between ranges",
         [](AnuFile& f) {
             // Three animation frames leave the file long enough, so only the gap from 0 to 2 is
             // wrong.
             f.animationFrames.resize(3);
             f.animations = {{0, 0}, {2, 2}};
         },
         "animation 1 starts at animation frame 2, expected 1"},
        {"overlapping ranges",
         [](AnuFile& f) {
             f.animationFrames.resize(2);
             f.animations = {{0, 1}, {1, 1}};
         },
         "animation 1 starts at animation frame 1, expected 2"},
        {"range past the animation frames", [](AnuFile& f) { f.animations = {{0, 1}}; },
         "animation 0 ends at animation frame 1 of 1"},
        {"no animations", [](AnuFile& f) { f.animations.clear(); }, "no animations"},
        {"animation frame of a missing frame", [](AnuFile& f) { f.animationFrames[0].frame = 1; },
         "animation frame 0 shows frame 1 of 1"},
        {"first clip not an image clip",
         [](AnuFile& f) {
             // The hit-area table has an entry, so only the clip order is wrong, not the index.
             f.hitAreas = {{1, 1}};
             f.frames[0].clips.insert(f.frames[0].clips.begin(), {0, 0, 0, kAnuHitArea});
         },
         "frame 0 does not start with an image clip"},
        {"frame without clips", [](AnuFile& f) { f.frames[0].clips.clear(); },
         "frame 0 has no clips"},
        {"167 image clips",
         [](AnuFile& f) { f.frames[0].clips.assign(167, AnuClip{0, 0, 0, 0}); },
         "frame 0 holds 167 image clips (at most 166)"},
        {"image clip index", [](AnuFile& f) { f.frames[0].clips[0].item = 1; },
         "frame 0 clip 0 uses entry 1 of a table of 1"},
        {"rectangle index",
         [](AnuFile& f) { f.frames[0].clips.push_back({0, 0, 0, kAnuRect}); },
         "frame 0 clip 1 uses entry 0 of a table of 0"},
        {"image beyond the images", [](AnuFile& f) { f.frames[0].clips[0].flags = 16; },
         "frame 0 uses image 2 of 2"},
        {"atlas not power of two", [](AnuFile& f) { f.images[0].width = 48; },
         "image 0 is 48 x 64, not power-of-two sides"},
        {"negative flags", [](AnuFile& f) { f.frames[0].clips[0].flags = -8; },
         "frame 0 clip 0 has flags -8"},
        {"value beyond 16 bits", [](AnuFile& f) { f.frames[0].clips[0].x = 40000; },
         "clip x 40000 does not fit 16 bits"},
    };
    // Each case starts from a fresh valid file, so the failures do not add up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnuFile f = oneClipFile(0);
        c.breakIt(f);
        EXPECT_EQ(validateAnu(f), c.reason);
        std::string error;
        EXPECT_TRUE(writeAnu(f, &error).empty());
        EXPECT_EQ(error, c.reason);
    }
    // 166 image clips are allowed.
    AnuFile f = oneClipFile(0);
    // The limit of 166 is inclusive: 166 clips pass where 167 fail.
    f.frames[0].clips.assign(166, AnuClip{0, 0, 0, 0});
    EXPECT_EQ(validateAnu(f), "");
}

// Every table is filled, so each section of the file can be cut short by some prefix.
TEST(AnuFileTest, ReaderRefusesEveryTruncationAndSurplusIsIgnored) {
    AnuFile f = oneClipFile(0);
    f.lines = {{1, 2, 3}};
    f.rects = {{4, 5, 6}};
    f.hitAreas = {{7, 8}};
    f.shapesA = {{{1, 2, 3, 4}, 5}};
    f.shapesB = f.shapesA;
    std::vector<std::uint8_t> bytes = writeAnu(f);
    ASSERT_FALSE(bytes.empty());
    M2DSpriteMotionTables tables;
    std::string reason;
    // n starts at 0, so the empty input is refused as well.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(M2DSpriteMotionFile::parse(bytes.data(), n, tables, reason)) << n;
        EXPECT_EQ(reason.rfind("file ends inside the ", 0), 0u) << n << ": " << reason;
        // A refused parse leaves the tables empty, even though the same tables object is reused in
        // every iteration.
        EXPECT_TRUE(tables.animationTable.empty());
    }
    // Three bytes past the last section are ignored, and the tables still read in full.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(M2DSpriteMotionFile::parse(bytes.data(), bytes.size(), tables, reason)) << reason;
    EXPECT_EQ(tables.hitAreaTable, (std::vector<int>{7, 8}));
}

TEST(AnuFileTest, ReaderRefusesNegativeAndHugeCounts) {
    std::vector<std::uint8_t> bytes = writeAnu(oneClipFile(0));
    M2DSpriteMotionTables tables;
    std::string reason;
    // Animation count is the byte after the header.
    bytes[7] = 0x80;
    EXPECT_FALSE(M2DSpriteMotionFile::parse(bytes.data(), bytes.size(), tables, reason));
    EXPECT_EQ(reason, "negative count in the animations");
    // 0x7F gives 127 animations, which the short file cannot hold.
    bytes[7] = 0x7F;
    EXPECT_FALSE(M2DSpriteMotionFile::parse(bytes.data(), bytes.size(), tables, reason));
    EXPECT_EQ(reason, "file ends inside the animations");
    // A null buffer is refused even with a nonzero length.
    EXPECT_FALSE(M2DSpriteMotionFile::parse(nullptr, 100, tables, reason));
}
