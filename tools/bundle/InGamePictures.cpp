#include "InGamePictures.h"

#include <algorithm>
#include <cmath>

#include "Raster.h"
#include "SoundWriter.h"

namespace bundle {

namespace {

const Rgba kPanel{0.11f, 0.13f, 0.18f, 0.92f};
const Rgba kPanelLight{0.2f, 0.23f, 0.3f, 0.95f};
const Rgba kAccent{1.0f, 0.55f, 0.1f, 1};
const Rgba kAccentDark{0.85f, 0.35f, 0.05f, 1};
const Rgba kWhite{1, 1, 1, 1};
const Rgba kGrey{0.62f, 0.66f, 0.72f, 1};

void centredText(Raster& r, float cx, float baseline, const std::string& text, int px, Rgba c) {
    r.text(cx - float(Raster::textWidth(text, px)) / 2, baseline, text, px, c);
}

// A round button inside the engine-start tap area (x 110..370, y 60..260).
platform::Image engineButton() {
    platform::Image img(480, 320);
    Raster r(img);
    r.circle(240, 160, 92, {0, 0, 0, 0.35f});
    r.circle(240, 160, 86, kPanel);
    r.ring(240, 160, 80, 6, kAccent);
    r.circle(240, 160, 70, kAccentDark);
    r.circle(240, 156, 66, kAccent);
    // The power symbol.
    r.ring(240, 150, 24, 6, kWhite);
    r.rect(236, 112, 8, 36, 3, kAccent);
    r.rect(237, 114, 6, 34, 3, kWhite);
    // One picture for every language: the word is the same in each.
    centredText(r, 240, 202, "START", 20, kWhite);
    return img;
}

// A gauge face around the needle's pivot.
void gauge(Raster& r, float cx, float cy, float radius, const std::string& label) {
    r.circle(cx, cy, radius + 3, kGrey);
    r.circle(cx, cy, radius, {0.05f, 0.06f, 0.08f, 1});
    // Ticks over the needle's sweep: -25 to 205 degrees, the needle pointing left at 0.
    for (int i = 0; i <= 10; ++i) {
        const float deg = -25.0f + 23.0f * float(i);
        const float a = float(M_PI) * deg / 180.0f;
        const float dx = -std::cos(a), dy = -std::sin(a);
        const float r0 = radius * (i % 2 == 0 ? 0.72f : 0.8f);
        r.line(cx + dx * r0, cy + dy * r0, cx + dx * radius * 0.92f, cy + dy * radius * 0.92f,
               i % 2 == 0 ? 2.5f : 1.5f, i >= 9 ? kAccent : kWhite);
    }
    centredText(r, cx, cy + radius * 0.55f, label, 10, kGrey);
    r.circle(cx, cy, 4, kAccent);
}

// The dashboard across the bottom of the driver's view.
platform::Image dashboard() {
    platform::Image img(480, 320);
    Raster r(img);
    // The console: a dark band with a raised hood over the gauges.
    r.rectGradient(0, 236, 480, 84, 0, {0.16f, 0.18f, 0.23f, 1}, {0.06f, 0.07f, 0.09f, 1});
    r.rectGradient(140, 214, 200, 106, 30, {0.2f, 0.22f, 0.28f, 1}, {0.08f, 0.09f, 0.12f, 1});
    r.line(0, 236, 140, 236, 2, {0.3f, 0.33f, 0.4f, 1});
    r.line(340, 236, 480, 236, 2, {0.3f, 0.33f, 0.4f, 1});
    // Gauges around the needles' pivots (see the needle pictures).
    // No unit on the speed gauge: the heads-up display shows the chosen one.
    gauge(r, 207, 277, 38, "");
    // Revolutions per minute as a unit both languages read.
    gauge(r, 293, 272, 38, "1/min");
    return img;
}

// A needle pointing left from its pivot at 4/5 (speed) or 3/4 (revs) of its width.
platform::Image needle(int w, float pivotFraction) {
    platform::Image img(w, 8);
    Raster r(img);
    const float px = float(w) * pivotFraction;
    r.triangle(1, 4, px, 1, px, 7, kAccent);
    r.rect(px - 2, 1, float(w) - px + 1, 6, 3, kAccentDark);
    r.circle(px, 4, 3.5f, kWhite);
    return img;
}

platform::Image steeringWheel() {
    platform::Image img(96, 96);
    Raster r(img);
    r.ring(48, 48, 42, 9, {0.08f, 0.08f, 0.1f, 1});
    r.ring(48, 48, 42, 3, {0.25f, 0.27f, 0.32f, 1});
    r.line(10, 52, 86, 52, 9, {0.1f, 0.1f, 0.12f, 1});
    r.line(48, 52, 48, 88, 9, {0.1f, 0.1f, 0.12f, 1});
    r.circle(48, 52, 14, {0.14f, 0.15f, 0.19f, 1});
    r.circle(48, 52, 6, kAccent);
    r.rect(45, 3, 6, 10, 2, kAccent);  // the top mark shows the turn
    return img;
}

// A picture whose texture a capture overwrites: plain floor colour until then.
platform::Image floorPlaceholder(int w, int h) {
    platform::Image img(w, h);
    Raster r(img);
    r.rect(0, 0, float(w), float(h), 0, {0.93f, 0.93f, 0.9f, 1});
    return img;
}

// The small artwork marker: a brush stroke of the paint colours.
platform::Image artworkMarker() {
    platform::Image img(64, 64);
    Raster r(img);
    r.circle(32, 32, 30, kPanel);
    r.ring(32, 32, 30, 3, kWhite);
    r.line(16, 44, 30, 22, 7, {0.863f, 0.141f, 0.122f, 1});
    r.line(28, 46, 44, 20, 7, {0.0f, 0.208f, 0.678f, 1});
    r.line(40, 46, 50, 30, 7, {1.0f, 0.807f, 0.0f, 1});
    return img;
}

// The end screen's board: a frame around the picture (x 34..444, y 57..262), clear inside.
platform::Image board() {
    platform::Image img(480, 320);
    Raster r(img);
    const float x0 = 34, y0 = 57, x1 = 444, y1 = 262;
    const Rgba frame{0.2f, 0.23f, 0.3f, 1};
    r.rect(x0 - 14, y0 - 14, x1 - x0 + 28, 14, 4, frame);
    r.rect(x0 - 14, y1, x1 - x0 + 28, 14, 4, frame);
    r.rect(x0 - 14, y0 - 14, 14, y1 - y0 + 28, 4, frame);
    r.rect(x1, y0 - 14, 14, y1 - y0 + 28, 4, frame);
    r.line(x0 - 2, y0 - 2, x1 + 2, y0 - 2, 3, kAccent);
    r.line(x0 - 2, y1 + 2, x1 + 2, y1 + 2, 3, kAccent);
    r.line(x0 - 2, y0 - 2, x0 - 2, y1 + 2, 3, kAccent);
    r.line(x1 + 2, y0 - 2, x1 + 2, y1 + 2, 3, kAccent);
    return img;
}

// The engine start: a cranking starter, the catch, then a rising idle that settles (2.6 s).
PcmSound engineStart() {
    PcmSound s;
    s.sampleRate = 22050;
    const int n = int(2.6 * s.sampleRate);
    s.samples.resize(std::size_t(n));
    double phase = 0;
    unsigned noise = 12345;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / s.sampleRate;
        double hz, amp;
        if (t < 0.7) {
            hz = 9 + 3 * std::sin(t * 40);  // the starter's slow beats
            amp = 0.35;
        } else if (t < 1.2) {
            hz = 9 + (t - 0.7) * 140;  // the catch
            amp = 0.35 + (t - 0.7) * 0.8;
        } else {
            hz = 79 - 45 * std::min(1.0, (t - 1.2) / 0.8);  // revs settle to idle
            amp = 0.75 - 0.25 * std::min(1.0, (t - 1.2) / 1.0);
        }
        phase += hz / s.sampleRate;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        noise = noise * 1103515245u + 12345u;
        const double hiss = (double((noise >> 16) & 0x7fff) / 16384.0 - 1) * 0.08;
        const double fadeOut = t > 2.4 ? (2.6 - t) / 0.2 : 1;
        const double v = (saw * std::fabs(saw) + hiss) * amp * fadeOut;
        s.samples[std::size_t(i)] = std::int16_t(std::clamp(v, -1.0, 1.0) * 30000);
    }
    return s;
}

}  // namespace

platform::Image dashboardPicture() { return dashboard(); }

bool makeInGameAssets(const std::string&, BundleOutput& out, std::string* error) {
    return out.putPng("Engine_button.png", engineButton(), error) &&
           out.putPng("firstcam_BG.png", dashboard(), error) &&
           out.putPng("firstcam_km_pin.png", needle(50, 0.8f), error) &&
           out.putPng("firstcam_power_01_pin.png", needle(50, 0.75f), error) &&
           out.putPng("firstcam_wheel.png", steeringWheel(), error) &&
           out.putPng("map.png", floorPlaceholder(64, 128), error) &&
           out.putPng("artwork_pic.png", floorPlaceholder(256, 512), error) &&
           out.putPng("artwork_image04.png", artworkMarker(), error) &&
           out.putPng("board2.png", board(), error) &&
           out.put("start_engine.wav", encodeWav(engineStart()), error);
}

}  // namespace bundle
