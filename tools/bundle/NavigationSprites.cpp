/*
 * Draws the navigation puzzle's city dot, sign and effect sprites with a Raster, packs the sign
 * and effect frames into grid sheets with their animation tables, synthesises four short sounds,
 * and hands all of it to BundleOutput. SheetBuilder puts each frame in the next grid cell and
 * records its image clip, an optional hit area, a frame and an animation frame. endAnimation
 * closes a run that began at a remembered frameCount, and finish must come last because it appends
 * the image table. Mix sums enveloped tones into a double buffer, then scales the whole buffer to
 * a chosen peak as it converts it to 16-bit samples.
 */
#include "NavigationSprites.h"

#include <algorithm>
#include <cmath>

#include "Raster.h"
#include "platform/Geometry.h"

namespace bundle {

namespace {

constexpr float kPi = 3.14159265f;
// Shared by the visited dot, the burst's sparks and the hint's outer ring.
const Rgba kRoute{1.0f, 0.35f, 0.13f, 1};  // the route's colour on the screen
const Rgba kInk{0.12f, 0.14f, 0.2f, 1};
const Rgba kWhite{1, 1, 1, 1};

// Sign geometry inside its 40 x 52 frame: the pole's foot (where the dot sits) and the flag.
constexpr int kSignW = 40, kSignH = 52;
// Relative to the cell's top-left: drawSign puts the pole's bottom and its shadow here.
constexpr float kFootX = 14, kFootY = 42;

// (x, y) is the cell's top-left. An open sign gets a pale field with a coloured dot. A visited one
// gets the colour as its field, a border mixed 35% toward ink, and a white tick.
void drawSign(Raster& r, float x, float y, Rgba colour, bool visited) {
    const float px = x + kFootX, top = y + 3;
    // Shadow at the foot, then the pole.
    r.circle(px + 1, y + kFootY + 1, 4, {0, 0, 0, 0.25f});
    r.line(px, top, px, y + kFootY, 2.5f, {0.25f, 0.25f, 0.28f, 1});
    r.circle(px, top, 2.2f, {0.95f, 0.8f, 0.3f, 1});
    // The flag: a pennant with a swallow-tail.
    const float fx = px + 1, fy = top + 2, fw = 18, fh = 15;
    const Rgba border = visited ? mix(colour, kInk, 0.35f) : colour;
    const Rgba field = visited ? colour : Rgba{0.97f, 0.97f, 0.95f, 1};
    r.rect(fx, fy, fw, fh, 2, border);
    r.triangle(fx + fw - 1, fy, fx + fw + 5, fy, fx + fw - 1, fy + fh / 2, border);
    r.triangle(fx + fw - 1, fy + fh, fx + fw + 5, fy + fh, fx + fw - 1, fy + fh / 2, border);
    // Painted over the border rect, inset 2 px on every side, so a 2 px rim remains; the
    // swallow-tail triangles keep the border colour.
    r.rect(fx + 2, fy + 2, fw - 4, fh - 4, 1, field);
    if (visited) {
        // A tick on the coloured field.
        r.line(fx + 5, fy + 7.5f, fx + 8.5f, fy + 11, 2.2f, kWhite);
        r.line(fx + 8.5f, fy + 11, fx + 15, fy + 4, 2.2f, kWhite);
    } else {
        r.circle(fx + fw / 2, fy + fh / 2, 3, colour);
    }
}

// One image of frames in a grid, each frame an image clip (plus a hit area when asked) drawn
// with its top-left at (ox, oy) from the sprite's origin.
struct SheetBuilder {
    SpriteSheet sheet;
    AnuImage image;
    // cols is how many cells fit across: 256 / 40 = 6 for the signs, 256 / 64 = 4 for the effects.
    int cellW, cellH, cols;
    // Index of the next free cell, counted row by row.
    int next = 0;

