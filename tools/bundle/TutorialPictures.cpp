/*
 * Paints the tutorial atlas with a few drawing helpers and records each painted region as its own
 * animation. makeTutorialAtlas lays the eleven painters from illustrations in rows of four panels,
 * then three medals on the row below, and after each calls add, which appends a clip, a one-clip
 * frame and a one-frame animation, so animation numbers follow painting order.
 * makeTutorialPictures serialises the animations and stores them beside the picture as PNG.
 */
#include "TutorialPictures.h"

#include <cmath>
#include <functional>
#include <vector>

#include "Raster.h"

namespace bundle {

namespace {

constexpr int kSide = 1024;
// Panels sit 4 pixels apart after a 2-pixel margin: columns start at x 2, 226, 450 and 674, so the
// last ends at 894, inside the 1024 side.
constexpr int kPanelW = 220, kPanelH = 120;
// Medal frames: narrow enough that at half size the objective popup's limit texts fit between
// the medals, and at full size the medal fits right of the result page's rows on a 480 screen.
constexpr int kMedalW = 56, kMedalH = 96;
constexpr float kPi = 3.14159265f;

const Rgba kPanel{0.93f, 0.95f, 0.97f, 1};
const Rgba kEdge{0.55f, 0.6f, 0.68f, 1};
const Rgba kAsphalt{0.36f, 0.38f, 0.42f, 1};
const Rgba kOrange{0.96f, 0.48f, 0.1f, 1};
const Rgba kWhite{1, 1, 1, 1};
const Rgba kRed{0.84f, 0.12f, 0.14f, 1};
const Rgba kDark{0.15f, 0.16f, 0.2f, 1};
const Rgba kGreen{0.2f, 0.65f, 0.3f, 1};
const Rgba kMap{0.93f, 0.89f, 0.78f, 1};
const Rgba kRoute{0.16f, 0.36f, 0.78f, 1};

void panel(Raster& r, float x, float y, Rgba ground) {
    // The edge colour first, then the ground inset by 2 on every side, leaves a 2-pixel border.
    r.rect(x, y, kPanelW, kPanelH, 10, kEdge);
    r.rect(x + 2, y + 2, kPanelW - 4, kPanelH - 4, 8, ground);
}

void cone(Raster& r, float cx, float baseY, float s) {
    // Every size scales with s from a base at baseY: the foot is 18 wide and the tip 22 above it,
    // so s 1.2 gives a cone about 26 tall.
    r.rect(cx - 9 * s, baseY - 3 * s, 18 * s, 4 * s, 1, kOrange);
    r.triangle(cx - 6 * s, baseY - 2 * s, cx + 6 * s, baseY - 2 * s, cx, baseY - 22 * s, kOrange);
    r.rect(cx - 4 * s, baseY - 12 * s, 8 * s, 3 * s, 0, kWhite);
}

// A car seen from above, nose towards the angle (radians, 0 = right).
void car(Raster& r, float cx, float cy, float angle, Rgba paint) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Maps body coordinates, u along the nose and v across, through the rotation onto the centre;
    // at angle 0, u is plain x and v plain y.
    auto at = [&](float u, float v, float& x, float& y) {
        x = cx + u * c - v * s;
        y = cy + u * s + v * c;
    };
    auto quad = [&](float u0, float v0, float u1, float v1, Rgba col) {
        float ax, ay, bx, by, qx, qy, dx, dy;
        at(u0, v0, ax, ay), at(u1, v0, bx, by), at(u1, v1, qx, qy), at(u0, v1, dx, dy);
        r.triangle(ax, ay, bx, by, qx, qy, col);
        r.triangle(ax, ay, qx, qy, dx, dy, col);
    };
    // Body 32 by 18, then a dark cabin and a pale band at the front from u 9 to 13.
    quad(-16, -9, 16, 9, paint);
    quad(-6, -7, 5, 7, kDark);
    quad(9, -7, 13, 7, Rgba{0.7f, 0.85f, 0.95f, 1});
}

void arrowHead(Raster& r, float x, float y, float angle, float size, Rgba c) {
    // The two back corners lie 2.5 radians either side of `angle`, behind the tip at (x, y), so
    // the head points along `angle`; at angle 0 they sit about 0.8 * size to the tip's left.
    const float a1 = angle + 2.5f, a2 = angle - 2.5f;
    r.triangle(x, y, x + size * std::cos(a1), y + size * std::sin(a1), x + size * std::cos(a2),
               y + size * std::sin(a2), c);
}

void dashed(Raster& r, const std::function<void(float, float&, float&)>& curve, int pieces,
            float width, Rgba c) {
    // Only even-numbered pieces are drawn, leaving gaps between: with t running 0..1 along the
    // curve, 40 pieces give 20 dashes.
    for (int i = 0; i < pieces; i += 2) {
        float x0, y0, x1, y1;
        curve(float(i) / pieces, x0, y0);
        curve(float(i + 1) / pieces, x1, y1);
        r.line(x0, y0, x1, y1, width, c);
    }
}

void cities(Raster& r, const std::vector<std::pair<float, float>>& at, int first) {
    for (std::size_t i = 0; i < at.size(); ++i) {
        // `first` marks one city in red; -1 marks none.
        r.circle(at[i].first, at[i].second, 6, int(i) == first ? kRed : kDark);
        r.circle(at[i].first, at[i].second, 3, kWhite);
    }
}

void tour(Raster& r, const std::vector<std::pair<float, float>>& at, bool closed, Rgba c) {
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        r.line(at[i].first, at[i].second, at[i + 1].first, at[i + 1].second, 3, c);
    }
    if (closed && at.size() > 2) {
        r.line(at.back().first, at.back().second, at.front().first, at.front().second, 3, c);
    }
}

