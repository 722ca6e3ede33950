/*
 * Reads the binary sprite-animation file into integer tables and turns them into per-frame draw
 * and hit data. parse runs a bounds-checked big-endian Reader through the sections in a fixed
 * order, then checkAnimations and checkFrames test that every cross reference lands inside its
 * table; any failure empties the tables and leaves a one-line reason. checkImages tests the clip
 * images against the texture sizes. prepare then builds, for every animation frame in order, the
 * vertices, texture coordinates, bounds, reference rectangle and area lists. prepare indexes the
 * tables and the image list without checks, so it needs tables that passed parse and images that
 * passed checkImages.
 */
#include "engine2d/M2DSpriteMotionFile.h"

#include <algorithm>

// Resets every table by assigning a default-constructed value.
void M2DSpriteMotionTables::clear() { *this = M2DSpriteMotionTables{}; }

void M2DSpriteMotionFrames::clear() {
    frameVertices.clear();
    frameTexCoords.clear();
    frameBounds.clear();
    frameReferenceRect.clear();
    frameHitAreas.clear();
    frameTextureIndex.clear();
    frameRectAreas.clear();
}

namespace M2DSpriteMotionFile {

namespace {

// Big-endian signed reads that refuse to run past the end.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // m_pos never passes m_size, so m_size - m_pos cannot wrap, and each read fails rather than
    // run past the end.
    bool skip(std::size_t n) {
        if (m_size - m_pos < n) {
            return false;
        }
        m_pos += n;
        return true;
    }
    bool int8(int& out) {
        if (m_size - m_pos < 1) {
            return false;
        }
        // Sign-extended: 0x80 reads as -128.
        out = static_cast<std::int8_t>(m_data[m_pos++]);
        return true;
    }
    bool int16(int& out) {
        if (m_size - m_pos < 2) {
            return false;
        }
        // Bytes 0xFF 0xFE read as -2.
        out = static_cast<std::int16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool int32(int& out) {
        if (m_size - m_pos < 4) {
            return false;
        }
        const std::uint32_t v = (std::uint32_t{m_data[m_pos]} << 24) |
                                (std::uint32_t{m_data[m_pos + 1]} << 16) |
                                (std::uint32_t{m_data[m_pos + 2]} << 8) | m_data[m_pos + 3];
        out = static_cast<std::int32_t>(v);
        m_pos += 4;
        return true;
    }
    // Appends n values read with `read` to the table.
    template <typename Read>
    bool values(std::vector<int>& table, int n, Read read) {
        for (int i = 0; i < n; ++i) {
            int v = 0;
            // Stops at the first short read; values read before it stay in the table.
            if (!(this->*read)(v)) {
                return false;
            }
            table.push_back(v);
        }
        return true;
    }
    std::size_t remaining() const { return m_size - m_pos; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::string truncated(const char* section) {
    return std::string("file ends inside the ") + section;
}

// 8-bit counts reach 127 and 16-bit counts 32767; a count with its sign bit set reads as negative
// and is refused.
bool readCount(Reader& r, bool wide, int& count, const char* section, std::string& reason) {
    const bool ok = wide ? r.int16(count) : r.int8(count);
    if (!ok) {
        reason = truncated(section);
        return false;
    }
    if (count < 0) {
        reason = std::string("negative count in the ") + section;
        return false;
    }
    return true;
}

// A table of `count` entries of int16 fields followed by `wideFields` int32 fields.
bool readEntries(Reader& r, std::vector<int>& table, int count, int shortFields, int wideFields,
                 const char* section, std::string& reason) {
    // Each entry needs at least this many bytes: refuse a count the bytes cannot hold before
    // reserving anything for it.
    const std::size_t entryBytes = std::size_t(shortFields) * 2 + std::size_t(wideFields) * 4;
    // For example, 100 entries of 4 int16 fields need 800 bytes; with fewer remaining the read
    // fails before the reserve.
    if (std::size_t(count) * entryBytes > r.remaining()) {
        reason = truncated(section);
        return false;
    }
    table.reserve(table.size() + std::size_t(count) * (shortFields + wideFields));
    for (int i = 0; i < count; ++i) {
        if (!r.values(table, shortFields, &Reader::int16) ||
            !r.values(table, wideFields, &Reader::int32)) {
            reason = truncated(section);
            return false;
        }
    }
    return true;
}

bool readSections(Reader& r, M2DSpriteMotionTables& t, std::string& reason) {
    // The 7-byte header is skipped unread.
    if (!r.skip(7)) {
        reason = truncated("header");
        return false;
    }
    int count = 0;
    // Animations: an 8-bit count of (first, last) int16 pairs.
    if (!readCount(r, false, count, "animations", reason) ||
        !readEntries(r, t.animationTable, count, 2, 0, "animations", reason)) {
        return false;
    }
    if (!readCount(r, true, count, "animation frames", reason)) {
        return false;
    }
    // Each animation frame takes 7 bytes (int16 frame, int8 delay, int16 x and y), stored as 4
    // ints.
    if (std::size_t(count) * 7 > r.remaining()) {
        reason = truncated("animation frames");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int frame = 0, delay = 0, x = 0, y = 0;
        if (!r.int16(frame) || !r.int8(delay) || !r.int16(x) || !r.int16(y)) {
            reason = truncated("animation frames");
            return false;
        }
        t.animationFrameTable.insert(t.animationFrameTable.end(), {frame, delay, x, y});
    }
    // Two bytes are skipped before the frame count. A failed skip leaves reason empty, hence the
    // fallback.
    if (!r.skip(2) || !readCount(r, true, count, "frames", reason)) {
        if (reason.empty()) {
            reason = truncated("frames");
        }
        return false;
    }
    // Each frame needs at least its 16-bit clip count.
    if (std::size_t(count) * 2 > r.remaining()) {
        reason = truncated("frames");
        return false;
    }
    for (int f = 0; f < count; ++f) {
        int clips = 0;
        if (!readCount(r, true, clips, "frames", reason)) {
            return false;
        }
        // Each clip takes 7 bytes (int16 item, x and y, then int8 flags), stored as 4 ints.
        if (std::size_t(clips) * 7 > r.remaining()) {
            reason = truncated("frames");
            return false;
        }
        const int first = static_cast<int>(t.frameClipTable.size());
        for (int c = 0; c < clips; ++c) {
            int item = 0, x = 0, y = 0, flags = 0;
            if (!r.int16(item) || !r.int16(x) || !r.int16(y) || !r.int8(flags)) {
                reason = truncated("frames");
                return false;
            }
            t.frameClipTable.insert(t.frameClipTable.end(), {item, x, y, flags});
        }
        // The range holds the int positions of the frame's first clip and of its last int: 2 clips
        // from 0 give 0 and 7. A frame with no clips gets an end one below its begin.
        t.frameClipRangeTable.push_back(first);
        t.frameClipRangeTable.push_back(static_cast<int>(t.frameClipTable.size()) - 1);
    }
    int images = 0;
    // An 8-bit count of images, each with a 16-bit count of (x, y, width, height) clips. All clips
    // go into one table, and imageFirstClipTable notes the entry where each image's clips begin.
    if (!r.skip(2) || !readCount(r, false, images, "image clips", reason)) {
        if (reason.empty()) {
            reason = truncated("image clips");
        }
        return false;
    }
    for (int i = 0; i < images; ++i) {
        if (!readCount(r, true, count, "image clips", reason)) {
            return false;
        }
        t.imageFirstClipTable.push_back(static_cast<int>(t.imageClipTable.size() / 4));
        if (!readEntries(r, t.imageClipTable, count, 4, 0, "image clips", reason)) {
            return false;
        }
    }
    struct Section {
        std::vector<int>& table;
        int shortFields;
        int wideFields;
        const char* name;
    };
    // The remaining tables each have a 16-bit count, with entries of 5, 3, 3, 5 and 2 ints.
    // prepare reads lines as end x, end y and colour, rectangles as width, height and colour, and
    // hit areas as width and height. Bytes after the last table are ignored.
    const Section rest[] = {{t.shapeTableA, 4, 1, "first shape table"},
                            {t.lineTable, 2, 1, "lines"},
                            {t.rectTable, 2, 1, "rectangles"},
                            {t.shapeTableB, 4, 1, "second shape table"},
                            {t.hitAreaTable, 2, 0, "hit areas"}};
    for (const Section& s : rest) {
        if (!readCount(r, true, count, s.name, reason) ||
            !readEntries(r, s.table, count, s.shortFields, s.wideFields, s.name, reason)) {
            return false;
        }
    }
    return true;
}

std::string checkAnimations(const M2DSpriteMotionTables& t) {
    const int animations = t.animationCount();
    // A file with no animations is refused.
    if (animations == 0) {
        return "no animations";
    }
    int expected = 0;
    for (int a = 0; a < animations; ++a) {
        const int first = t.animationTable[2 * a];
        const int last = t.animationTable[2 * a + 1];
        // Animations must follow one another from animation frame 0: (0, 3) then (4, 9) passes,
        // while (0, 3) then (5, 9) fails with 4 expected.
        if (first != expected) {
            return "animation " + std::to_string(a) + " starts at animation frame " +
                   std::to_string(first) + ", expected " + std::to_string(expected);
        }
        if (last < first) {
            return "animation " + std::to_string(a) + " ends before it starts";
        }
        if (last >= t.animationFrameCount()) {
            return "animation " + std::to_string(a) + " ends at animation frame " +
                   std::to_string(last) + " of " + std::to_string(t.animationFrameCount());
        }
        expected = last + 1;
    }
    // Every animation frame must show an existing frame, including frames after the last
    // animation's end.
    for (int f = 0; f < t.animationFrameCount(); ++f) {
        const int frame = t.animationFrameTable[4 * f];
        if (frame < 0 || frame >= t.frameCount()) {
            return "animation frame " + std::to_string(f) + " shows frame " +
                   std::to_string(frame) + " of " + std::to_string(t.frameCount());
        }
    }
    return {};
}

std::string checkFrames(const M2DSpriteMotionTables& t) {
    const int imageClips = static_cast<int>(t.imageClipTable.size() / 4);
    const int lines = static_cast<int>(t.lineTable.size() / 3);
    const int rects = static_cast<int>(t.rectTable.size() / 3);
    const int hits = static_cast<int>(t.hitAreaTable.size() / 2);
    // Clip positions step by 4 ints, and p < end, with end the frame's last int, visits each clip
    // once.
    for (int f = 0; f < t.frameCount(); ++f) {
        const std::string where = "frame " + std::to_string(f);
        const int begin = t.frameClipRangeTable[2 * f];
        const int end = t.frameClipRangeTable[2 * f + 1];
        // This is the empty-range form parse writes for a frame with no clips.
        if (end < begin) {
            return where + " has no clips";
        }
        int images = 0;
        for (int p = begin; p < end; p += 4) {
            const int item = t.frameClipTable[p];
            const int flags = t.frameClipTable[p + 3];
            const std::string clip = where + " clip " + std::to_string((p - begin) / 4);
            // Flags are read as signed bytes; negative ones are refused before clipKind sees them.
            if (flags < 0) {
                return clip + " has flags " + std::to_string(flags);
            }
            const ClipKind kind = clipKind(flags);
            // prepare takes the frame's texture index and first bounds from this leading image
            // clip, one per frame.
            if (p == begin && kind != ClipKind::Image) {
                return where + " does not start with an image clip";
            }
            // Marker and ignored clips have no table, so their items stay unchecked (limit -1).
            int limit = -1;
            switch (kind) {
                case ClipKind::Image:
                    ++images;
                    limit = imageClips;
                    break;
                case ClipKind::Line:
                    limit = lines;
                    break;
                case ClipKind::Rect:
                    limit = rects;
                    break;
                case ClipKind::HitArea:
                    limit = hits;
                    break;
                default:
                    break;
            }
            // Image clip items index the single table of all image clips, not only the clips of
            // their own image.
            if (limit >= 0 && (item < 0 || item >= limit)) {
                return clip + " uses entry " + std::to_string(item) + " of a table of " +
                       std::to_string(limit);
            }
        }
        if (images > kMaxImageClipsPerFrame) {
            return where + " holds " + std::to_string(images) + " image clips (at most " +
                   std::to_string(kMaxImageClipsPerFrame) + ")";
        }
    }
    return {};
}

// 64 passes; 96 fails because 96 & 95 is 64; 0 and negative values fail.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

ClipKind clipKind(int flags) {
    // Flags of 0, 2 or 4 modulo 8 make an image clip whose image is flags / 8, where 2 mirrors x
    // and 4 mirrors y. The rest go by flags modulo 16: 18 is image 2 mirrored in x, 21 is a line,
    // and 13 is ignored although 13 % 8 is 5.
    const int m8 = flags % 8;
    if (m8 == 0 || m8 == 2 || m8 == 4) {
        return ClipKind::Image;
    }
    switch (flags % 16) {
        case 1:
        case 3:
            return ClipKind::Marker;
        case 5:
            return ClipKind::Line;
        case 7:
            return ClipKind::Rect;
        case 15:
            return ClipKind::HitArea;
        default:
            return ClipKind::Ignored;
    }
}

bool parse(const std::uint8_t* data, std::size_t size, M2DSpriteMotionTables& tables,
           std::string& reason) {
    // Both outputs are emptied first; a null pointer reads as an empty file and fails at the
    // header.
    tables.clear();
    reason.clear();
    Reader r(data, data ? size : 0);
    if (readSections(r, tables, reason)) {
        // The checks run only after every section was read, animations before frames, and the
        // first problem found becomes the reason.
        reason = checkAnimations(tables);
        if (reason.empty()) {
            reason = checkFrames(tables);
        }
    }
    // A failure always leaves the tables empty, never half filled.
    if (!reason.empty()) {
        tables.clear();
        return false;
    }
    return true;
}

std::string checkImages(const M2DSpriteMotionTables& t,
                        const std::vector<M2DSpriteImageSize>& images) {
    for (int f = 0; f < t.frameCount(); ++f) {
        for (int p = t.frameClipRangeTable[2 * f]; p < t.frameClipRangeTable[2 * f + 1]; p += 4) {
            const int flags = t.frameClipTable[p + 3];
            if (clipKind(flags) != ClipKind::Image) {
                continue;
            }
            // flags / 8 is the image index: flags 16 is image 2, which needs at least three sizes.
            const int image = flags / 8;
            if (image >= static_cast<int>(images.size())) {
                return "frame " + std::to_string(f) + " uses image " + std::to_string(image) +
                       " of " + std::to_string(images.size());
            }
            const M2DSpriteImageSize& s = images[std::size_t(image)];
            // Both sides must be powers of two: 256 x 64 passes and 96 x 64 is refused.
            if (!isPowerOfTwo(s.width) || !isPowerOfTwo(s.height)) {
                return "image " + std::to_string(image) + " is " + std::to_string(s.width) +
                       " x " + std::to_string(s.height) + ", not power-of-two sides";
            }
        }
    }
    return {};
}

int colorClassifier(int colour) {
    static constexpr int kClasses[][2] = {
        {1, 0x000000},  {2, 0xFF0000},  {3, 0x00FF00},  {4, 0x0000FF},  {5, 0xCCCC00},
        {6, 0xFFFF00},  {7, 0xFFFFFF},  {8, 0x999999},  {9, 0x99FFFF},  {10, 0x999900},
        {11, 0xFFFF99}, {12, 0xFF9999}, {13, 0x9900FF}, {14, 0x9999FF}};
    // The top byte is masked off, so 0xFF000000 matches 0x000000 and gives class 1; a colour not
    // in the list gives -1.
    const int rgb = colour & 0xFFFFFF;
    for (const auto& c : kClasses) {
        if (c[1] == rgb) {
            return c[0];
        }
    }
    return -1;
}

void prepare(const M2DSpriteMotionTables& t, const std::vector<M2DSpriteImageSize>& images,
             M2DSpriteMotionFrames& out) {
    out.clear();
    struct Line {
        int colourClass, x1, y1, x2, y2;
    };
    // Output follows animation-frame order, animation after animation, so each entry's position is
    // the absolute index M2DSpriteMotion computes. A frame shown by several animation frames is
    // built again for each of them.
    for (int a = 0; a < t.animationCount(); ++a) {
        const int firstOfAnimation = t.animationTable[2 * a];
        for (int f = firstOfAnimation; f <= t.animationTable[2 * a + 1]; ++f) {
            const int frame = t.animationFrameTable[4 * f];
            std::vector<float> vertices;
            std::vector<float> texCoords;
            std::vector<std::unique_ptr<AreaData>> hitAreas;
            std::vector<std::unique_ptr<AreaData>> rectAreas;
            std::vector<Line> lines;
            float minX = 0, minY = 0, maxX = 0, maxY = 0;
            int reference[4] = {0, 0, 0, 0};
            const int begin = t.frameClipRangeTable[2 * frame];
            const int end = t.frameClipRangeTable[2 * frame + 1];
            for (int p = begin; p < end; p += 4) {
                const int i = t.frameClipTable[p];
                const int x = t.frameClipTable[p + 1];
                const int y = t.frameClipTable[p + 2];
                const int flags = t.frameClipTable[p + 3];
                switch (clipKind(flags)) {
                    case ClipKind::Image: {
                        const int cx = t.imageClipTable[4 * i];
                        const int cy = t.imageClipTable[4 * i + 1];
                        const int w = t.imageClipTable[4 * i + 2];
                        const int h = t.imageClipTable[4 * i + 3];
                        const int image = flags / 8;
                        // The image's own size scales the clip into texture coordinates;
                        // checkImages has already tested the index.
                        const auto W = static_cast<float>(images[std::size_t(image)].width);
                        const auto H = static_cast<float>(images[std::size_t(image)].height);
                        // The first clip, an image clip after checkFrames, gives the frame's
                        // texture and starts the bounds, so the origin is not counted in them.
                        if (p == begin) {
                            out.frameTextureIndex.push_back(image);
                            minX = float(x), maxX = float(x + w);
                            minY = float(y), maxY = float(y + h);
                        }
                        float x0 = float(x), x1 = float(x + w);
                        float y0 = float(y), y1 = float(y + h);
                        // Flags of 2 modulo 8 mirror the clip in x by swapping its corners, and 4
                        // mirrors it in y.
                        if (flags % 8 == 2) {
                            std::swap(x0, x1);
                        } else if (flags % 8 == 4) {
                            std::swap(y0, y1);
                        }
                        // Two triangles, six vertices: (x0, y1), (x0, y0), (x1, y1) and (x1, y0),
                        // (x1, y1), (x0, y0).
                        vertices.insert(vertices.end(), {x0, y1, x0, y0, x1, y1, x1, y0, x1, y1, x0, y0});
                        const float s0 = float(cx) / W, s1 = float(cx + w) / W;
                        // t counts from the bottom row: in a 256-high image, a clip at cy 0 with
                        // height 64 gets t0 1 and t1 0.75.
                        const float t0 = 1.0f - float(cy) / H, t1 = 1.0f - float(cy + h) / H;
                        texCoords.insert(texCoords.end(), {s0, t1, s0, t0, s1, t1, s1, t0, s1, t1, s0, t0});
                        minX = std::min(minX, float(x));
                        maxX = std::max(maxX, float(x + w));
                        minY = std::min(minY, float(y));
                        maxY = std::max(maxY, float(y + h));
                        break;
                    }
                    case ClipKind::Line:
                        // A line starts at the clip position and ends at the point the line table
                        // gives, as stored.
                        lines.push_back({colorClassifier(t.lineTable[3 * i + 2]), x, y,
                                         t.lineTable[3 * i], t.lineTable[3 * i + 1]});
                        break;
                    case ClipKind::Rect: {
                        const int cls = colorClassifier(t.rectTable[3 * i + 2]);
                        const int w = t.rectTable[3 * i];
                        const int h = t.rectTable[3 * i + 1];
                        // A class 1 rectangle becomes the frame's reference rectangle, the last
                        // one winning. Every other rectangle, unknown colours (-1) included,
                        // becomes a rectangle area.
                        if (cls == 1) {
                            reference[0] = x, reference[1] = y, reference[2] = w, reference[3] = h;
                        } else {
                            rectAreas.push_back(std::make_unique<AreaData>(
                                platform::Rect{float(x), float(y), float(w), float(h)}, cls));
                        }
                        break;
                    }
                    case ClipKind::HitArea:
                        // Hit areas take class -1, which M2DSpriteMotion places relative to the
                        // sprite.
                        hitAreas.push_back(std::make_unique<AreaData>(
                            platform::Rect{float(x), float(y), float(t.hitAreaTable[2 * i]),
                                           float(t.hitAreaTable[2 * i + 1])},
                            -1));
                        break;
                    default:
                        break;
                }
            }
            // Each per-frame output gets exactly one entry per animation frame; the texture index
            // gets its entry through the leading image clip.
            out.frameReferenceRect.insert(out.frameReferenceRect.end(), reference, reference + 4);
            out.frameVertices.push_back(std::move(vertices));
            out.frameTexCoords.push_back(std::move(texCoords));
            out.frameHitAreas.push_back(std::move(hitAreas));
            // Bounds are stored as minX, minY, maxX, maxY over the image clips only.
            out.frameBounds.insert(out.frameBounds.end(), {minX, minY, maxX, maxY});
            // A frame without rectangles gets one default area, so the list is never empty.
            if (rectAreas.empty()) {
                rectAreas.push_back(std::make_unique<AreaData>());
            }
            // Lines are attached only on each animation's first animation frame, each to the first
            // rectangle area that holds its start point; a line that no area holds is dropped.
            if (f == firstOfAnimation) {
                for (const Line& line : lines) {
                    const platform::Point start{float(line.x1), float(line.y1)};
                    for (auto& area : rectAreas) {
                        if (area->colorClass != 1 && area->rect.contains(start)) {
                            area->addLine(line.colourClass, line.x1, line.y1, line.x2, line.y2);
                            break;
                        }
                    }
                }
            }
            out.frameRectAreas.push_back(std::move(rectAreas));
        }
    }
}

}  // namespace M2DSpriteMotionFile