    SheetBuilder(int side_w, int side_h, int cw, int ch)
        : image{side_w, side_h, {}}, cellW(cw), cellH(ch), cols(side_w / cw) {
        sheet.picture = platform::Image(side_w, side_h);
        sheet.picture.fill(255, 255, 255, 0);
    }
    template <class Draw>
    void frame(int ox, int oy, bool hit, platform::Rect hitRect, int delay, Draw draw) {
        // Frame 7 with 6 columns lands at x = 1 * 40, y = 1 * 52. Rows are not checked against the
        // sheet height, so callers must keep the frames inside it: the 8 signs need 2 rows of 52
        // (104 ≤ 128), and the 14 effects need 4 rows of 64 (256).
        const int x = (next % cols) * cellW, y = (next / cols) * cellH;
        ++next;
        Raster r(sheet.picture);
        draw(r, float(x), float(y));
        image.clips.push_back({x, y, cellW, cellH});
        AnuFrame f;
        // Refers to the clip just pushed, placed at (ox, oy) from the sprite's origin; the hit
        // area below is referenced the same way, by the index of its last entry.
        f.clips.push_back({int(image.clips.size() - 1), ox, oy, kAnuImage});
        if (hit) {
            sheet.animations.hitAreas.push_back({int(hitRect.width), int(hitRect.height)});
            f.clips.push_back({int(sheet.animations.hitAreas.size() - 1), int(hitRect.x),
                               int(hitRect.y), kAnuHitArea});
        }
        sheet.animations.frames.push_back(f);
        sheet.animations.animationFrames.push_back(
            {int(sheet.animations.frames.size() - 1), delay, 0, 0});
    }
    // first is an animationFrames index read from frameCount before the run's frames were added;
    // the run ends at the last one added.
    void endAnimation(int first) {
        sheet.animations.animations.push_back(
            {first, int(sheet.animations.animationFrames.size() - 1)});
    }
    int frameCount() const { return int(sheet.animations.animationFrames.size()); }
    // Appends the one image that holds every clip and moves the sheet out, so this is called once,
    // after the last frame.
    SpriteSheet finish() {
        sheet.animations.images.push_back(image);
        return std::move(sheet);
    }
};

// Sound helpers: decaying tones mixed into a buffer, normalised to a peak.
struct Mix {
    int rate = 22050;
    std::vector<double> buf;
    // Sized in samples: 0.2 s gives 4410.
    explicit Mix(double seconds) : buf(std::size_t(seconds * 22050), 0.0) {}
    void tone(double start, double length, double f0, double f1, double decay, double level,
              int harmonics = 1) {
        const auto first = std::size_t(start * rate);
        const auto count = std::size_t(length * rate);
        double phase = 0;
        // Samples past the buffer's end are dropped, so a tone that runs over the end is cut
        // short.
        for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
            const double t = double(i) / rate;
            const double f = f0 + (f1 - f0) * (t / length);
            // Phase is accumulated rather than taken as f * t, so the linear sweep from f0 to f1
            // has no jumps.
            phase += 2.0 * kPi * f / rate;
            // A 3 ms attack ramp, a 10 ms ramp down to zero at the tone's end, and an exponential
            // fall: with decay 0.05, at t = 0.05 it stands at e^-1 ≈ 0.37.
            const double env = std::min(1.0, t / 0.003) * std::min(1.0, (length - t) / 0.01) *
                               std::exp(-t / decay);
            double v = 0;
            for (int h = 1; h <= harmonics; ++h) {
                // Harmonic h is weighted 1/h², so the second adds a quarter and the third a ninth.
                v += std::sin(phase * h) / (h * h);
            }
            buf[first + i] += v * env * level;
        }
    }
    PcmSound done(double peak) const {
        double top = 0;
        for (double v : buf) {
            top = std::max(top, std::fabs(v));
        }
        PcmSound s;
        s.sampleRate = rate;
        s.samples.resize(buf.size());
        for (std::size_t i = 0; i < buf.size(); ++i) {
            // Scales so the loudest sample reaches peak of full scale; peak 0.6 gives ±19660.
            s.samples[i] = std::int16_t(std::lround(std::clamp(buf[i] * peak / top, -1.0, 1.0) *
                                                    32767.0));
        }
        return s;
    }
};

}  // namespace

// Two 24 x 24 cells stacked, centred at (12, 12) and (12, 36). Each circle covers the ones before
// it, leaving a 2.5 px ink rim on the open dot, and a 2.5 px white rim plus a white centre on the
// visited one.
platform::Image navigationDot() {
    platform::Image image(24, 48);
    image.fill(255, 255, 255, 0);
    Raster r(image);
    // Open: a white disc with a dark rim.
    r.circle(12, 12, 8.5f, kInk);
    r.circle(12, 12, 6, kWhite);
    // Visited: the route's colour with a white rim.
    r.circle(12, 36, 9.5f, kWhite);
    r.circle(12, 36, 7, kRoute);
    r.circle(12, 36, 2.5f, kWhite);
    return image;
}

SpriteSheet navigationSigns() {
    const Rgba colours[4] = {{0.86f, 0.16f, 0.2f, 1},
                             {0.13f, 0.45f, 0.9f, 1},
                             {0.12f, 0.62f, 0.3f, 1},
                             {0.55f, 0.25f, 0.8f, 1}};
    // Four colours with two frames each fill 8 cells: two rows of the 6-column grid.
    SheetBuilder b(256, 128, kSignW, kSignH);
    // The hit area covers the flag, the pole and the dot below it.
    const platform::Rect hit{2, 0, 36, 52};
    for (const Rgba& c : colours) {
        const int first = b.frameCount();
        // One animation per colour, frame 0 open and frame 1 visited, in that order.
        for (bool visited : {false, true}) {
            b.frame(0, 0, true, hit, 1,
                    [&](Raster& r, float x, float y) { drawSign(r, x, y, c, visited); });
        }
        b.endAnimation(first);
    }
    return b.finish();
}

