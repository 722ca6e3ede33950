#pragma once
// Checks one frame's layout as the 2D layer recorded it (the lines M2DDrawRecorder::write
// gives, which `qorj5 --record-layout` writes beside each capture as FILE.png.layout):
// - every text lies inside the 480 x 320 screen;
// - no picture drawn after a text hides part of it (a picture over the whole screen is a
//   curtain and does not count);
// - every text's colour has a contrast ratio of at least 3:1 with the pixels behind it;
// - no picture lies under a cover (the menu tab, a badge: pictures drawn over the content on
//   purpose), and none is drawn across the screen's edge (a scissor's cut counts, not the full
//   picture), unless it spans the screen's width or height: a backdrop or a strip of one, a
//   page or panel sliding in, a picture zoomed in a viewer.
// Each fault is one line of the result.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace layout {

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};

struct Text {
    int order = 0;
    Box box;
    float r = 0, g = 0, b = 0, a = 1;
    std::array<float, 11> behind{};  // luminance percentiles 0, 10, ... 100; -1: none read
    std::string text;
};

struct Picture {
    int order = 0;
    Box box;
    std::vector<Box> opaque;
    bool cover = false;
};

struct Frame {
    std::vector<Text> texts;
    std::vector<Picture> pictures;
};

inline Frame parse(const std::string& lines) {
    Frame frame;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        fields >> kind;
        if (kind == 'P') {
            Picture p;
            std::size_t n = 0;
            fields >> p.order >> p.box.x >> p.box.y >> p.box.w >> p.box.h >> n;
            for (std::size_t i = 0; i < n && fields; ++i) {
                Box b;
                fields >> b.x >> b.y >> b.w >> b.h;
                p.opaque.push_back(b);
            }
            std::string mark;
            p.cover = fields >> mark && mark == "cover";
            frame.pictures.push_back(p);
        } else if (kind == 'T') {
            Text t;
            fields >> t.order >> t.box.x >> t.box.y >> t.box.w >> t.box.h >> t.r >> t.g >> t.b >>
                t.a;
            for (float& l : t.behind) {
                fields >> l;
            }
            fields.get();  // the tab before the text
            std::getline(fields, t.text);
            frame.texts.push_back(t);
        }
    }
    return frame;
}

