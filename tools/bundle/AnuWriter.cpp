/*
 * Serializes an AnuFile into a big-endian layout and lets the game's own reader judge the result.
 * serialize writes each table after its count, validateAnu parses those bytes with
 * M2DSpriteMotionFile and checks the image sizes, and writeAnu and writeAnuFile only return or
 * store bytes that passed. Out records the first value that does not fit its field in the shared
 * error string but keeps writing, so a serialize call that hits a bad value still runs to the end
 * and returns its bytes.
 */
#include "AnuWriter.h"

#include "engine2d/M2DSpriteMotionFile.h"
#include "platform/Files.h"

namespace bundle {

namespace {

class Out {
  public:
    // Keeps a reference, so the error string must outlive this writer.
    explicit Out(std::string& error) : m_error(error) {}

    // A value out of range is reported, but its low byte is still written.
    void int8(int v, const char* what) {
        if (v < -128 || v > 127) {
            fail(what, v, "8");
        }
        m_bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void int16(int v, const char* what) {
        if (v < -32768 || v > 32767) {
            fail(what, v, "16");
        }
        // High byte first, as in int32.
        m_bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    // No range check: every 32-bit value fits.
    void int32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
        }
    }
    // A wide count takes 16 bits up to 32767, a narrow one 8 bits up to 127. The mask keeps the
    // written value in range; for example, 200 in a narrow count writes 200 & 0x7F = 72 after the
    // error is recorded.
    void count(std::size_t n, bool wide, const char* what) {
        const std::size_t limit = wide ? 32767 : 127;
        if (n > limit) {
            fail(what, static_cast<long long>(n), wide ? "16" : "8");
        }
        wide ? int16(static_cast<int>(n & 0x7FFF), what) : int8(static_cast<int>(n & 0x7F), what);
    }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

  private:
    void fail(const char* what, long long v, const char* bits) {
        // Only the first failure is kept, so the message names the earliest field that did not
        // fit.
        if (m_error.empty()) {
            m_error = std::string(what) + " " + std::to_string(v) + " does not fit " + bits +
                      " bits";
        }
    }
    std::string& m_error;
    std::vector<std::uint8_t> m_bytes;
};

// Writes the wide count, then each shape's values as 16-bit fields followed by its extra as a
// 32-bit field.
void shapes(Out& out, const std::vector<AnuShape>& table, const char* what) {
    out.count(table.size(), true, what);
    for (const AnuShape& s : table) {
        for (int v : s.values) {
            out.int16(v, what);
        }
        out.int32(static_cast<std::uint32_t>(s.extra));
    }
}

// The bytes as written, whatever the reader's rules; error set when a value does not fit.
std::vector<std::uint8_t> serialize(const AnuFile& f, std::string& error) {
    Out out(error);
    // Header bytes go out unchanged, ahead of the first count.
    for (std::uint8_t b : f.header) {
        out.bytes().push_back(b);
    }
    out.count(f.animations.size(), false, "animation count");
    for (const AnuAnimation& a : f.animations) {
        out.int16(a.first, "animation start");
        out.int16(a.last, "animation end");
    }
    out.count(f.animationFrames.size(), true, "animation frame count");
    for (const AnuAnimationFrame& af : f.animationFrames) {
        out.int16(af.frame, "animation frame's frame");
        out.int8(af.delay, "delay");
        out.int16(af.x, "animation frame x");
        out.int16(af.y, "animation frame y");
    }
    // A zero 16-bit field separates the animation-frame table from the frame table; another
    // follows the frames.
    out.int16(0, "");
    out.count(f.frames.size(), true, "frame count");
    for (const AnuFrame& frame : f.frames) {
        out.count(frame.clips.size(), true, "clip count");
        for (const AnuClip& c : frame.clips) {
            out.int16(c.item, "clip item");
            out.int16(c.x, "clip x");
            out.int16(c.y, "clip y");
            out.int8(c.flags, "clip flags");
        }
    }
    out.int16(0, "");
    out.count(f.images.size(), false, "image count");
    for (const AnuImage& image : f.images) {
        out.count(image.clips.size(), true, "image clip count");
        for (const AnuImageClip& c : image.clips) {
            out.int16(c.x, "image clip x");
            out.int16(c.y, "image clip y");
            out.int16(c.width, "image clip width");
            out.int16(c.height, "image clip height");
        }
    }
    shapes(out, f.shapesA, "first shape table");
    out.count(f.lines.size(), true, "line count");
    for (const AnuLine& l : f.lines) {
        out.int16(l.endX, "line end x");
        out.int16(l.endY, "line end y");
        out.int32(l.colour);
    }
    out.count(f.rects.size(), true, "rectangle count");
    for (const AnuRect& r : f.rects) {
        out.int16(r.width, "rectangle width");
        out.int16(r.height, "rectangle height");
        out.int32(r.colour);
    }
    shapes(out, f.shapesB, "second shape table");
    out.count(f.hitAreas.size(), true, "hit area count");
    for (const AnuHitArea& h : f.hitAreas) {
        out.int16(h.width, "hit area width");
        out.int16(h.height, "hit area height");
    }
    return std::move(out.bytes());
}

}  // namespace

std::string validateAnu(const AnuFile& file) {
    std::string error;
    // Values must fit their fields before the reader is asked; otherwise the bytes would not match
    // the file's contents.
    const std::vector<std::uint8_t> bytes = serialize(file, error);
    if (!error.empty()) {
        return error;
    }
    // The game's reader decides: what it refuses, the validator refuses.
    M2DSpriteMotionTables tables;
    // The reader's own error text is passed back unchanged.
    if (!M2DSpriteMotionFile::parse(bytes.data(), bytes.size(), tables, error)) {
        return error;
    }
    // Sizes go in the file's image order, matching the parsed image tables.
    std::vector<M2DSpriteImageSize> sizes;
    for (const AnuImage& image : file.images) {
        sizes.push_back({image.width, image.height});
    }
    // An empty string means the file passed.
    return M2DSpriteMotionFile::checkImages(tables, sizes);
}

std::vector<std::uint8_t> writeAnu(const AnuFile& file, std::string* error) {
    std::string reason = validateAnu(file);
    if (!reason.empty()) {
        if (error) {
            *error = reason;
        }
        return {};
    }
    // Serializes a second time for output; its error is ignored because validation already showed
    // every value fits.
    return serialize(file, reason);
}

bool writeAnuFile(const AnuFile& file, const std::string& path, std::string* error) {
    const std::vector<std::uint8_t> bytes = writeAnu(file, error);
    // Empty bytes mean validation failed, and writeAnu has already set the error when one was
    // asked for.
    if (bytes.empty()) {
        return false;
    }
    // Written atomically, so a failed write does not leave a half-written file at the path.
    if (!platform::writeFileAtomically(path, bytes.data(), bytes.size())) {
        if (error) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

}  // namespace bundle