void pointer(Raster& r, float x, float y) {
    r.triangle(x, y, x, y + 20, x + 13, y + 14, kDark);
    r.triangle(x + 2, y + 4, x + 2, y + 16, x + 10, y + 13, kWhite);
}

void ball(Raster& r, float cx, float cy, float radius, Rgba c) {
    r.circle(cx, cy, radius, c);
    r.circle(cx - radius * 0.35f, cy - radius * 0.35f, radius * 0.3f, mix(c, kWhite, 0.6f));
}

void crossMark(Raster& r, float cx, float cy, float s) {
    r.line(cx - s, cy - s, cx + s, cy + s, 6, kRed);
    r.line(cx - s, cy + s, cx + s, cy - s, 6, kRed);
}

void tick(Raster& r, float cx, float cy, float s) {
    r.line(cx - s, cy, cx - s * 0.3f, cy + s * 0.7f, 6, kGreen);
    r.line(cx - s * 0.3f, cy + s * 0.7f, cx + s, cy - s * 0.8f, 6, kGreen);
}

using Paint = std::function<void(Raster&, float, float)>;

std::vector<Paint> illustrations() {
    // The push order is the animation order.
    std::vector<Paint> list;
    // 0 slalom: a wavy path past three cones.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kAsphalt);
        dashed(r, [&](float t, float& px, float& py) {
            px = x + 20 + 180 * t;
            // The path swings 26 either side of y + 62 with extremes at t 1/6, 1/2 and 5/6, that
            // is x + 50, 110 and 170, right at the three cones, so it weaves past them.
            py = y + 62 + 26 * std::sin(t * 3 * kPi);
        }, 40, 3, kWhite);
        for (int i = 0; i < 3; ++i) {
            cone(r, x + 50 + 60 * i, y + 72, 1.2f);
        }
        car(r, x + 22, y + 62, 0, kRed);
    });
    // 1 donut: laps around one cone.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kAsphalt);
        r.ring(x + 110, y + 60, 40, 3, kWhite);
        arrowHead(r, x + 150, y + 60, kPi / 2, 14, kWhite);
        cone(r, x + 110, y + 72, 1.3f);
        car(r, x + 110, y + 20, kPi, kRed);
        r.text(x + 170, y + 108, "x2", 20, kWhite);
    });
    // 2 hitting: a car knocking a cone over.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kAsphalt);
        car(r, x + 70, y + 60, 0, kRed);
        r.triangle(x + 112, y + 50, x + 112, y + 64, x + 136, y + 57, kOrange);
        r.rect(x + 108, y + 46, 4, 22, 1, kOrange);
        for (int i = 0; i < 5; ++i) {
            // Five strokes fanned 0.45 rad apart from -0.9 to 0.9, each from 12 to 26 away from
            // the point ahead of the fallen cone.
            const float a = -0.9f + 0.45f * i;
            r.line(x + 150 + 12 * std::cos(a), y + 57 + 12 * std::sin(a),
                   x + 150 + 26 * std::cos(a), y + 57 + 26 * std::sin(a), 3, kWhite);
        }
        cone(r, x + 190, y + 80, 1.1f);
    });
    // 3 parking: the bay at the end, the car inside.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kAsphalt);
        r.rect(x + 80, y + 28, 70, 64, 2, kWhite);
        r.rect(x + 84, y + 32, 62, 56, 1, kAsphalt);
        r.text(x + 160, y + 70, "P", 32, kWhite);
        car(r, x + 115, y + 60, 0, kRed);
        cone(r, x + 40, y + 60, 1);
        cone(r, x + 40, y + 96, 1);
    });
    // Positions are relative to a panel's corner; shifted moves them onto the panel at (x, y).
    const std::vector<std::pair<float, float>> towns = {{40, 40}, {110, 28}, {180, 50},
                                                        {160, 96}, {70, 92}};
    auto shifted = [](const std::vector<std::pair<float, float>>& at, float x, float y) {
        std::vector<std::pair<float, float>> out;
        for (auto [a, b] : at) {
            out.push_back({x + a, y + b});
        }
        return out;
    };
    // 4 choosing a city with the pointer.
    list.push_back([=](Raster& r, float x, float y) {
        panel(r, x, y, kMap);
        auto at = shifted(towns, x, y);
        tour(r, {at[0], at[1]}, false, kRoute);
        cities(r, at, 0);
        r.ring(at[2].first, at[2].second, 11, 2, kRoute);
        pointer(r, at[2].first + 2, at[2].second + 2);
    });
    // 5 undo: the last leg taken back.
    list.push_back([=](Raster& r, float x, float y) {
        panel(r, x, y, kMap);
        auto at = shifted(towns, x, y);
        tour(r, {at[0], at[1], at[2]}, false, kRoute);
        dashed(r, [&](float t, float& px, float& py) {
            px = at[2].first + (at[3].first - at[2].first) * t;
            py = at[2].second + (at[3].second - at[2].second) * t;
        }, 8, 3, kRed);
        cities(r, at, 0);
        // A ring partly covered by a map-coloured square, with an arrowhead at the gap, forms an
        // open circular arrow.
        r.ring(x + 40, y + 96, 12, 3, kDark);
        r.rect(x + 26, y + 84, 14, 12, 0, kMap);
        arrowHead(r, x + 30, y + 88, -kPi / 2, 10, kDark);
    });
    // 6 closing the tour at the first city.
    list.push_back([=](Raster& r, float x, float y) {
        panel(r, x, y, kMap);
        auto at = shifted(towns, x, y);
        tour(r, at, true, kRoute);
        cities(r, at, 0);
        r.ring(at[0].first, at[0].second, 11, 2, kRed);
        pointer(r, at[0].first + 2, at[0].second + 2);
    });
    // 7 the shortest tour wins: a crossing tour against a clean one.
    list.push_back([=](Raster& r, float x, float y) {
        panel(r, x, y, kMap);
        // Visiting the corners in this order makes two legs cross; the right square is visited
        // round its edge.
        std::vector<std::pair<float, float>> left = {{20, 30}, {90, 90}, {90, 30}, {20, 90}};
        std::vector<std::pair<float, float>> right = {{130, 30}, {200, 30}, {200, 90}, {130, 90}};
        tour(r, shifted(left, x, y), true, kRoute);
        cities(r, shifted(left, x, y), -1);
        tour(r, shifted(right, x, y), true, kRoute);
        cities(r, shifted(right, x, y), -1);
        crossMark(r, x + 55, y + 60, 10);
        tick(r, x + 165, y + 60, 12);
    });
    // 8 circling a ball with the tyre track.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kPanel);
        ball(r, x + 110, y + 60, 22, Rgba{0.05f, 0.09f, 0.89f, 1});
        dashed(r, [&](float t, float& px, float& py) {
            // The track covers 0.85 of the circle and the car sits at its end, 0.85 * 2π = 1.7π,
            // turned a quarter turn from the radius so it faces along the circle.
            px = x + 110 + 46 * std::cos(t * 2 * kPi * 0.85f);
            py = y + 60 + 46 * std::sin(t * 2 * kPi * 0.85f);
        }, 36, 4, kDark);
        car(r, x + 110 + 46 * std::cos(1.7f * kPi), y + 60 + 46 * std::sin(1.7f * kPi),
            1.7f * kPi + kPi / 2, kRed);
    });
    // 9 driving into a ball is a mistake.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kPanel);
        car(r, x + 80, y + 62, 0, kRed);
        ball(r, x + 122, y + 62, 20, Rgba{0.88f, 0.04f, 0.07f, 1});
        crossMark(r, x + 180, y + 40, 14);
    });
    // 10 scoring: bursts and points.
    list.push_back([](Raster& r, float x, float y) {
        panel(r, x, y, kPanel);
        const Rgba colours[3] = {{0.98f, 0.89f, 0.01f, 1}, {0.4f, 0.83f, 0.36f, 1},
                                 {0.45f, 0.24f, 0, 1}};
        for (int i = 0; i < 3; ++i) {
            const float cx = x + 40 + 55 * i, cy = y + 70;
            for (int k = 0; k < 8; ++k) {
                const float a = k * kPi / 4;
                r.circle(cx + 18 * std::cos(a), cy + 18 * std::sin(a), 5, colours[i]);
            }
            r.circle(cx, cy, 10, colours[i]);
        }
        r.text(x + 132, y + 40, "+150", 24, kDark);
    });
    return list;
}

