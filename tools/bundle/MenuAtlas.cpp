#include "MenuAtlas.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Raster.h"

namespace bundle {

namespace {

constexpr int kSide = 1024;

// The look: dark slate panels, a warm orange accent, white marks; the menu bar is light, so its
// black item texts read.
const Rgba kPanel{0.11f, 0.13f, 0.18f, 0.9f};
const Rgba kMenuLight{0.95f, 0.96f, 0.97f, 0.95f};
const Rgba kMenuShade{0.84f, 0.86f, 0.9f, 0.95f};
const Rgba kPanelLight{0.2f, 0.23f, 0.3f, 0.92f};
const Rgba kAccent{1.0f, 0.55f, 0.1f, 1};
const Rgba kAccentDark{0.85f, 0.35f, 0.05f, 1};
const Rgba kWhite{1, 1, 1, 1};
const Rgba kGrey{0.62f, 0.66f, 0.72f, 1};
const Rgba kTitleLit{0.62f, 0.24f, 0.02f, 1};
const Rgba kTitleLitDark{0.48f, 0.16f, 0.0f, 1};
const Rgba kRowLight{0.9f, 0.91f, 0.93f, 0.95f};

using Draw = std::function<void(Raster&, float x, float y, float w, float h)>;

struct FrameArt {
    int w, h;
    Draw draw;
    int x = 0;  // where the picture starts, left of the sprite's position when negative
    int y = 0;  // and below it when positive (the hit area moves with the picture)
    // The sprite's width and height when larger than its picture: a clear margin right of and
    // below the picture, kept by a reference rectangle; the hit area takes that size.
    int frameW = 0;
    int frameH = 0;
};

struct AnimationArt {
    std::vector<FrameArt> frames;
    bool hit = false;
    int delay = 1;
};

// A rounded button plate, pressed or lit darker/accented.
Draw plate(bool lit, const Draw& mark = nullptr) {
    return [=](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, std::min(w, h) * 0.25f, lit ? kAccent : kPanelLight,
                       lit ? kAccentDark : kPanel);
        r.rect(x + 1, y + 1, w - 2, 2, 1, Rgba{1, 1, 1, 0.25f});
        if (mark) {
            mark(r, x, y, w, h);
        }
    };
}

Draw label(const std::string& text, int pixels, Rgba c = kWhite) {
    return [=](Raster& r, float x, float y, float w, float h) {
        const int tw = Raster::textWidth(text, pixels);
        r.text(x + (w - float(tw)) / 2, y + h / 2 + float(pixels) * 0.36f, text, pixels, c);
    };
}

// A label at most `width` wide: smaller type for a longer word.
Draw fittedLabel(const std::string& text, int pixels, int width) {
    while (pixels > 10 && Raster::textWidth(text, pixels) > width) {
        --pixels;
    }
    return label(text, pixels);
}

Draw speaker(bool on) {
    return [=](Raster& r, float x, float y, float w, float h) {
        const float cx = x + w * 0.4f, cy = y + h / 2, s = h * 0.22f;
        r.rect(cx - s * 1.6f, cy - s * 0.6f, s, s * 1.2f, 1, kWhite);
        r.triangle(cx - s * 0.7f, cy - s * 0.6f, cx + s * 0.3f, cy - s * 1.4f, cx + s * 0.3f,
                   cy + s * 1.4f, kWhite);
        r.triangle(cx - s * 0.7f, cy - s * 0.6f, cx + s * 0.3f, cy + s * 1.4f, cx - s * 0.7f,
                   cy + s * 0.6f, kWhite);
        if (on) {
            for (int k = 1; k <= 2; ++k) {
                const float rr = s * (0.6f + 0.6f * float(k));
                for (int i = -4; i <= 4; ++i) {
                    const float a0 = float(i) * 0.18f, a1 = float(i + 1) * 0.18f;
                    r.line(cx + s * 0.6f + rr * std::cos(a0), cy + rr * std::sin(a0),
                           cx + s * 0.6f + rr * std::cos(a1), cy + rr * std::sin(a1), 2.5f, kWhite);
                }
            }
        } else {
            const float ox = cx + s * 1.4f;
            r.line(ox - s * 0.7f, cy - s * 0.7f, ox + s * 0.7f, cy + s * 0.7f, 3, kAccent);
            r.line(ox - s * 0.7f, cy + s * 0.7f, ox + s * 0.7f, cy - s * 0.7f, 3, kAccent);
        }
    };
}

Draw placeholder() {
    return [](Raster& r, float x, float y, float w, float h) {
        r.rect(x, y, w, h, 1, Rgba{1, 1, 1, 0.01f});
    };
}

AnimationArt one(int w, int h, Draw d, bool hit = false) {
    return {{{w, h, std::move(d)}}, hit};
}
AnimationArt two(int w, int h, Draw a, Draw b, bool hit = false) {
    return {{{w, h, std::move(a)}, {w, h, std::move(b)}}, hit};
}

std::vector<AnimationArt> art() {
    std::vector<AnimationArt> a(58, one(4, 4, placeholder()));
    // 0 menu-bar background.
    a[0] = one(140, 320, [](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, 10, kMenuLight, kMenuShade);
        r.rect(x + w - 3, y + 8, 2, h - 16, 1, Rgba{1, 0.55f, 0.1f, 0.8f});
    });
    // 1 title background: 0 selected, 1 other; 140 wide, 44 high (the title pitch).
    a[1] = two(
        140, 44,
        [](Raster& r, float x, float y, float w, float h) {
            // Deep enough for the selected title's white text.
            r.rectGradient(x + 2, y + 3, w - 4, h - 6, 8, kTitleLit, kTitleLitDark);
        },
        [](Raster& r, float x, float y, float w, float h) {
            r.rectGradient(x + 2, y + 3, w - 4, h - 6, 8, kMenuLight, kMenuShade);
        });
    // 2 title arrow: 0 normal, 1 selected.
    auto arrow = [](Rgba c) {
        return [=](Raster& r, float x, float y, float w, float h) {
            r.triangle(x + 3, y + 2, x + w - 2, y + h / 2, x + 3, y + h - 2, c);
        };
    };
    a[2] = two(14, 16, arrow(kGrey), arrow(kWhite));
    // 4 stability button: 0 off, 1 on. Its place lies on the speed bar's camera mark and the
    // corner map under the bar: the plate sits below the bar, left of the map.
    a[4] = two(80, 40, plate(false, label("ESP", 16, kGrey)), plate(true, label("ESP", 16)), true);
    for (FrameArt& f : a[4].frames) {
        f.x = -84;
        f.y = 22;
    }
    // 5 brake pedal: 0 released, 1 pressed.
    // `warmth`: how much of the accent the pressed pedal keeps at its foot.
    auto pedal = [](bool pressed, float widthShare, float warmth = 0) {
        return [=](Raster& r, float x, float y, float w, float h) {
            const float inset = pressed ? 4.0f : 0.0f;
            r.rectGradient(x + inset + w * (1 - widthShare) / 2, y + inset,
                           w * widthShare - 2 * inset, h - 2 * inset, 10,
                           pressed ? kAccent : kPanelLight,
                           pressed ? mix(kPanel, kAccent, warmth) : kPanel);
            for (float ly = y + 14 + inset; ly < y + h - 12; ly += 12) {
                r.rect(x + w * 0.25f + inset, ly, w * 0.5f - 2 * inset, 4, 2, Rgba{1, 1, 1, 0.35f});
            }
        };
    };
    a[5] = two(70, 80, pedal(false, 1), pedal(true, 1), true);
    // 6 accelerator: 0 pressed, 1 released. It stands at 314 - its height: the picture ends 16
    // points higher, above the brand badge that the result screens draw at the bottom right.
    a[6] = two(56, 94, pedal(true, 1, 0.25f), pedal(false, 1), true);
    for (FrameArt& f : a[6].frames) {
        f.frameH = 110;
    }
    // 11 sound ON, 20 sound OFF: 0 normal, 1 pressed.
    a[11] = two(120, 70, plate(false, speaker(true)), plate(true, speaker(true)), true);
    a[20] = two(120, 70, plate(false, speaker(false)), plate(true, speaker(false)), true);
    // 12 control modes: 0/1 tilt-only button (1 chosen), 2/3 full-tilt button (3 chosen).
    auto tilt = [](bool full) {
        return [=](Raster& r, float x, float y, float w, float h) {
            const float cx = x + w / 2, cy = y + h / 2;
            r.rect(cx - 18, cy - 10, 36, 20, 4, Rgba{1, 1, 1, 0});
            r.line(cx - 20, cy + 8, cx + 20, cy - 8, 4, kWhite);
            if (full) {
                r.line(cx - 20, cy - 8, cx + 20, cy + 8, 4, kWhite);
            }
        };
    };
    a[12] = {{{90, 60, plate(false, tilt(false))},
              {90, 60, plate(true, tilt(false))},
              {90, 60, plate(false, tilt(true))},
              {90, 60, plate(true, tilt(true))}},
             true};
    // 13 language: 0 English, 1 German.
    a[13] = two(100, 60, plate(false, label("EN", 26)), plate(false, label("DE", 26)), true);
    // 14 paint colours 0-5 and 6 paint off.
    {
        const Rgba colours[6] = {{0, 0.208f, 0.678f, 1},     {0.863f, 0.141f, 0.122f, 1},
                                 {0.533f, 0.49f, 0.459f, 1}, {1, 0.807f, 0, 1},
                                 {0.49f, 0.216f, 0.698f, 1}, {0.337f, 0.552f, 0.29f, 1}};
        AnimationArt paints;
        paints.hit = true;
        for (const Rgba& c : colours) {
            paints.frames.push_back({50, 50, [c](Raster& r, float x, float y, float w, float h) {
                                         r.circle(x + w / 2, y + h / 2, w / 2 - 1, kWhite);
                                         r.circle(x + w / 2, y + h / 2, w / 2 - 5, c);
                                     }});
        }
        paints.frames.push_back({50, 50, [](Raster& r, float x, float y, float w, float h) {
                                     r.circle(x + w / 2, y + h / 2, w / 2 - 1, kPanelLight);
                                     r.line(x + 14, y + 14, x + w - 14, y + h - 14, 4, kWhite);
                                     r.line(x + 14, y + h - 14, x + w - 14, y + 14, 4, kWhite);
                                 }});
        // The buttons stand at x 15 (left) and 485 - width (right): a 20 pt margin right of
        // the picture keeps both 15 pt from their edge of the screen.
        for (FrameArt& f : paints.frames) {
            f.frameW = 70;
        }
        a[14] = paints;
    }
    // 18 corner-map frame.
    a[18] = one(76, 42, [](Raster& r, float x, float y, float w, float h) {
        r.rect(x, y, w, h, 5, kPanel);
        r.rect(x + 3, y + 3, w - 6, h - 6, 3, Rgba{1, 1, 1, 0.02f});
    });
    // 22 the game's logo, as the about page's head shows it large: the name in ink over an
    // orange stripe, on a light plate so that it reads on the dark corner plate too; a light
    // sweeps across it.
    {
        AnimationArt logo;
        logo.delay = 2;
        for (int f = 0; f < 8; ++f) {
            // Small: it also sits over content at the screen's bottom right.
            logo.frames.push_back({60, 16, [f](Raster& r, float x, float y, float w, float h) {
                                       r.rect(x, y, w, h, 4, Rgba{0.98f, 0.98f, 0.99f, 1});
                                       r.rect(x + 4, y + h - 4, w - 8, 2.5f, 1.2f, kAccent);
                                       const float sweep = x - 8 + float(f) * (w + 16) / 7;
                                       r.line(sweep, y + h, sweep + 6, y, 4,
                                              Rgba{1, 0.55f, 0.1f, 0.18f});
                                       const std::string name = "QOR J5";
                                       const int tw = Raster::textWidth(name, 11);
                                       r.text(x + (w - float(tw)) / 2, y + 10.5f, name, 11,
                                              Rgba{0.11f, 0.13f, 0.18f, 1});
                                   }});
        }
        a[22] = logo;
    }
    // 24 effect volume, 25 music volume, 37 sensitivity, 49 calibration icons.
    a[24] = one(40, 40, plate(false, speaker(true)));
    a[25] = one(
        40, 40, plate(false, [](Raster& r, float x, float y, float w, float h) {
            r.circle(x + w * 0.4f, y + h * 0.68f, 5, kWhite);
            r.line(x + w * 0.4f + 4, y + h * 0.68f, x + w * 0.4f + 4, y + h * 0.22f, 2.5f, kWhite);
            r.line(x + w * 0.4f + 4, y + h * 0.22f, x + w * 0.72f, y + h * 0.34f, 2.5f, kWhite);
        }));
    a[37] = one(40, 40, plate(false, tilt(false)));
    a[49] = one(40, 40, plate(false, [](Raster& r, float x, float y, float w, float h) {
                    r.ring(x + w / 2, y + h / 2, 11, 2.5f, kWhite);
                    r.circle(x + w / 2, y + h / 2, 3, kAccent);
                }));
    // 26 separator line.
    a[26] = one(130, 2, [](Raster& r, float x, float y, float w, float) {
        r.rect(x, y, w, 2, 1, Rgba{1, 1, 1, 0.3f});
    });
    // 27 slider background: 0 unused, 1 touched, 2 idle.
    auto track = [](bool touched) {
        return [=](Raster& r, float x, float y, float w, float h) {
            r.rect(x, y + h / 2 - 5, w, 10, 5, touched ? kPanelLight : kPanel);
            if (touched) {
                r.ring(x + w / 2, y + h / 2, h / 2 - 2, 1.5f, Rgba{1, 0.55f, 0.1f, 0.6f});
            }
        };
    };
    a[27] = {{{160, 24, track(false)}, {160, 24, track(true)}, {160, 24, track(false)}}, true};
    // 28 scroll knob.
    a[28] = one(8, 30, [](Raster& r, float x, float y, float w, float h) {
        r.rect(x, y, w, h, 4, kAccent);
    });
    // 29 slider fill, frame i = level i of 10.
    {
        AnimationArt fill;
        for (int i = 0; i <= 10; ++i) {
            fill.frames.push_back(
                {160, 24, [i](Raster& r, float x, float y, float w, float h) {
                     const float fw = std::max(10.0f, w * float(i) / 10);
                     r.rect(x, y + h / 2 - 5, fw, 10, 5, i ? kAccent : Rgba{1, 1, 1, 0.05f});
                     r.circle(x + std::max(fw - 8, 8.0f), y + h / 2, 9, kWhite);
                 }});
        }
        a[29] = fill;
    }
    // 30 menu tab: 0 closed / playing, 1 open / paused.
    auto tab = [](bool open) {
        return [=](Raster& r, float x, float y, float w, float h) {
            r.rect(x, y, w, h, 9, kPanel);
            if (open) {
                r.rect(x + w / 2 - 7, y + 11, 5, 18, 2, kWhite);
                r.rect(x + w / 2 + 2, y + 11, 5, 18, 2, kWhite);
            } else {
                for (int k = 0; k < 3; ++k) {
                    r.rect(x + 7, y + 12 + float(k) * 7, w - 14, 3, 1.5f, kWhite);
                }
            }
        };
    };
    // The picture leaves the page margin (x 35 on) clear; the tap zone stays 40 wide.
    a[30] = two(32, 40, tab(false), tab(true), true);
    for (FrameArt& f : a[30].frames) {
        f.frameW = 40;
    }
    // 31 music-list row: 0 normal, 1 highlighted (dark enough for its white name). The plate
    // keeps 6 points clear above it: the list starts at the screen's top edge.
    auto row = [](Rgba top, Rgba bottom) {
        return [=](Raster& r, float x, float y, float w, float h) {
            r.rectGradient(x + 2, y + 6, w - 4, h - 8, 8, top, bottom);
            r.circle(x + 16, y + 6 + (h - 8) / 2, 5, kWhite);
        };
    };
    a[31] = two(220, 44, row(kPanelLight, kPanel), row(kTitleLit, kTitleLitDark), true);
    // 32 corner-map ring.
    a[32] = one(16, 16, [](Raster& r, float x, float y, float w, float h) {
        r.ring(x + w / 2, y + h / 2, 5.5f, 2.5f, kAccent);
    });
    // 33 out-of-bounds / time-up box.
    // The plate is narrower than its frame (centred on the screen): it stays whole beside the
    // time-up menu, whose bar ends near x 157 (x 160 to 320).
    a[33] = one(300, 80, [](Raster& r, float x, float y, float w, float h) {
        const float pw = 160, px = x + (w - pw) / 2;
        r.rectGradient(px, y + 8, pw, h - 16, 14, kPanelLight, kPanel);
        r.rect(px + 8, y + h - 16, pw - 16, 3, 1.5f, kAccent);
    });
    // 35 artwork preview board (the picture lies at +10, +9, 246 x 123).
    a[35] = one(266, 142, [](Raster& r, float x, float y, float w, float h) {
        r.rect(x, y, w, h, 10, kPanel);
        r.rect(x + 10, y + 9, 246, 123, 2, Rgba{1, 1, 1, 0.08f});
    });
    // 36 gallery delete: 0 normal, 1 pressed.
    auto bin = [](Raster& r, float x, float y, float w, float h) {
        r.rect(x + w * 0.3f, y + h * 0.32f, w * 0.4f, h * 0.46f, 3, kWhite);
        r.rect(x + w * 0.24f, y + h * 0.22f, w * 0.52f, 4, 2, kWhite);
        r.rect(x + w * 0.42f, y + h * 0.16f, w * 0.16f, 4, 2, kWhite);
    };
    a[36] = two(48, 48, plate(false, bin), plate(true, bin), true);
    // 38 speed bar / camera button: 0 mph, 1 km/h. The sprite is 320 wide and its last 27 pt
    // lie off the right edge: the picture ends at the edge, square there.
    auto speedBar = [](const char* unit) {
        return [=](Raster& r, float x, float y, float w, float h) {
            r.rectGradient(x, y, w, h, 10, kPanelLight, kPanel);
            r.rectGradient(x + w - 12, y, 12, h, 0, kPanelLight, kPanel);
            r.text(x + 64, y + h - 9, unit, 13, kGrey);
            r.rect(x + 250, y + 6, 34, h - 12, 4, kAccent);
            r.circle(x + 267, y + h / 2, 5, kWhite);
        };
    };
    a[38] = two(293, 30, speedBar("MPH"), speedBar("KM/H"), true);
    for (FrameArt& f : a[38].frames) {
        f.frameW = 320;
    }
    // 39 banner background, pulsing.
    {
        AnimationArt banner;
        banner.delay = 2;
        for (int f = 0; f < 4; ++f) {
            banner.frames.push_back({300, 60, [f](Raster& r, float x, float y, float w, float h) {
                                         const float glow = 0.15f + 0.1f * float(f % 2);
                                         r.rect(x, y, w, h, 16, Rgba{1, 0.55f, 0.1f, glow});
                                         r.rect(x + 6, y + 6, w - 12, h - 12, 12, kPanel);
                                     }});
        }
        a[39] = banner;
    }
    // 40 colour-mode score box. The box stands at x 11 and its score is centred 123 points
    // right of that: the picture starts right of the menu tab and is centred on the score.
    a[40] = one(200, 32, [](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, 10, kPanelLight, kPanel);
    });
    a[40].frames[0].x = 23;
    // 41 lock.
    a[41] = one(30, 36, [](Raster& r, float x, float y, float w, float h) {
        r.ring(x + w / 2, y + 12, 8, 3.5f, kGrey);
        r.rect(x + 2, y + 14, w - 4, h - 15, 4, kWhite);
        r.circle(x + w / 2, y + 25, 3, kPanel);
    });
    // 42 result/record rows: cone record, survival record, result, penalty, record.
    {
        AnimationArt rows;
        // A light part under the black rank, score and label texts, a dark part under the
        // white times and values (points from the row's left end per frame). The record rows
        // start right of the bar at x 213 and the colour result's at x 200: both end on screen.
        const Rgba tints[5] = {kPanelLight, kPanelLight, kPanel, Rgba{0.45f, 0.12f, 0.1f, 0.9f},
                               kPanelLight};
        // The penalty row reaches down under the cone result's three red penalty lines.
        const int widths[5] = {260, 260, 276, 276, 260};
        // The records page's rows (0, 1, 4) are 32 high: its fifth row, at 4.5 row heights
        // below the first, then ends above the brand badge at the bottom right.
        const int heights[5] = {32, 32, 34, 142, 32};
        const float light[5] = {46, 148, 154, 154, 260};
        for (int i = 0; i < 5; ++i) {
            const Rgba t = tints[i];
            const float l = light[i];
            rows.frames.push_back(
                {widths[i], heights[i], [t, l](Raster& r, float x, float y, float w, float h) {
                     const float row = std::min(h, 34.0f);
                     r.rectGradient(x, y + 2, w, row - 4, 8, t, kPanel);
                     r.rect(x, y + 2, std::min(l, w), row - 4, 8, kRowLight);
                     if (h > row) {
                         r.rect(x, y + row, w, h - row - 2, 8, kRowLight);
                     }
                 }});
        }
        a[42] = rows;
    }
    // 45 navigation undo.
    a[45] = one(48, 48,
                plate(false,
                      [](Raster& r, float x, float y, float w, float h) {
                          r.ring(x + w / 2, y + h / 2 + 2, 11, 3, kWhite);
                          r.rect(x + w / 2 - 2, y + h / 2 - 10, 16, 14, 0, kPanelLight);
                          r.triangle(x + 12, y + 12, x + 24, y + 6, x + 24, y + 20, kWhite);
                      }),
                true);
    // 46 navigation meter, 47 survival counter box, 48 navigation clock plate.
    // The meter's plate reaches 60 points left of it, under the level number written there.
    a[46] = one(150, 26, [](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, 8, kPanelLight, kPanel);
        r.rect(x + 52, y + 4, 2, h - 8, 1, Rgba{1, 1, 1, 0.25f});
    });
    a[46].frames[0].x = -60;
    a[47] = one(100, 30, [](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, 10, kPanelLight, kPanel);
    });
    // 48 navigation clock plate: the clock's white digits read on the light maps too.
    a[48] = one(90, 26, [](Raster& r, float x, float y, float w, float h) {
        r.rectGradient(x, y, w, h, 8, kPanelLight, kPanel);
    });
    // 50 calibration button: 0 normal, 1 pressed in English, 2 and 3 the same in German. Its
    // place lies under the gauge drawn centred right of it: the plate sits below the gauge.
    a[50] = {{}, true};
    for (const char* word : kCalibrationButtonWords) {
        const Draw text = fittedLabel(word, 18, 100 - 16);
        a[50].frames.push_back({100, 44, plate(false, text)});
        a[50].frames.push_back({100, 44, plate(true, text)});
    }
    for (FrameArt& f : a[50].frames) {
        f.x = 32;
        f.y = 110;
    }
    // 51-53 cone-kind thumbnails (frame 1 shown): slalom, donut, hitting. Small enough that the
    // result page's three thumbnail lines and its total row stay above the brand bar.
    auto cone = [](int kind, bool lit) {
        return [=](Raster& r, float x, float y, float w, float h) {
            const float cx = x + w / 2, s = w / 40.0f;
            r.circle(cx, y + h / 2, w / 2 - 1, lit ? kPanelLight : kPanel);
            r.triangle(cx, y + 8 * s, cx - 9 * s, y + h - 9 * s, cx + 9 * s, y + h - 9 * s,
                       kAccent);
            r.rect(cx - 6 * s, y + h * 0.55f, 12 * s, 3 * s, 1, kWhite);
            if (kind == 1) {
                r.ring(cx, y + h / 2, w / 2 - 4 * s, 2 * s, kWhite);
            } else if (kind == 2) {
                r.line(x + 6 * s, y + 6 * s, x + 14 * s, y + 14 * s, 3 * s, kWhite);
            } else {
                r.line(x + 6 * s, y + h - 8 * s, x + 12 * s, y + 8 * s, 2 * s, kWhite);
            }
        };
    };
    for (int k = 0; k < 3; ++k) {
        a[std::size_t(51 + k)] = two(26, 26, cone(k, false), cone(k, true));
    }
    // 55 leaderboard rows: 0 friend (tall), 1 global. Light, so the black or dark blue rank and
    // name read; a dark well behind the time (global: x 46-136; friend: the lower band under the
    // time and name), so the white or light blue time reads. 256 wide: from the page's x 210
    // they end left of the scroll bar at x 470, with the friend's picture and badge inside.
    const Rgba rowTop{0.8f, 0.84f, 0.9f, 0.95f}, rowBottom{0.68f, 0.73f, 0.8f, 0.95f};
    const Rgba well{0.16f, 0.19f, 0.26f, 0.95f};
    a[55] = {{{256, 72,
               [rowTop, rowBottom, well](Raster& r, float x, float y, float w, float h) {
                   r.rectGradient(x, y + 2, w, h - 4, 10, rowTop, rowBottom);
                   r.rect(x + 4, y + 27, 192, 23, 6, well);
               }},
              {256, 34, [rowTop, rowBottom, well](Raster& r, float x, float y, float w, float h) {
                   r.rectGradient(x, y + 2, w, h - 4, 8, rowTop, rowBottom);
                   r.rect(x + 46, y + 6, 90, h - 12, 6, well);
               }}}};
    // 56 profile button, 57 gallery upload: 0 normal, 1 pressed.
    // The name sits left in white; the black "Create"/"Reset" label on the light key right.
    a[56] = one(220, 50,
                plate(false,
                      [](Raster& r, float x, float y, float w, float h) {
                          r.rect(x + w - 106, y + 7, 98, h - 14, 8, Rgba{0.88f, 0.9f, 0.93f, 1});
                          r.circle(x + w - 16, y + h / 2, 4, kAccent);
                      }),
                true);
    auto upload = [](Raster& r, float x, float y, float, float h) {
        r.triangle(x + 14, y + h / 2 - 2, x + 22, y + 6, x + 30, y + h / 2 - 2, kWhite);
        r.rect(x + 19, y + h / 2 - 3, 6, 10, 1, kWhite);
    };
    a[57] = two(140, 30, plate(false, upload), plate(true, upload), true);
    return a;
}

}  // namespace