inline float channelLuminance(float c) {
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float luminance(float r, float g, float b) {
    return 0.2126f * channelLuminance(r) + 0.7152f * channelLuminance(g) +
           0.0722f * channelLuminance(b);
}
inline float contrast(float l1, float l2) {
    return (std::max(l1, l2) + 0.05f) / (std::min(l1, l2) + 0.05f);
}

// The contrast of a text with what is behind it: against the 80 % of the background pixels
// nearest to the text's brightness (a few pixels of an outline or a picture edge do not count).
inline float textContrast(const Text& t) {
    const float text = luminance(t.r, t.g, t.b);
    const float median = t.behind[5];
    const float effective = t.a * text + (1 - t.a) * median;
    return effective >= median ? contrast(effective, t.behind[8])
                               : contrast(effective, t.behind[2]);
}

inline std::string describe(const Text& t) {
    char where[96];
    std::snprintf(where, sizeof where, " at (%.0f,%.0f %.0fx%.0f)", t.box.x, t.box.y, t.box.w,
                  t.box.h);
    return "text \"" + t.text + "\"" + where;
}

constexpr float kScreenWidth = 480, kScreenHeight = 320;
constexpr float kMinContrast = 3.0f;
constexpr float kSlack = 0.5f;  // points of rounding at an edge

inline std::string describe(const Picture& p) {
    char where[96];
    std::snprintf(where, sizeof where, "picture %d (%.0f,%.0f %.0fx%.0f)", p.order, p.box.x,
                  p.box.y, p.box.w, p.box.h);
    return where;
}

inline bool spansWidth(const Box& b) {
    return b.x <= kSlack && b.x + b.w >= kScreenWidth - kSlack;
}
inline bool spansHeight(const Box& b) {
    return b.y <= kSlack && b.y + b.h >= kScreenHeight - kSlack;
}

// The area two boxes share counts when it is at least 2 x 2 points.
inline bool overlap(const Box& a, const Box& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w >= 2 && h >= 2;
}

// Pictures seen on the screen that cross its edge, and pictures under a cover.
inline void checkPictures(const Frame& frame, std::vector<std::string>& faults) {
    const Box screen{0, 0, kScreenWidth, kScreenHeight};
    for (const Picture& p : frame.pictures) {
        if (!overlap(p.box, screen)) {
            continue;  // not on the screen
        }
        // A picture spanning the screen's width or height is a backdrop (or a strip of one), a
        // page or panel sliding in, or a picture zoomed in a viewer: it may reach past the edges
        // and lie under the covers.
        if (spansWidth(p.box) || spansHeight(p.box)) {
            continue;
        }
        if (p.box.x < -kSlack || p.box.y < -kSlack || p.box.x + p.box.w > kScreenWidth + kSlack ||
            p.box.y + p.box.h > kScreenHeight + kSlack) {
            faults.push_back(describe(p) + " is drawn across the screen's edge");
        }
        if (p.cover) {
            continue;
        }
        for (const Picture& c : frame.pictures) {
            if (!c.cover || c.order < p.order) {
                continue;
            }
            // What hides of the one (a faint or clear picture: nothing) under what hides of
            // the other.
            const bool hidden = std::any_of(c.opaque.begin(), c.opaque.end(), [&](const Box& o) {
                return std::any_of(p.opaque.begin(), p.opaque.end(),
                                   [&](const Box& q) { return overlap(o, q); });
            });
            if (hidden) {
                faults.push_back(describe(p) + " is covered by " + describe(c));
                break;
            }
        }
    }
}

inline std::vector<std::string> check(const Frame& frame) {
    std::vector<std::string> faults;
    checkPictures(frame, faults);
    for (const Text& t : frame.texts) {
        if (t.a < 0.05f) {
            continue;  // not visible
        }
        const float slack = 0.5f;
        if (t.box.x < -slack || t.box.y < -slack || t.box.x + t.box.w > kScreenWidth + slack ||
            t.box.y + t.box.h > kScreenHeight + slack) {
            faults.push_back(describe(t) + " runs off the screen");
        }
        for (const Picture& p : frame.pictures) {
            // A picture over the whole screen is a curtain (a fade, a result board), not a
            // neighbour drawn over the text.
            const bool curtain = p.box.x <= 0 && p.box.y <= 0 && p.box.x + p.box.w >= kScreenWidth &&
                                 p.box.y + p.box.h >= kScreenHeight;
            if (p.order < t.order || curtain) {
                continue;
            }
            for (const Box& o : p.opaque) {
                const float w = std::min(o.x + o.w, t.box.x + t.box.w) - std::max(o.x, t.box.x);
                const float h = std::min(o.y + o.h, t.box.y + t.box.h) - std::max(o.y, t.box.y);
                if (w >= 2 && h >= 2) {
                    char what[96];
                    std::snprintf(what, sizeof what, " is covered by picture %d (%.0f,%.0f %.0fx%.0f)",
                                  p.order, p.box.x, p.box.y, p.box.w, p.box.h);
                    faults.push_back(describe(t) + what);
                    break;
                }
            }
        }
        if (t.behind[0] >= 0) {
            const float c = textContrast(t);
            if (c < kMinContrast) {
                char what[64];
                std::snprintf(what, sizeof what, " has contrast %.2f:1 with its background", c);
                faults.push_back(describe(t) + what);
            }
        }
    }
    return faults;
}

// A layout file's records; none when it cannot be read.
inline Frame parseFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return parse(all.str());
}

// The faults of a capture's layout file; one fault when it cannot be read.
inline std::vector<std::string> checkFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return {path + ": no layout file"};
    }
    std::stringstream all;
    all << in.rdbuf();
    return check(parse(all.str()));
}

}  // namespace layout
