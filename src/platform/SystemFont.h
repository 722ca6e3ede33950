#pragma once
// The system font for CPU drawing (the stand-in of the handheld's "Arial"): a TrueType face
// rendered with FreeType into an RGBA bitmap. The face is the bundle's "SystemFont.ttf" when it
// has one, else the DejaVu Sans of the system. Main thread (or any one thread at a time).

#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

class SystemFont {
  public:
    // The face at a pixel size; null (with a console line) when no face can be read. Fonts alive
    // at the same time share their font file's bytes: it is read once for all of them.
    static std::shared_ptr<SystemFont> fontWithNameSize(const std::string& name, float size);
    // Tests: how many times a font file has been read.
    static int fontFileReadsForTesting();
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    float size() const { return m_size; }
    // One line's width and the line height.
    Size sizeWithString(const std::string& text) const;
    float lineHeight() const;
    // The lines of the text wrapped at words to the width (a word longer than the width stands
    // alone on its line); explicit line breaks are kept.
    std::vector<std::string> wrap(const std::string& text, float width) const;
    // Draws the text wrapped into rect, each line centred, clipped to rect and to the bitmap;
    // the rect's origin is in the bitmap's pixels (y down).
    void drawInRect(Image& target, const std::string& text, Rect rect, Color color) const;
    // One line with its top-left at the point.
    void drawAtPoint(Image& target, const std::string& text, Point p, Color color, Rect clip) const;

  private:
    SystemFont() = default;
    struct Face;
    std::unique_ptr<Face> m_face;
    float m_size = 0;
};

}  // namespace platform
