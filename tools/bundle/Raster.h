#pragma once
// Small anti-aliased drawing into pictures for the generated artwork: shapes by signed
// distance (one pixel of soft edge), straight-alpha "over" blending, and text through FreeType.

#include <functional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace bundle {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};
Rgba mix(Rgba a, Rgba b, float t);

class Raster {
  public:
    explicit Raster(platform::Image& image) : m_image(image) {}

    // Blends colour c at coverage over pixel (x, y); outside pixels are ignored.
    void blend(int x, int y, Rgba c, float coverage = 1);
    // Fills where the distance function (pixel centre -> signed distance, negative inside) is
    // inside, within the box (x0, y0)-(x1, y1); the paint may vary by position.
    void fill(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& sdf,
              const std::function<Rgba(float, float)>& paint);

    void rect(float x, float y, float w, float h, float radius, Rgba c);
    // Vertical gradient from top to bottom colour.
    void rectGradient(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom);
    void ring(float cx, float cy, float r, float width, Rgba c);
    void circle(float cx, float cy, float r, Rgba c);
    void line(float x0, float y0, float x1, float y1, float width, Rgba c);
    void triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c);
    // Text with its left end at x and its baseline at y; returns the advance. Bold or regular
    // DejaVu Sans.
    int text(float x, float y, const std::string& utf8, int pixels, Rgba c, bool bold = true);
    static int textWidth(const std::string& utf8, int pixels, bool bold = true);

    // While one lives on the thread, it keeps every text drawn into a picture.
    class TextLog {
      public:
        TextLog();
        ~TextLog();
        TextLog(const TextLog&) = delete;
        TextLog& operator=(const TextLog&) = delete;
        std::vector<std::string> texts;

      private:
        TextLog* m_outer;
    };

  private:
    platform::Image& m_image;
};

}  // namespace bundle
