/*
 * Paints the four main-menu backdrops into one 1024 x 1024 atlas, builds the matching animation
 * file, and writes both into the bundle. Each scene function draws on a white 330 x 320 picture
 * through a Raster, layering filled shapes from back to front so later calls cover earlier ones.
 * makeMenuBackdrops runs the painters in a fixed order and copies each result into its atlas cell
 * with an alpha ramp on the left edge. For each picture it records one clip, one frame and one
 * animation, all numbered by the picture's index. makeMenuBackgrounds serialises that animation
 * file and stores it next to the atlas PNG.
 */
#include "MenuBackdrops.h"

#include <algorithm>
#include <cmath>

#include "FrontPictures.h"
#include "Raster.h"

namespace bundle {

namespace {

// Side of the square atlas; the four cells with their 2-pixel gaps reach only x 994 and y 642 of
// it.
constexpr int kSide = 1024;
constexpr float kPi = 3.14159265f;
const Rgba kCarRed{0.82f, 0.1f, 0.1f, 1};
const Rgba kWhite{1, 1, 1, 1};

// A rotated rounded box by signed distance: centre, half sizes, turn (radians), corner radius.
void box(Raster& r, float cx, float cy, float hw, float hh, float turn, float radius, Rgba c) {
    // Rotating the offset by -turn puts the pixel in the box's own axes; with the box shrunk by
    // the corner radius, the rounded-rectangle distance follows, negative inside and zero on the
    // outline.
    const float cs = std::cos(turn), sn = std::sin(turn);
    // The half diagonal bounds the box at any turn, so this square around the centre holds every
    // pixel it can cover, with a 2-pixel margin past the outline.
    const float reach = std::hypot(hw, hh) + 2;
    r.fill(cx - reach, cy - reach, cx + reach, cy + reach,
           [=](float x, float y) {
               const float lx = std::fabs((x - cx) * cs + (y - cy) * sn) - (hw - radius);
               const float ly = std::fabs(-(x - cx) * sn + (y - cy) * cs) - (hh - radius);
               const float ox = std::max(lx, 0.0f), oy = std::max(ly, 0.0f);
               // Outside, ox and oy measure past the straight sides; inside, both are zero and the
               // larger of lx and ly gives the depth: a 20 x 10 half-size box with radius 0 scores
               // -10 at its centre.
               return std::sqrt(ox * ox + oy * oy) + std::min(std::max(lx, ly), 0.0f) - radius;
           },
           [=](float, float) { return c; });
}

// The car seen from above, nose along `turn` (0: to the right), `len` pixels long.
void carTop(Raster& r, float cx, float cy, float len, float turn, Rgba paint) {
    // One car unit is len / 4.4 pixels, so the body, 2.2 units each way from the centre, spans
    // exactly len; at len 92, s is about 20.9 and the body about 37.6 pixels wide.
    const float s = len / 4.4f, cs = std::cos(turn), sn = std::sin(turn);
    // Maps a point in car units (along the nose, across it) to picture pixels by rotating by turn
    // and scaling by s.
    auto at = [&](float along, float side) {
        return std::pair<float, float>{cx + (along * cs - side * sn) * s,
                                       cy + (along * sn + side * cs) * s};
    };
    // Wheels come first so the body covers their inner parts; their outer edges at 0.85 + 0.14
    // units stand 0.09 units past the body's 0.9.
    for (float a : {-1.25f, 1.25f})
        for (float side : {-0.85f, 0.85f}) {
            auto [wx, wy] = at(a, side);
            box(r, wx, wy, 0.32f * s, 0.14f * s, turn, 0.05f * s, Rgba{0.08f, 0.08f, 0.09f, 1});
        }
    box(r, cx, cy, 2.2f * s, 0.9f * s, turn, 0.45f * s, paint);
    // Glass slightly behind the centre, then a roof panel 15% darker than the paint over it.
    auto [gx, gy] = at(-0.1f, 0);
    box(r, gx, gy, 0.8f * s, 0.7f * s, turn, 0.3f * s, Rgba{0.12f, 0.16f, 0.22f, 1});
    auto [hx, hy] = at(-0.25f, 0);
    box(r, hx, hy, 0.5f * s, 0.6f * s, turn, 0.2f * s, mix(paint, {0, 0, 0, 1}, 0.15f));
    for (float side : {-0.6f, 0.6f}) {
        // Headlights at 2.1 units sit just inside the nose at 2.2.
        auto [lx, ly] = at(2.1f, side);
        r.circle(lx, ly, 0.14f * s, Rgba{1, 0.97f, 0.8f, 1});
    }
}

// A traffic cone from above: orange disc, white ring, dark tip.
void coneTop(Raster& r, float x, float y, float size) {
    // The shadow is offset down and right and drawn first, so the cone covers most of it.
    r.circle(x + 1.5f, y + 2.5f, size, Rgba{0, 0, 0, 0.18f});
    r.circle(x, y, size, Rgba{1.0f, 0.45f, 0.05f, 1});
    r.ring(x, y, size * 0.55f, size * 0.2f, kWhite);
    r.circle(x, y, size * 0.22f, Rgba{0.85f, 0.3f, 0.02f, 1});
}

// A curve of points drawn as a thick stroke.
template <class F>
void stroke(Raster& r, int steps, float width, Rgba c, F point) {
    // Samples point at steps + 1 even values of t from 0 to 1 and joins neighbours with straight
    // segments; point must return an (x, y) pair.
    auto [px, py] = point(0.0f);
    for (int i = 1; i <= steps; ++i) {
        auto [x, y] = point(float(i) / float(steps));
        r.line(px, py, x, y, width, c);
        px = x, py = y;
    }
}

void sunsetCoast(Raster& r, float w, float h) {
    r.rectGradient(0, 0, w, h * 0.62f, 0, Rgba{0.99f, 0.55f, 0.33f, 1}, Rgba{1.0f, 0.84f, 0.55f, 1});
    // The sun reaches down to y 194 of 320, past the sea's top near 179, so the sea drawn next
    // hides its lower part; the halo is a translucent disc laid over it.
    r.circle(w * 0.66f, h * 0.5f, 34, Rgba{1.0f, 0.96f, 0.78f, 1});
    r.circle(w * 0.66f, h * 0.5f, 46, Rgba{1.0f, 0.95f, 0.75f, 0.25f});
    r.rectGradient(0, h * 0.56f, w, h * 0.12f, 0, Rgba{0.2f, 0.45f, 0.62f, 1},
                   Rgba{0.13f, 0.32f, 0.5f, 1});
    for (int i = 0; i < 5; ++i)  // glints on the sea
        r.line(w * 0.56f + float(i % 2) * 12, h * (0.58f + 0.02f * float(i)),
               w * 0.76f - float(i) * 6, h * (0.58f + 0.02f * float(i)), 2,
               Rgba{1, 0.9f, 0.7f, 0.7f});
    // A far island on the right, the headland on the left.
    auto hill = [&](float peakX, float spread, float height, float foot, Rgba c) {
        // Fills between a bell curve peaking height pixels above foot at peakX and the foot line:
        // the distance is negative only for pixels lower than the curve and not below foot.
        r.fill(0, foot - height - 2, w, foot + 1,
               [=](float x, float y) {
                   const float d = (x - peakX) / spread;
                   return std::max(foot - height * std::exp(-d * d) - y, y - foot);
               },
               [=](float, float) { return c; });
    };
    // The island is drawn first so the headland stays in front; the road band from 0.68 of the
    // height covers the headland's foot at 0.69.
    hill(250, 50, 22, h * 0.57f, Rgba{0.55f, 0.35f, 0.45f, 1});
    hill(20, 120, 95, h * 0.69f, Rgba{0.3f, 0.22f, 0.3f, 1});
    hill(90, 60, 40, h * 0.69f, Rgba{0.24f, 0.2f, 0.27f, 1});
    r.rectGradient(0, h * 0.68f, w, h * 0.32f, 0, Rgba{0.36f, 0.34f, 0.36f, 1},
                   Rgba{0.2f, 0.2f, 0.23f, 1});
    // Dashes every 64 pixels from x -10, each 38 long, so the first and last are cut by the
    // picture's edges.
    for (int i = 0; i < 6; ++i)
        r.rect(float(i) * 64 - 10, h * 0.84f, 38, 5, 2, Rgba{0.98f, 0.92f, 0.6f, 1});
    for (int i = 0; i < 4; ++i)  // speed lines behind the car
        r.line(10, h * (0.71f + 0.03f * float(i)), 70 + float(i) * 12, h * (0.71f + 0.03f * float(i)),
               2, Rgba{1, 1, 1, 0.45f});
    carSide(r, 78, h * 0.83f, 200, kCarRed);
}

void coneSlalom(Raster& r, float w, float h) {
    r.rectGradient(0, 0, w, h, 0, Rgba{0.55f, 0.56f, 0.58f, 1}, Rgba{0.45f, 0.46f, 0.49f, 1});
    // Grain spots wrap multiples of fixed steps with fmod instead of drawing random numbers.
    for (int i = 0; i < 220; ++i) {  // grain of the asphalt
        const float x = std::fmod(float(i) * 97.3f, w), y = std::fmod(float(i) * 61.7f, h);
        r.circle(x, y, 1.2f, Rgba{0.35f, 0.35f, 0.37f, 0.5f});
    }
    r.rect(w * 0.08f, 0, 6, h, 2, Rgba{1, 1, 1, 0.8f});
    r.rect(w * 0.92f, 0, 6, h, 2, Rgba{1, 1, 1, 0.8f});
    // The weaving line the car took, in tyre paint.
    auto weave = [&](float t) {
        // x swings 62 pixels either side of the centre over one and a half waves while y falls
        // from 1.05h at t 0 to -0.05h at t 1, so the line leaves the picture at top and bottom.
        return std::pair<float, float>{w * 0.5f + 62 * std::sin(t * 3 * kPi), h * (1.05f - 1.1f * t)};
    };
    // Two strokes 18 pixels apart give the pair of tyre tracks.
    stroke(r, 90, 9, Rgba{0.15f, 0.4f, 0.85f, 0.85f}, [&](float t) {
        auto [x, y] = weave(t);
        return std::pair<float, float>{x - 9, y};
    });
    stroke(r, 90, 9, Rgba{0.15f, 0.4f, 0.85f, 0.85f}, [&](float t) {
        auto [x, y] = weave(t);
        return std::pair<float, float>{x + 9, y};
    });
    // sin(3πt) peaks at t 1/6, 1/2 and 5/6, so each cone stands on the centre line where the
    // tracks are 62 pixels off to one side.
    for (float t : {1.0f / 6, 0.5f, 5.0f / 6})  // each cone where the line swings away
        coneTop(r, w * 0.5f, h * (1.05f - 1.1f * t), 11);
    // The car on the line, turned along it.
    const float t = 0.62f;
    // Heading comes from the chord between t ± 0.01; y falls as t grows, so the car points up the
    // picture.
    auto [x0, y0] = weave(t - 0.01f);
    auto [x1, y1] = weave(t + 0.01f);
    carTop(r, (x0 + x1) / 2, (y0 + y1) / 2, 92, std::atan2(y1 - y0, x1 - x0), kCarRed);
}

void paintBalls(Raster& r, float w, float h) {
    r.rectGradient(0, 0, w, h, 0, Rgba{0.97f, 0.97f, 0.98f, 1}, Rgba{0.9f, 0.91f, 0.93f, 1});
    const Rgba colours[5] = {{0.95f, 0.25f, 0.2f, 1}, {0.15f, 0.45f, 0.9f, 1},
                             {0.3f, 0.75f, 0.25f, 1}, {1.0f, 0.75f, 0.1f, 1},
                             {0.6f, 0.3f, 0.8f, 1}};
    // Loops of tyre paint round the burst balls.
    for (int k = 0; k < 3; ++k) {
        // Clusters sit at x 0.3w, 0.65w, 0.3w and y 0.25h, 0.53h, 0.81h.
        const float cx = w * (0.3f + 0.35f * float(k % 2)), cy = h * (0.25f + 0.28f * float(k));
        const Rgba c = mix(colours[k], {1, 1, 1, 1}, 0.25f);
        // 2.2π takes the loop a little past a full turn so its ends overlap; the radius wobbles
        // between 38 and 58 and the height is squashed to 0.8.
        stroke(r, 80, 8, c, [&](float t) {
            const float a = t * 2.2f * kPi;
            const float rad = 48 + 10 * std::sin(a * 2);
            return std::pair<float, float>{cx + rad * std::cos(a), cy + rad * 0.8f * std::sin(a)};
        });
        // Nine blobs about 20 pixels out with radii cycling 5, 7, 9; adding k turns each cluster's
        // pattern differently.
        for (int s = 0; s < 9; ++s) {  // the splash of the burst ball
            const float a = float(s) * 0.7f + float(k);
            r.circle(cx + 20 * std::cos(a), cy + 18 * std::sin(a), 5 + float(s % 3) * 2,
                     mix(colours[k], {1, 1, 1, 1}, 0.1f));
        }
        // The ball goes on last so it covers the middle of its splash.
        r.circle(cx, cy, 16, colours[k]);
    }
    // Whole balls waiting, with a highlight.
    const float balls[4][3] = {{0.78f, 0.12f, 20}, {0.18f, 0.62f, 15}, {0.82f, 0.66f, 24},
                               {0.5f, 0.9f, 13}};
    // Rows are x fraction, y fraction, radius; (i + 3) % 5 picks colours 3, 4, 0 and 1.
    for (int i = 0; i < 4; ++i) {
        const float x = w * balls[i][0], y = h * balls[i][1], rad = balls[i][2];
        r.circle(x + 3, y + 5, rad, Rgba{0, 0, 0, 0.15f});
        r.circle(x, y, rad, colours[(i + 3) % 5]);
        r.circle(x - rad * 0.35f, y - rad * 0.35f, rad * 0.3f, Rgba{1, 1, 1, 0.6f});
    }
    carTop(r, w * 0.55f, h * 0.45f, 88, -0.6f, kCarRed);
}

void nightCity(Raster& r, float w, float h) {
    r.rectGradient(0, 0, w, h * 0.7f, 0, Rgba{0.04f, 0.06f, 0.16f, 1}, Rgba{0.2f, 0.16f, 0.35f, 1});
    // Stars wrap fixed steps into the top 35% of the height; every fifth is larger.
    for (int i = 0; i < 40; ++i)
        r.circle(std::fmod(float(i) * 83.1f, w), std::fmod(float(i) * 37.7f, h * 0.35f),
                 i % 5 == 0 ? 1.4f : 0.8f, Rgba{1, 1, 1, 0.8f});
    r.circle(w * 0.8f, h * 0.14f, 16, Rgba{0.95f, 0.95f, 0.85f, 1});
    // Two rows of towers with lit windows.
    for (int row = 0; row < 2; ++row) {
        // Towers are laid from x -8 until one would start at or past the right edge, so the last
        // may run off the picture; the first back tower is 34 wide and 120 tall, topping out at y
        // 104 over the ground at 224.
        float x = -8;
        int n = 0;
        while (x < w) {
            const float bw = 34 + float((n * 37 + row * 11) % 30);
            const float bh = (row == 0 ? 120 : 80) + float((n * 53 + row * 29) % 70);
            const float top = h * 0.7f - bh;
            // The back row is drawn first with lighter walls and dimmer windows, the front row
            // over it darker with brighter ones.
            const Rgba wall = row == 0 ? Rgba{0.12f, 0.12f, 0.22f, 1} : Rgba{0.07f, 0.07f, 0.13f, 1};
            r.rect(x, top, bw, bh + 2, 1, wall);
            // Window slots on a 10 x 13 pitch; the mod-3 test on their position leaves some dark
            // in an irregular pattern.
            for (float wy = top + 8; wy < h * 0.7f - 10; wy += 13)
                for (float wx = x + 6; wx < x + bw - 8; wx += 10)
                    if ((int(wx * 7 + wy * 3) / 5) % 3 != 0)
                        r.rect(wx, wy, 5, 7, 1, Rgba{1.0f, 0.82f, 0.4f, row == 0 ? 0.55f : 0.9f});
            // Back towers stand 4 pixels apart, front ones 10.
            x += bw + 4 + float(row * 6);
            ++n;
        }
    }
    r.rectGradient(0, h * 0.7f, w, h * 0.3f, 0, Rgba{0.16f, 0.16f, 0.2f, 1},
                   Rgba{0.08f, 0.08f, 0.1f, 1});
    for (int i = 0; i < 6; ++i)
        r.rect(float(i) * 64 - 10, h * 0.9f, 38, 4, 2, Rgba{0.9f, 0.9f, 0.9f, 0.7f});
    // Headlight beam ahead of the car.
    r.triangle(268, h * 0.86f, w + 40, h * 0.8f, w + 40, h * 0.98f, Rgba{1, 0.95f, 0.7f, 0.25f});
    carSide(r, 70, h * 0.9f, 200, kCarRed);
}

}  // namespace

MenuBackdrops makeMenuBackdrops() {
    MenuBackdrops out;
    out.picture = platform::Image(kSide, kSide);
    // Everything outside the four cells stays fully transparent.
    out.picture.fill(255, 255, 255, 0);
    AnuImage image{kSide, kSide, {}};
    using Painter = void (*)(Raster&, float, float);
    // This order fixes each picture's index, clip and animation number.
    const Painter painters[kMenuBackdropCount] = {sunsetCoast, coneSlalom, paintBalls, nightCity};
    const int w = kMenuBackdropWidth, h = kMenuBackdropHeight;
    for (int i = 0; i < kMenuBackdropCount; ++i) {
        // Three cells per row with 2-pixel gaps: pictures 0 to 3 land at (0, 0), (332, 0), (664,
        // 0) and (0, 322).
        const int x0 = (i % 3) * (w + 2), y0 = (i / 3) * (h + 2);
        platform::Image scene(w, h);
        scene.fill(255, 255, 255, 255);
        Raster raster(scene);
        painters[i](raster, float(w), float(h));
        // The left edge fades into the menu's page; the corners are rounded.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t* to = out.picture.at(x0 + x, y0 + y);
                const std::uint8_t* from = scene.at(x, y);
                // Alpha rises with the square of x / 36: column 0 is clear, column 18 gets 64,
                // column 36 on is opaque; colour is copied unchanged.
                const float fade = std::min(1.0f, float(x) / 36.0f);
                for (int c = 0; c < 3; ++c)
                    to[c] = from[c];
                to[3] = std::uint8_t(std::lround(fade * fade * 255.0f));
            }
        }
        // Clip i is the cell; frame i shows clip i alone and animation i holds that one frame.
        image.clips.push_back({x0, y0, w, h});
        AnuFrame frame;
        frame.clips.push_back({i, 0, 0, kAnuImage});
        out.animations.frames.push_back(frame);
        out.animations.animationFrames.push_back({i, 1, 0, 0});
        out.animations.animations.push_back({i, i});
    }
    out.animations.images.push_back(image);
    return out;
}

bool makeMenuBackgrounds(const std::string&, BundleOutput& out, std::string* error) {
    // The assets path is not used; an empty writeAnu result counts as failure, and the chain stops
    // at the first failing step with its message in error.
    const MenuBackdrops backdrops = makeMenuBackdrops();
    const std::vector<std::uint8_t> anu = writeAnu(backdrops.animations, error);
    return !anu.empty() && out.put("mainMenuBg.anu", anu, error) &&
           out.putPng("bgImage.png", backdrops.picture, error);
}

}  // namespace bundle