SpriteSheet navigationEffects() {
    // Both effects use offset (-32, -32), so each 64 px cell is centred on the sprite's origin.
    SheetBuilder b(256, 256, 64, 64);
    // 0: a burst ring that grows and fades, with sparks.
    int first = b.frameCount();
    constexpr int kBurst = 8;
    for (int i = 0; i < kBurst; ++i) {
        // t runs 0 to 1 over the 8 frames. The radius grows 8 → 29, alpha falls 1 → 0.15 and the
        // ring thins 4.5 → 2, so the sparks end 31 px out, just inside the 32 px half-cell.
        const float t = float(i) / float(kBurst - 1);
        b.frame(-32, -32, false, {}, 1, [t](Raster& r, float x, float y) {
            const float cx = x + 32, cy = y + 32;
            const float rad = 8 + 21 * t, a = 1.0f - 0.85f * t;
            r.ring(cx, cy, rad, 4.5f - 2.5f * t, {1.0f, 0.78f, 0.2f, a});
            r.ring(cx, cy, rad * 0.6f, 2, {1, 1, 1, a * 0.8f});
            for (int k = 0; k < 8; ++k) {
                // Eight sparks 45° apart, turned by 0.3 rad.
                const float ang = float(k) * kPi / 4 + 0.3f;
                const float d = rad + 2;
                r.circle(cx + d * std::cos(ang), cy + d * std::sin(ang), 2.2f * (1 - t) + 0.6f,
                         {kRoute.r, kRoute.g, kRoute.b, a});
            }
        });
    }
    b.endAnimation(first);
    // 1: the closing hint, a ring pulsing around the first city.
    first = b.frameCount();
    constexpr int kPulse = 6;
    for (int i = 0; i < kPulse; ++i) {
        // A raised cosine: s is 0 at i = 0, 1 at i = 3 and 0.25 at i = 5, so the loop returns to
        // its start without a jump.
        const float s = 0.5f - 0.5f * std::cos(2 * kPi * float(i) / kPulse);
        b.frame(-32, -32, false, {}, 1, [s](Raster& r, float x, float y) {
            const float cx = x + 32, cy = y + 32;
            r.circle(cx, cy, 12 + 6 * s, {1, 1, 1, 0.18f + 0.12f * s});
            r.ring(cx, cy, 13 + 8 * s, 3, {1.0f, 0.9f, 0.25f, 0.95f - 0.4f * s});
            r.ring(cx, cy, 20 + 8 * s, 1.5f, {kRoute.r, kRoute.g, kRoute.b, 0.7f - 0.4f * s});
        });
    }
    b.endAnimation(first);
    return b.finish();
}

// Names are matched exactly. Any other name, "tjm_fail.wav" included, gets the fail sound.
PcmSound navigationSound(const std::string& name) {
    if (name == "tjm_select.wav") {
        // A short bright "pin" with an upward chirp.
        Mix m(0.2);
        m.tone(0.0, 0.18, 1046.5, 1318.5, 0.05, 1.0, 3);
        m.tone(0.0, 0.05, 2400, 2800, 0.01, 0.3);
        return m.done(0.6);
    }
    if (name == "tjm_back.wav") {
        // A soft falling blip.
        Mix m(0.2);
        m.tone(0.0, 0.18, 880, 520, 0.06, 1.0, 2);
        return m.done(0.5);
    }
    if (name == "tjm_pass.wav") {
        // A major arpeggio ending on a held chord.
        Mix m(1.1);
        const double notes[4] = {523.25, 659.25, 783.99, 1046.5};
        for (int i = 0; i < 4; ++i) {
            // Note i starts at 0.1·i s and lasts 1.0 − 0.1·i s, so all four end together at 1.0 s
            // inside the 1.1 s buffer; the top note decays slower, to hold the chord.
            m.tone(0.1 * i, 1.0 - 0.1 * i, notes[i], notes[i], i == 3 ? 0.35 : 0.18, 1.0, 3);
        }
        m.tone(0.3, 0.75, 659.25, 659.25, 0.3, 0.5, 2);
        return m.done(0.7);
    }
    // "tjm_fail.wav": two falling minor notes and a low buzz.
    Mix m(0.9);
    m.tone(0.0, 0.25, 440, 415, 0.15, 1.0, 4);
    m.tone(0.22, 0.6, 349.2, 311.1, 0.25, 1.0, 4);
    m.tone(0.22, 0.6, 110, 98, 0.3, 0.4, 5);
    return m.done(0.6);
}

// The assets path is not used. Writes stop at the first failure: the dot, then each sheet's data
// and picture, then the sounds.
bool makeNavigationSprites(const std::string&, BundleOutput& out, std::string* error) {
    if (!out.putPng("tsp_dot.png", navigationDot(), error)) {
        return false;
    }
    const struct {
        const char* picture;
        const char* data;
        SpriteSheet sheet;
    } sheets[] = {{"sign_icon.png", "tsp_icon.anu", navigationSigns()},
                  {"tsp_effect.png", "tsp_effect.anu", navigationEffects()}};
    for (const auto& s : sheets) {
        std::vector<std::uint8_t> anu = writeAnu(s.sheet.animations, error);
        // An empty result from writeAnu is treated as a failure.
        if (anu.empty() || !out.put(s.data, anu, error) ||
            !out.putPng(s.picture, s.sheet.picture, error)) {
            return false;
        }
    }
    for (const char* name : {"tjm_select.wav", "tjm_back.wav", "tjm_pass.wav", "tjm_fail.wav"}) {
        if (!out.put(name, encodeWav(navigationSound(name)), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace bundle
