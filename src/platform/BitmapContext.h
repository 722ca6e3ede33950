#pragma once
// The CPU 2D drawing context: a bitmap (not owned) with a graphics-state stack (transform and
// clip), pictures drawn scaled into rectangles, blended source-over, and system-font text. The
// origin is the bitmap's top-left, y downward, one pixel per point.
//
// Contexts are used by one thread at a time (the main thread draws the CPU screens); the stack
// of current contexts belongs to the calling thread.

#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

class SystemFont;

class BitmapContext {
  public:
    explicit BitmapContext(Image* target);

    Image* target() const { return m_target; }
    void saveGState();
    void restoreGState();  // never pops the first state
    void concatCTM(const AffineTransform& t);
    // Intersects the clip with the device box of the transformed rectangle.
    void clipToRect(Rect rect);
    // The picture scaled into rect under the current transform and clip, blended source-over.
    void drawImageInRect(const Image& image, Rect rect, float alpha);
    // The text wrapped at words into rect, each line centred (rect in device pixels; the
    // transform is not applied to text).
    void drawTextInRect(const SystemFont& font, const std::string& text, Rect rect, Color color);

    // The calling thread's current context: push makes a context over the bitmap current, pop
    // drops it; current is null when none was pushed.
    static void push(Image* target);
    static void pop();
    static BitmapContext* current();

  private:
    struct GState {
        AffineTransform ctm;
        Rect clip;  // device pixels
    };
    Image* m_target;
    std::vector<GState> m_states;
};

}  // namespace platform
