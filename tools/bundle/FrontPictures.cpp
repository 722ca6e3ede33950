/*
 * Paints, in code, each plain front-end picture and returns them as name and image pairs in a
 * fixed order. The helpers blank, backdrop and words build whole images, and carSide draws onto a
 * Raster that it is given. The opaque pictures start from a filled backdrop. The overlays start
 * from transparent texels and draw translucent plates. No state is shared between calls, so
 * frontPictures returns the same list each time.
 */
#include "FrontPictures.h"

#include <algorithm>
#include <cmath>

#include "Raster.h"

namespace bundle {

namespace {

// Translucent dark plate colour used by the pill words and the loading plate; it is also the end
// colour of the brand bar's gradient.
const Rgba kPanel{0.11f, 0.13f, 0.18f, 0.9f};
const Rgba kAccent{1.0f, 0.55f, 0.1f, 1};
const Rgba kAccentDark{0.85f, 0.35f, 0.05f, 1};
const Rgba kWhite{1, 1, 1, 1};

// Channels in 0..1 are scaled to bytes by truncation, so 0.95 becomes 242. The default colour is
// white with zero alpha.
platform::Image blank(int w, int h, Rgba c = {1, 1, 1, 0}) {
    platform::Image im(w, h);
    im.fill(std::uint8_t(c.r * 255), std::uint8_t(c.g * 255), std::uint8_t(c.b * 255),
            std::uint8_t(c.a * 255));
    return im;
}

// Light backdrop with soft paint strokes, as the game paints floors with its tyres.
platform::Image backdrop(int w, int h) {
    platform::Image im = blank(w, h, {0.95f, 0.95f, 0.96f, 1});
    Raster r(im);
    // Opaque tints (paint over the backdrop), so overlapping pieces of a stroke do not show.
    const Rgba base{0.95f, 0.95f, 0.96f, 1};
    // Each stroke colour is the backdrop tinted a quarter or less of the way towards a hue, with
    // alpha 1. Where segments of a stroke overlap, the paint therefore does not build up.
    const Rgba strokes[4] = {
        mix(base, {1, 0.55f, 0.1f, 1}, 0.25f), mix(base, {0.1f, 0.35f, 0.8f, 1}, 0.18f),
        mix(base, {0.9f, 0.15f, 0.15f, 1}, 0.18f), mix(base, {0.35f, 0.7f, 0.2f, 1}, 0.18f)};
    for (int i = 0; i < 4; ++i) {
        // The four strokes sit at 20, 40, 60 and 80 percent of the height; for h = 320 that is y
        // 64, 128, 192 and 256.
        const float y0 = float(h) * (0.2f + 0.2f * float(i));
        for (int k = 0; k < 24; ++k) {
            const float t0 = float(k) / 24, t1 = float(k + 1) / 24;
            // Each stroke is 24 short segments along a sine wave of amplitude 18. Its phase runs
            // 6.3 radians across the width, close to one full wave, and each stroke's phase is
            // shifted by its index.
            r.line(float(w) * t0, y0 + 18 * std::sin(t0 * 6.3f + float(i)), float(w) * t1,
                   y0 + 18 * std::sin(t1 * 6.3f + float(i)), 10, strokes[i]);
        }
    }
    return im;
}

// A word or two, on a dark pill when `pill`.
platform::Image words(const std::string& text, int maxWidth, int pixels, Rgba c,
                      bool pill = false) {
    // The text shrinks one pixel size at a time until it fits maxWidth less both pads, but it
    // never goes below 8. Below that size the picture may come out wider than maxWidth.
    const int pad = pill ? 14 : 4;
    while (pixels > 8 && Raster::textWidth(text, pixels) > maxWidth - 2 * pad) {
        --pixels;
    }
    const int w = Raster::textWidth(text, pixels) + 2 * pad;
    // With a pill, the height is pixels + 18; for 18 px text that gives 36, and the corner radius
    // h / 2 makes the ends fully round.
    const int h = pixels + (pill ? 18 : 10);
    // The transparent texels carry the text's own colour rather than white, as the digit strip
    // below does.
    platform::Image im = blank(w, h, {c.r, c.g, c.b, 0});
    Raster r(im);
    if (pill) {
        r.rect(0, 0, float(w), float(h), float(h) / 2, kPanel);
    }
    // The baseline lies 0.36 × pixels below the middle, which drops the glyphs so that they look
    // vertically centred.
    r.text(float(pad), float(h) / 2 + float(pixels) * 0.36f, text, pixels, c);
    return im;
}

}  // namespace

// A side view of the little sports car, nose to the right, wheels on the line y.
void carSide(Raster& r, float x, float y, float len, Rgba paint) {
    // Model units map to pixels: the car is 4.2 units long, nose tip to tail, so len 210 gives s =
    // 50.
    const float s = len / 4.2f;
    auto P = [&](float z, float h) {
        // P converts model coordinates to pixels. z runs from -2.05 at the tail to 2.15 at the
        // nose, so the car spans x to x + len, and heights go upwards from y.
        return std::pair<float, float>{x + (z + 2.05f) * s, y - h * s};
    };
    auto [ax, ay] = P(-2.05f, 0.5f);
    auto [bx, by] = P(2.15f, 1.0f);
    r.rect(ax, by, bx - ax, ay - by, 0.3f * s, paint);  // lower body
    auto [cx, cy] = P(-1.2f, 1.56f);
    auto [dx, dy] = P(0.9f, 1.0f);
    r.rect(cx, cy, dx - cx - 0.4f * s, dy - cy, 0.25f * s, paint);  // cabin
    r.rect(cx + 0.12f * s, cy + 0.1f * s, dx - cx - 0.7f * s, (dy - cy) * 0.6f, 0.15f * s,
           Rgba{0.12f, 0.16f, 0.22f, 1});                                           // windows
    r.triangle(dx - 0.45f * s, cy, dx - 0.45f * s, dy, dx + 0.25f * s, dy, paint);  // windscreen
    // Each tyre's centre is 0.6 units up and its radius is 0.6 units, so both tyres rest exactly
    // on the line y. The rim and hub are painted over the tyre.
    for (float az : {-1.25f, 1.25f}) {
        auto [wx, wy] = P(az, 0.6f);
        r.circle(wx, wy, 0.6f * s, Rgba{0.08f, 0.08f, 0.09f, 1});
        r.circle(wx, wy, 0.36f * s, Rgba{0.78f, 0.8f, 0.83f, 1});
        r.circle(wx, wy, 0.1f * s, Rgba{0.2f, 0.2f, 0.22f, 1});
    }
    auto [lx, ly] = P(2.05f, 0.72f);
    r.rect(lx - 0.1f * s, ly - 0.06f * s, 0.18f * s, 0.14f * s, 0.05f * s, Rgba{1, 0.97f, 0.8f, 1});
}

std::vector<FrontPicture> frontPictures() {
    std::vector<FrontPicture> out;
    {
        // The splash is the painted backdrop with a dark road band from y 236 down, a faint lane
        // line at 272, the red car and the two-colour title.
        platform::Image splash = backdrop(480, 320);
        Raster r(splash);
        r.rect(0, 236, 480, 84, 0, Rgba{0.2f, 0.22f, 0.27f, 1});
        r.rect(0, 272, 480, 4, 0, Rgba{1, 1, 1, 0.5f});
        // With len 210 the car runs from x 230 to 440, its tyres 30 px in radius and standing on y
        // 262 inside the road band.
        carSide(r, 230, 262, 210, Rgba{0.82f, 0.08f, 0.07f, 1});
        r.rectGradient(24, 26, 190, 56, 14, kAccent, kAccentDark);
        r.text(44, 64, "DRIVE", 30, kWhite);
        r.text(150, 64, "&", 22, kWhite, false);
        r.text(40, 110, "PAINT", 40, Rgba{0.11f, 0.13f, 0.18f, 1});
        out.push_back({"splash.jpg", splash});
    }
    {
        platform::Image loading = blank(200, 40);
        Raster r(loading);
        r.rect(0, 0, 200, 40, 12, kPanel);
        // Three dots at x 80, 100 and 120 on the plate; only the middle one is the accent colour.
        for (int k = 0; k < 3; ++k) {
            r.circle(80 + float(k) * 20, 20, 5, k == 1 ? kAccent : kWhite);
        }
        out.push_back({"loading_splash.png", loading});
    }
    // The loading background reuses the splash's backdrop without the road, the car or the title.
    out.push_back({"QOR_loading_bg.jpg", backdrop(480, 320)});
    out.push_back({"loading.png", words("LOADING", 200, 14, Rgba{0.11f, 0.13f, 0.18f, 1})});
    {
        // Digits 0-9 and "%", each in a 12 x 18 cell.
        platform::Image nos = blank(132, 18, {0.11f, 0.13f, 0.18f, 0});
        Raster r(nos);
        const char* cells = "0123456789%";
        for (int i = 0; i < 11; ++i) {
            const std::string ch(1, cells[i]);
            const int w = Raster::textWidth(ch, 14);
            // Each character is centred in its 12-px cell by half the spare width; the cells are
            // 11 × 12 = 132 px wide in all.
            r.text(float(i * 12) + float(12 - w) / 2, 15, ch, 14, Rgba{0.11f, 0.13f, 0.18f, 1});
        }
        out.push_back({"loading_nos.png", nos});
    }
    {
        // 2 rows x 4 columns: a ring of eight dots, the lit one moving round.
        platform::Image gra = blank(128, 64);
        Raster r(gra);
        for (int f = 0; f < 8; ++f) {
            // Frame f goes in column f % 4 and row f / 4. Its ring of eight dots sits 10 px round
            // the cell's centre, one dot every 45 degrees (0.785398 radians), and only dot f is
            // lit.
            const float cx = float(f % 4) * 32 + 16, cy = float(f / 4) * 32 + 16;
            for (int d = 0; d < 8; ++d) {
                const float a = float(d) * 0.785398f;
                r.circle(cx + 10 * std::cos(a), cy + 10 * std::sin(a), 3,
                         d == f ? kAccent : Rgba{0.6f, 0.63f, 0.7f, 0.8f});
            }
        }
        out.push_back({"loading_gra.png", gra});
    }
    {
        platform::Image bg = blank(64, 320);
        Raster r(bg);
        r.rectGradient(0, 0, 64, 320, 0, Rgba{0.93f, 0.94f, 0.96f, 1}, Rgba{0.8f, 0.82f, 0.86f, 1});
        out.push_back({"background.png", bg});
    }
    {
        // The corner mark's plate, kept small: it sits over content at the bottom right.
        platform::Image bar = blank(72, 20);
        // A temporary Raster is enough here, because it is used for only the one gradient.
        Raster(bar).rectGradient(0, 0, 72, 20, 6, Rgba{0.2f, 0.23f, 0.3f, 0.95f}, kPanel);
        out.push_back({"heading_bar.png", bar});
    }
    {
        // Digit strip of the canvas counters: 1 row x 10 columns, 14 x 20 each, white.
        platform::Image num = blank(140, 20);
        Raster r(num);
        for (int d = 0; d < 10; ++d) {
            const std::string ch(1, char('0' + d));
            const int w = Raster::textWidth(ch, 17);
            // Ten cells of 14 px make the 140-px strip; each digit is centred like the loading
            // digits.
            r.text(float(d * 14) + float(14 - w) / 2, 17, ch, 17, kWhite);
        }
        out.push_back({"tsp_num.png", num});
    }
    // Both languages use the same width limit, so the longer German words may be drawn at a
    // smaller size than the English ones.
    out.push_back({"tap_to_start_en.png", words("TAP TO START", 186, 18, kWhite, true)});
    out.push_back({"tap_to_start_de.png", words("TIPPEN ZUM START", 186, 18, kWhite, true)});
    return out;
}

}  // namespace bundle
