#include "engine2d/M2DDrawRecorder.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <ostream>

#include "engine2d/M2DResourceTexture.h"
#include "platform/Application.h"
#include "platform/GLES.h"

std::atomic<bool> M2DDrawRecorder::s_on{false};

namespace {

constexpr float kOpaqueAlpha = 0.6f;
constexpr int kMaxCells = 32;  // per side of a picture, for the parts it hides
constexpr float kCellPoints = 4.0f;

std::mutex g_mutex;
std::vector<M2DDrawRecord> g_records;
long g_frame = -1;
thread_local int t_quiet = 0;
thread_local int t_curtain = 0;
thread_local int t_cover = 0;

long frameBeingDrawn() {
    platform::Application* app = platform::Application::current();
    return app ? app->gameFrames() + 1 : 0;
}

void push(M2DDrawRecord record) {
    const long frame = frameBeingDrawn();
    std::lock_guard lock(g_mutex);
    if (frame != g_frame) {
        g_records.clear();
        g_frame = frame;
    }
    record.order = static_cast<int>(g_records.size());
    g_records.push_back(std::move(record));
}

// The current model-view as an affine map of the plane.
struct Affine {
    float m[16] = {};
    Affine() { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
    platform::Point apply(float x, float y) const {
        return {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    }
    platform::Rect box(float x0, float y0, float x1, float y1) const {
        const platform::Point p[4] = {apply(x0, y0), apply(x1, y0), apply(x0, y1), apply(x1, y1)};
        float l = p[0].x, r = p[0].x, t = p[0].y, b = p[0].y;
        for (const auto& q : p) {
            l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y), b = std::max(b, q.y);
        }
        return {l, t, r - l, b - t};
    }
};

struct Bounds {
    float x0, y0, x1, y1;
};

Bounds bounds(const float* xy, int count) {
    Bounds b{xy[0], xy[1], xy[0], xy[1]};
    for (int i = 1; i < count; ++i) {
        b.x0 = std::min(b.x0, xy[2 * i]), b.x1 = std::max(b.x1, xy[2 * i]);
        b.y0 = std::min(b.y0, xy[2 * i + 1]), b.y1 = std::max(b.y1, xy[2 * i + 1]);
    }
    return b;
}

float channelLuminance(float c) {
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(float r, float g, float b) {
    return 0.2126f * channelLuminance(r) + 0.7152f * channelLuminance(g) +
           0.0722f * channelLuminance(b);
}

// Luminance percentiles of the framebuffer pixels under a rectangle of screen points; -1 each
// when no pixel of it is in the viewport.
std::array<float, 11> pixelsBehind(platform::Rect r) {
    std::array<float, 11> out;
    out.fill(-1.0f);
    float p[16] = {};
    GLint vp[4] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, vp);
    const auto window = [&](float x, float y) {
        const float nx = p[0] * x + p[4] * y + p[12];
        const float ny = p[1] * x + p[5] * y + p[13];
        return platform::Point{float(vp[0]) + (nx + 1) / 2 * float(vp[2]),
                               float(vp[1]) + (ny + 1) / 2 * float(vp[3])};
    };
    const platform::Point a = window(r.x, r.y), b = window(r.x + r.width, r.y + r.height);
    const int x0 = std::max(int(std::floor(std::min(a.x, b.x))), vp[0]);
    const int x1 = std::min(int(std::ceil(std::max(a.x, b.x))), vp[0] + vp[2]);
    const int y0 = std::max(int(std::floor(std::min(a.y, b.y))), vp[1]);
    const int y1 = std::min(int(std::ceil(std::max(a.y, b.y))), vp[1] + vp[3]);
    if (x1 <= x0 || y1 <= y0) {
        return out;
    }
    std::vector<std::uint8_t> pixels(std::size_t(x1 - x0) * std::size_t(y1 - y0) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<float> lum;
    lum.reserve(pixels.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        lum.push_back(luminance(pixels[i] / 255.0f, pixels[i + 1] / 255.0f, pixels[i + 2] / 255.0f));
    }
    std::sort(lum.begin(), lum.end());
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = lum[(lum.size() - 1) * k / 10];
    }
    return out;
}

// The parts of an axis-aligned textured rectangle that hide what is under them, as screen
// rectangles: a grid of cells, each hiding when most of its texels are opaque.
std::vector<platform::Rect> hiddenParts(const float* xy, const float* uv, int count,
                                        const M2DResourceTexture* texture, const Affine& mv) {
    const Bounds b = bounds(xy, count);
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    for (int i = 0; i < count; ++i) {
        if (xy[2 * i] == b.x0) u0 = uv[2 * i];
        if (xy[2 * i] == b.x1) u1 = uv[2 * i];
        if (xy[2 * i + 1] == b.y0) v0 = uv[2 * i + 1];
        if (xy[2 * i + 1] == b.y1) v1 = uv[2 * i + 1];
    }
    const platform::Rect screen = mv.box(b.x0, b.y0, b.x1, b.y1);
    const int nx = std::clamp(int(std::lround(screen.width / kCellPoints)), 1, kMaxCells);
    const int ny = std::clamp(int(std::lround(screen.height / kCellPoints)), 1, kMaxCells);
    std::vector<platform::Rect> parts;
    for (int j = 0; j < ny; ++j) {
        int runStart = -1;
        for (int i = 0; i <= nx; ++i) {
            bool hides = false;
            if (i < nx) {
                const float fu0 = float(i) / nx, fu1 = float(i + 1) / nx;
                const float fv0 = float(j) / ny, fv1 = float(j + 1) / ny;
                const float share = texture->opaqueShare(u0 + (u1 - u0) * fu0, v0 + (v1 - v0) * fv0,
                                                         u0 + (u1 - u0) * fu1, v0 + (v1 - v0) * fv1);
                if (share < 0) {
                    return {};
                }
                hides = share >= 0.5f;
            }
            if (hides && runStart < 0) {
                runStart = i;
            } else if (!hides && runStart >= 0) {
                const float w = b.x1 - b.x0, h = b.y1 - b.y0;
                parts.push_back(mv.box(b.x0 + w * float(runStart) / nx, b.y0 + h * float(j) / ny,
                                       b.x0 + w * float(i) / nx, b.y0 + h * float(j + 1) / ny));
                runStart = -1;
            }
        }
    }
    return parts;
}

// The part of a rectangle of screen points that the scissor test lets through (all of it when
// the test is off); false when nothing is.
bool insideScissor(platform::Rect& r) {
    if (!glIsEnabled(GL_SCISSOR_TEST)) {
        return true;
    }
    float p[16] = {};
    GLint vp[4] = {}, box[4] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (p[0] == 0 || p[5] == 0 || vp[2] == 0 || vp[3] == 0) {
        return true;
    }
    // Window pixels back to points through the orthographic projection.
    const auto pointX = [&](float wx) { return ((wx - float(vp[0])) / float(vp[2]) * 2 - 1 - p[12]) / p[0]; };
    const auto pointY = [&](float wy) { return ((wy - float(vp[1])) / float(vp[3]) * 2 - 1 - p[13]) / p[5]; };
    const float ax = pointX(float(box[0])), bx = pointX(float(box[0] + box[2]));
    const float ay = pointY(float(box[1])), by = pointY(float(box[1] + box[3]));
    const float l = std::max(r.x, std::min(ax, bx)), rt = std::min(r.x + r.width, std::max(ax, bx));
    const float t = std::max(r.y, std::min(ay, by)), b = std::min(r.y + r.height, std::max(ay, by));
    if (rt <= l || b <= t) {
        return false;
    }
    r = {l, t, rt - l, b - t};
    return true;
}

// The record of a draw of `count` points in screen space, cut to the scissor; none when the
// scissor leaves nothing of it.
std::optional<M2DDrawRecord> screenRecord(M2DDrawRecord::Kind kind, const Affine& mv,
                                          const float* xy, int count) {
    const Bounds b = bounds(xy, count);
    M2DDrawRecord record;
    record.kind = kind;
    record.rect = mv.box(b.x0, b.y0, b.x1, b.y1);
    if (!insideScissor(record.rect)) {
        return std::nullopt;
    }
    return record;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

void M2DDrawRecorder::setEnabled(bool enabled) {
    s_on.store(enabled);
}

void M2DDrawRecorder::clear() {
    std::lock_guard lock(g_mutex);
    g_records.clear();
    g_frame = -1;
}

std::vector<M2DDrawRecord> M2DDrawRecorder::records() {
    std::lock_guard lock(g_mutex);
    return g_records;
}

long M2DDrawRecorder::frame() {
    std::lock_guard lock(g_mutex);
    return g_frame;
}

M2DDrawRecorder::Quiet::Quiet() {
    ++t_quiet;
}
M2DDrawRecorder::Quiet::~Quiet() {
    --t_quiet;
}

M2DDrawRecorder::Curtain::Curtain() {
    ++t_curtain;
}
M2DDrawRecorder::Curtain::~Curtain() {
    --t_curtain;
}

M2DDrawRecorder::Cover::Cover() {
    ++t_cover;
}
M2DDrawRecorder::Cover::~Cover() {
    --t_cover;
}

void M2DDrawRecorder::recordTexturedRect(const float* xy, const float* uv, int count,
                                         const M2DResourceTexture* texture, float alpha) {
    if (!on() || t_quiet > 0 || count <= 0) {
        return;
    }
    const Affine mv;
    std::optional<M2DDrawRecord> record =
        screenRecord(M2DDrawRecord::Kind::Picture, mv, xy, count);
    if (!record) {
        return;
    }
    if (texture && uv && alpha >= kOpaqueAlpha && t_curtain == 0) {
        record->opaque = hiddenParts(xy, uv, count, texture, mv);
        for (auto it = record->opaque.begin(); it != record->opaque.end();) {
            it = insideScissor(*it) ? it + 1 : record->opaque.erase(it);
        }
    }
    record->cover = t_cover > 0;
    push(std::move(*record));
}

void M2DDrawRecorder::recordTexturedTriangles(const float* xy, const float* uv, int count,
                                              const M2DResourceTexture* texture, float alpha) {
    if (!on() || t_quiet > 0) {
        return;
    }
    if (count % 6 != 0) {
        recordTexturedRect(xy, uv, count, texture, alpha);
        return;
    }
    for (int i = 0; i < count; i += 6) {
        recordTexturedRect(xy + 2 * i, uv ? uv + 2 * i : nullptr, 6, texture, alpha);
    }
}

void M2DDrawRecorder::recordFilledRect(const float* xy, int count, float alpha) {
    if (!on() || t_quiet > 0 || count <= 0) {
        return;
    }
    std::optional<M2DDrawRecord> record =
        screenRecord(M2DDrawRecord::Kind::Picture, Affine(), xy, count);
    if (!record) {
        return;
    }
    if (alpha >= kOpaqueAlpha && t_curtain == 0) {
        record->opaque.push_back(record->rect);
    }
    record->cover = t_cover > 0;
    push(std::move(*record));
}

void M2DDrawRecorder::recordText(const std::string& text, const float* xy, int count,
                                 platform::Color color) {
    if (!on() || count <= 0) {
        return;
    }
    std::optional<M2DDrawRecord> record =
        screenRecord(M2DDrawRecord::Kind::Text, Affine(), xy, count);
    if (!record) {
        return;  // cut off
    }
    record->text = text;
    record->color = color;
    record->behind = pixelsBehind(record->rect);
    push(std::move(*record));
}

void M2DDrawRecorder::write(const std::vector<M2DDrawRecord>& records, std::ostream& out) {
    const auto rect = [&](const platform::Rect& r) {
        out << '\t' << r.x << '\t' << r.y << '\t' << r.width << '\t' << r.height;
    };
    for (const M2DDrawRecord& r : records) {
        if (r.kind == M2DDrawRecord::Kind::Picture) {
            out << 'P' << '\t' << r.order;
            rect(r.rect);
            out << '\t' << r.opaque.size();
            for (const auto& part : r.opaque) {
                rect(part);
            }
            if (r.cover) {
                out << "\tcover";
            }
        } else {
            out << 'T' << '\t' << r.order;
            rect(r.rect);
            out << '\t' << r.color.r << '\t' << r.color.g << '\t' << r.color.b << '\t'
                << r.color.a;
            for (float l : r.behind) {
                out << '\t' << l;
            }
            out << '\t' << oneLine(r.text);
        }
        out << '\n';
    }
}