const std::vector<int>& menuHitAnimations() {
    static const std::vector<int> list = {4,  5,  6,  11, 12, 13, 14, 20, 27,
                                          30, 31, 36, 38, 45, 50, 56, 57};
    return list;
}

MenuAtlas makeMenuAtlas() {
    MenuAtlas out;
    out.picture = platform::Image(kSide, kSide);
    out.picture.fill(255, 255, 255, 0);
    Raster raster(out.picture);
    AnuImage image{kSide, kSide, {}};
    AnuFile& file = out.animations;
    // Every frame's place: shelves of frames sorted by height (tallest first), 2 pixels apart.
    const std::vector<AnimationArt> all = art();
    struct Slot {
        std::size_t animation, frame;
        int x = 0, y = 0;
    };
    std::vector<Slot> slots;
    for (std::size_t ai = 0; ai < all.size(); ++ai) {
        for (std::size_t fi = 0; fi < all[ai].frames.size(); ++fi) {
            slots.push_back({ai, fi});
        }
    }
    auto size = [&](const Slot& s) { return all[s.animation].frames[s.frame]; };
    std::stable_sort(slots.begin(), slots.end(),
                     [&](const Slot& a, const Slot& b) { return size(a).h > size(b).h; });
    int x = 0, y = 0, shelf = 0;
    for (Slot& s : slots) {
        const FrameArt& f = size(s);
        if (x + f.w > kSide) {
            x = 0;
            y += shelf + 2;
            shelf = 0;
        }
        s.x = x;
        s.y = y;
        out.fits = out.fits && y + f.h <= kSide;
        x += f.w + 2;
        shelf = std::max(shelf, f.h);
    }
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        return a.animation != b.animation ? a.animation < b.animation : a.frame < b.frame;
    });
    std::size_t next = 0;
    for (std::size_t ai = 0; ai < all.size(); ++ai) {
        const AnimationArt& anim = all[ai];
        const int first = int(file.animationFrames.size());
        for (const FrameArt& f : anim.frames) {
            const Slot& s = slots[next++];
            {
                Raster::TextLog log;
                f.draw(raster, float(s.x), float(s.y), float(f.w), float(f.h));
                out.frameTexts.push_back(std::move(log.texts));
            }
            image.clips.push_back({s.x, s.y, f.w, f.h});
            AnuFrame frame;
            frame.clips.push_back({int(image.clips.size() - 1), f.x, f.y, kAnuImage});
            const int width = f.frameW > 0 ? f.frameW : f.w;
            const int height = f.frameH > 0 ? f.frameH : f.h;
            if (f.frameW > 0 || f.frameH > 0) {
                file.rects.push_back({width, height, kAnuReferenceColour});
                frame.clips.push_back({int(file.rects.size() - 1), f.x, f.y, kAnuRect});
            }
            if (anim.hit) {
                file.hitAreas.push_back({width, height});
                frame.clips.push_back({int(file.hitAreas.size() - 1), f.x, f.y, kAnuHitArea});
            }
            file.frames.push_back(frame);
            file.animationFrames.push_back({int(file.frames.size() - 1), anim.delay, 0, 0});
        }
        file.animations.push_back({first, int(file.animationFrames.size() - 1)});
    }
    file.images.push_back(image);
    return out;
}

}  // namespace bundle