// A ribbon above a disc in a kMedalW x kMedalH frame. The frame's top is left clear: the
// objective popup draws the medals just under its text line.
void medal(Raster& r, float x, float y, Rgba metal) {
    // With the 56 by 96 frame: cx is x + 28, cy is y + 68 and the radius 27, so the disc spans y +
    // 41 to y + 95 at the frame's bottom, and the ribbon runs from y + 16 down to its tip at y +
    // 40.
    const float cx = x + kMedalW / 2.0f, cy = y + kMedalH - kMedalW / 2.0f;
    const float radius = kMedalW / 2.0f - 1;
    const float top = y + 16, tip = cy - radius - 1;  // the ribbon ends above the disc
    r.triangle(cx - 18, top, cx, top, cx - 4, tip, kRoute);
    r.triangle(cx + 18, top, cx, top, cx + 4, tip, kRed);
    r.circle(cx, cy, radius, mix(metal, kDark, 0.3f));
    r.circle(cx, cy, radius - 4, metal);
    r.circle(cx - 6, cy - 6, radius * 0.3f, mix(metal, kWhite, 0.5f));
}

}  // namespace

TutorialAtlas makeTutorialAtlas() {
    TutorialAtlas out;
    out.picture = platform::Image(kSide, kSide);
    // Transparent, so the space between panels stays clear.
    out.picture.fill(255, 255, 255, 0);
    Raster raster(out.picture);
    AnuImage image{kSide, kSide, {}};
    AnuFile& file = out.animations;
    // Call k adds clip k, frame k showing only clip k, animation-frame k and animation k running
    // from k to k, so all four lists keep the same length.
    auto add = [&](int x, int y, int w, int h) {
        image.clips.push_back({x, y, w, h});
        AnuFrame frame;
        frame.clips.push_back({int(image.clips.size() - 1), 0, 0, kAnuImage});
        file.frames.push_back(frame);
        file.animationFrames.push_back({int(file.frames.size() - 1), 1, 0, 0});
        const int n = int(file.animationFrames.size()) - 1;
        file.animations.push_back({n, n});
    };
    const auto paints = illustrations();
    for (std::size_t i = 0; i < paints.size(); ++i) {
        // Column i % 4 and row i / 4: panel 5 lands at (226, 126).
        const int x = 2 + int(i % 4) * (kPanelW + 4), y = 2 + int(i / 4) * (kPanelH + 4);
        paints[i](raster, float(x), float(y));
        add(x, y, kPanelW, kPanelH);
    }
    const Rgba metals[3] = {{0.95f, 0.77f, 0.2f, 1}, {0.78f, 0.8f, 0.84f, 1},
                            {0.8f, 0.5f, 0.25f, 1}};
    for (int i = 0; i < 3; ++i) {
        // The row under the last panel row: y = 2 + 3 * 124 = 374, with medals at x 2, 62 and 122.
        const int x = 2 + i * (kMedalW + 4), y = 2 + 3 * (kPanelH + 4);
        medal(raster, float(x), float(y), metals[i]);
        add(x, y, kMedalW, kMedalH);
    }
    // push_back copies the image, so it is added only once its clip list is complete.
    file.images.push_back(image);
    return out;
}

bool makeTutorialPictures(const std::string&, BundleOutput& out, std::string* error) {
    const TutorialAtlas atlas = makeTutorialAtlas();
    std::vector<std::uint8_t> anu = writeAnu(atlas.animations, error);
    // An empty result from writeAnu stops here with its error; the picture is written only after
    // the animations are stored.
    return !anu.empty() && out.put("tutorial_ingame.anu", anu, error) &&
           out.putPng("tutorial.png", atlas.picture, error);
}

}  // namespace bundle
