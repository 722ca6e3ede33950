#pragma once
// Records what the 2D layer draws, for layout checks of whole screens: each text line (string,
// rectangle, colour and the brightness of the pixels behind it, read back before the glyphs are
// drawn) and each picture, sprite or filled area (rectangle, the parts it hides, draw order).
// Rectangles are in screen points (the 2D projection's units, the current model-view applied),
// cut to the scissor box while the scissor test is on.
//
// Off unless turned on: the drawing code only tests one flag. Records are kept for the frame
// being drawn; a frame is the application's game frame when an application runs.

#include <array>
#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Geometry.h"

class M2DResourceTexture;

struct M2DDrawRecord {
    enum class Kind { Text, Picture };
    Kind kind = Kind::Picture;
    int order = 0;  // draw order within the frame
    platform::Rect rect;
    // Text only: the string, its colour (alpha included) and the relative luminance of the
    // pixels behind it at 0 %, 10 %, ... 100 % (sorted), read from the frame before drawing.
    std::string text;
    platform::Color color;
    std::array<float, 11> behind{};
    // Picture only: the parts it covers with texels at least half opaque, drawn at alpha >= 0.6
    // (empty when it hides nothing, or the texture's texels are not known).
    std::vector<platform::Rect> opaque;
    // Picture only: drawn over the screen's content on purpose (the menu tab, a badge).
    bool cover = false;
};

class M2DDrawRecorder {
  public:
    static bool on() { return s_on.load(std::memory_order_relaxed); }
    static void setEnabled(bool enabled);
    // Forgets what was recorded.
    static void clear();
    // Records of the frame being drawn (or last drawn), and that frame's number (0 when no
    // application counts frames).
    static std::vector<M2DDrawRecord> records();
    static long frame();

    // Points (x, y pairs) of one axis-aligned textured rectangle in object space and their
    // texture coordinates; `count` points.
    static void recordTexturedRect(const float* xy, const float* uv, int count,
                                   const M2DResourceTexture* texture, float alpha);
    // Triangle lists: each run of 6 points is one rectangle.
    static void recordTexturedTriangles(const float* xy, const float* uv, int count,
                                        const M2DResourceTexture* texture, float alpha);
    static void recordFilledRect(const float* xy, int count, float alpha);
    // A text line whose glyph rectangles are the triangle points xy (object space).
    static void recordText(const std::string& text, const float* xy, int count,
                           platform::Color color);

    // While one lives on the thread, pictures are not recorded (a text's own glyphs).
    class Quiet {
      public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    // While one lives on the thread, pictures hide nothing: a modal popup's backing, drawn
    // over the screen on purpose.
    class Curtain {
      public:
        Curtain();
        ~Curtain();
        Curtain(const Curtain&) = delete;
        Curtain& operator=(const Curtain&) = delete;
    };

    // While one lives on the thread, pictures are covers: pieces that stay over the screen's
    // content (the menu tab, a badge), which no other picture should lie under.
    class Cover {
      public:
        Cover();
        ~Cover();
        Cover(const Cover&) = delete;
        Cover& operator=(const Cover&) = delete;
    };

    // One record a line, tab separated; texts last on their line (tabs and line breaks in them
    // written as spaces); a cover's line ends in the word "cover":
    //   P order x y w h n [x y w h]*n [cover]
    //   T order x y w h r g b a l0 ... l10 text
    static void write(const std::vector<M2DDrawRecord>& records, std::ostream& out);

  private:
    static std::atomic<bool> s_on;
};
