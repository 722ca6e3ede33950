#include "AboutPictures.h"

#include <cmath>

#include "Raster.h"

namespace bundle {

namespace {

const Rgba kInk{0.11f, 0.13f, 0.18f, 1};
const Rgba kAccent{1.0f, 0.55f, 0.1f, 1};
const Rgba kWhite{1, 1, 1, 1};
const Rgba kSky{0.1f, 0.35f, 0.8f, 1};

platform::Image clear(int w, int h) {
    platform::Image im(w, h);
    im.fill(255, 255, 255, 0);
    return im;
}

// A word picture with a coloured mark in front.
platform::Image logo(const std::string& word, int pixels, Rgba mark, Rgba ink) {
    const int w = Raster::textWidth(word, pixels) + pixels + 16;
    const int h = pixels + 16;
    platform::Image im = clear(w, h);
    Raster r(im);
    r.circle(float(h) / 2, float(h) / 2, float(pixels) * 0.45f, mark);
    r.circle(float(h) / 2, float(h) / 2, float(pixels) * 0.2f, kWhite);
    r.text(float(pixels) + 10, float(h) / 2 + float(pixels) * 0.36f, word, pixels, ink);
    return im;
}

}  // namespace

std::vector<FrontPicture> aboutAndOptionPictures() {
    std::vector<FrontPicture> out;
    {
        // The game logo: the name over an orange stripe.
        platform::Image im = clear(260, 60);
        Raster r(im);
        r.rect(0, 44, 260, 8, 4, kAccent);
        r.text(6, 38, "QOR J5", 40, kInk);
        out.push_back({"QOR_logo_B.png", im});
    }
    out.push_back({"trelk_logo.png", logo("TRELK", 36, kAccent, kInk)});
    out.push_back({"mpobix.png", logo("mpobix", 26, kSky, kWhite)});
    {
        // Two frames one above the other: normal, pressed.
        platform::Image im = clear(200, 100);
        Raster r(im);
        r.rectGradient(0, 0, 200, 50, 12, Rgba{0.25f, 0.5f, 0.95f, 1}, kSky);
        r.rectGradient(0, 50, 200, 50, 12, Rgba{0.05f, 0.2f, 0.55f, 1}, Rgba{0.1f, 0.3f, 0.7f, 1});
        out.push_back({"btn.png", im});
    }
    {
        // Marker: an arrow pointing up from the centre to the dial's ring (rotated by the
        // game). 130 square: turned by 45 degrees it still ends inside the screen.
        platform::Image im = clear(130, 130);
        Raster r(im);
        r.line(65, 65, 65, 14, 4, kAccent);
        r.triangle(65, 4, 55, 22, 75, 22, kAccent);
        r.circle(65, 65, 6, kAccent);
        out.push_back({"c01.png", im});
    }
    {
        // Ruler: a half dial with ticks every 15 degrees.
        platform::Image im = clear(160, 160);
        Raster r(im);
        r.ring(80, 80, 70, 3, kInk);
        for (int deg = 0; deg <= 180; deg += 15) {
            const float a = float(deg) * 3.14159265f / 180.0f;
            const float len = deg % 45 == 0 ? 14.0f : 8.0f;
            r.line(80 - 70 * std::cos(a), 80 - 70 * std::sin(a), 80 - (70 - len) * std::cos(a),
                   80 - (70 - len) * std::sin(a), 2, kInk);
        }
        out.push_back({"c02.png", im});
    }
    {
        // Device: a landscape handheld seen from the front (130 square, as the marker).
        platform::Image im = clear(130, 130);
        Raster r(im);
        r.rect(15, 43, 100, 44, 8, kInk);
        r.rect(25, 49, 80, 32, 3, Rgba{0.55f, 0.75f, 0.95f, 1});
        r.circle(110, 65, 3, kWhite);
        out.push_back({"c03.png", im});
    }
    return out;
}

}  // namespace bundle
