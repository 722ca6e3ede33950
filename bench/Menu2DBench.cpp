// One menu-like 2D frame drawn headless: 40 sprite pictures from one atlas and 10 lines of
// bitmap text through the 2D engine (one draw call per sprite, one per text line), against
// plain GL drawing the same quads one by one; "engine/plain" is the ratio of their times. The
// ratio's run stops with an error unless both draw the same picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AnuWriter.h"
#include "HeadlessEngine.h"
#include "PicturesAlike.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourceSpriteMotionData.h"
#include "engine2d/M2DResourceTexture.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "platform/GLES.h"
#include "platform/Image.h"

namespace {

// Atlas cells go 8 to a row of 32 pixels and screen positions 10 to a row 46 pixels apart, so
// sprite 13 takes cell (160, 32) and sits at (138, 40).
constexpr int kSprites = 40;
constexpr int kLines = 10;
constexpr int kFontHeight = 12;
constexpr int kGlyphWidth = 8;

// 40 animations of one frame, each one 32 x 32 cell of a 256 x 256 atlas.
bundle::AnuFile menuAnu() {
    bundle::AnuFile f;
    f.images.push_back({256, 256, {}});
    for (int i = 0; i < kSprites; ++i) {
        f.images[0].clips.push_back({(i % 8) * 32, (i / 8) * 32, 32, 32});
        // The same index i names the clip, the frame, the animation frame and the animation, so
        // animation i is built from clip i.
        f.frames.push_back({{{i, 0, 0, bundle::kAnuImage}}});
        f.animationFrames.push_back({i, 1});
        f.animations.push_back({i, i});
    }
    return f;
}

// Colour changes with x and y, so a wrong texture coordinate changes pixels. Alpha is 0 wherever x
// + y is a multiple of 7, as at (3, 4), so blending shows in the picture too.
platform::Image pattern(int w, int h) {
    platform::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = std::uint8_t(x * 5), p[1] = std::uint8_t(y * 3), p[2] = 128;
            p[3] = (x + y) % 7 ? 255 : 0;
        }
    }
    return image;
}

// The sprites and text of one benchmark run, loaded from a bundle folder of its own.
struct Bench {
    // Declared first, so it is built before every other member and destroyed after them. Its
    // constructor sets the bundle folder that the loads below read from.
    HeadlessEngine headless;
    bool ready = false;
    // An offscreen colour texture and the frame buffer that draws into it. Zero until the
    // constructor gets that far.
    GLuint target = 0, framebuffer = 0;
    std::vector<std::unique_ptr<M2DSpriteMotion>> sprites;
    std::unique_ptr<M2DTextDrawer> text;
    std::vector<std::string> lines;
    // The same quads for plain GL: absolute positions, two triangles each.
    std::vector<float> spriteVertices, spriteTexCoords, glyphVertices, glyphTexCoords;
    GLuint atlas = 0, font = 0;
    // When set, drawPlain clears to red instead of black, so the two pictures compared in
    // differingPixels differ.
    const bool spoil = spoilRawPictures();

    Bench() {
        // Any early return leaves ready false, and each benchmark then skips with an error.
        if (!headless.ready() || !platform::gl::extensionsLoaded() ||
            !platform::writePng(pattern(256, 256), headless.file("atlas.png")) ||
            !platform::writePng(pattern(256, 128), headless.file("font.png")) ||
            !bundle::writeAnuFile(menuAnu(), headless.file("menu.anu"))) {
            return;
        }
        for (int i = 0; i < kSprites; ++i) {
            auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                "atlas.png", "menu.anu", false);
            s->setAnimationWithIndex(i);
            s->setPositionWithXY(float((i % 10) * 46), float((i / 10) * 40));
            sprites.push_back(std::move(s));
        }
        text = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL("font.png", 1,
                                                                              kFontHeight, 1, true);
        std::vector<int> table;
        // Three ints per glyph (x, y, width), 32 glyphs to a row. For example, glyph 40 is at x
        // 64, y 12, width 8.
        for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k) {
            table.insert(table.end(),
                         {(k % 32) * kGlyphWidth, (k / 32) * kFontHeight, kGlyphWidth});
        }
        text->setMatrix(table.data());
        for (int i = 0; i < kLines; ++i) {
            lines.push_back("Menu line " + std::to_string(i) + ": Options and Records");
        }
        // Only the first sprite's load is checked before its data and texture are read below.
        if (!sprites[0]->isLoaded() || !text->fontImage()) {
            return;
        }
        prepareQuads(table);

        // The 512 x 512 texture holds the 480 x 320 viewport. Null data allocates it without
        // contents.
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        platform::gl::GenFramebuffersOES(1, &framebuffer);
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        platform::gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, 480, 320);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Top and bottom are swapped, so y grows downward from the top-left, in the same units as
        // the sprite and pen positions.
        glOrthof(0, 480, 320, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Nothing is drawn, and the benchmarks skip, unless the frame buffer is complete.
        ready = platform::gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) ==
                GL_FRAMEBUFFER_COMPLETE_OES;
        if (ready) {
            // What the first frame of each kind makes (driver state, uploads) is not timed.
            drawEngine();
            drawPlain();
            glFinish();
        }
    }

    void prepareQuads(const std::vector<int>& table) {
        for (const auto& s : sprites) {
            const M2DResourceSpriteMotionData& d = *s->data();
            // The animation table's entry at twice the animation index gives the frame index o
            // used for both vertices and texture coordinates.
            const int o = d.animationTable[std::size_t(2 * s->getAnimation())];
            const platform::Point at = s->getPosition();
            const std::vector<float>& v = d.frameVertices[std::size_t(o)];
            for (std::size_t i = 0; i < v.size(); i += 2) {
                // Frame vertices are shifted by the sprite's position, so plain GL needs no
                // per-sprite matrix.
                spriteVertices.insert(spriteVertices.end(), {v[i] + at.x, v[i + 1] + at.y});
            }
            const std::vector<float>& t = d.frameTexCoords[std::size_t(o)];
            spriteTexCoords.insert(spriteTexCoords.end(), t.begin(), t.end());
        }
        // Plain GL draws every sprite quad with sprite 0's first texture.
        atlas = sprites[0]->textures()[0]->getOPENGLTextureID();
        auto* fontImage = static_cast<M2DOpenGLImage*>(text->fontImage());
        font = fontImage->textureID();
        for (int l = 0; l < kLines; ++l) {
            int pen = 10;
            for (char c : lines[std::size_t(l)]) {
                // Glyph index is the character code minus 33, floored at 0. 'A' (65) gives 32,
                // which is table cell x 0, y 12.
                const int k = c - 33 > 0 ? c - 33 : 0;
                if (c != ' ') {
                    // Same origin as drawEngine's text: x 10, y 200 plus 12 per line.
                    fontImage->setPositionWithXY(pen, 200 + l * kFontHeight);
                    fontImage->appendRegionQuad(
                        table[std::size_t(3 * k)], table[std::size_t(3 * k + 1)], kGlyphWidth,
                        kFontHeight, 0, 0, 1, 1, glyphVertices, glyphTexCoords);
                }
                // The pen moves 9 pixels per character, spaces included, matching spacing 1 plus
                // glyph width 8. A 32-character line ends at x 298.
                pen += 1 + kGlyphWidth;
            }
        }
    }

    ~Bench() {
        // Sprites and text go first, while the headless display is still up.
        sprites.clear();
        text.reset();
        // Set only if the constructor reached the frame buffer, so a failed setup deletes nothing.
        if (framebuffer) {
            platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
            platform::gl::DeleteFramebuffersOES(1, &framebuffer);
            glDeleteTextures(1, &target);
        }
    }

    void drawEngine() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const auto& s : sprites) {
            s->draw();
        }
        for (int l = 0; l < kLines; ++l) {
            text->drawStringWithStringXYRatio(lines[std::size_t(l)], 10, 200 + l * kFontHeight, 1);
        }
    }

    // Quad by quad, each with its own draw call, state set once per texture.
    void drawPlain() {
        // Every frame starts from a cleared buffer, so timings and read-backs never depend on the
        // previous frame.
        glClearColor(spoil ? 1.0f : 0.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // References into the member vectors. Atlas quads are drawn first, then glyphs, as in
        // drawEngine.
        const struct {
            GLuint texture;
            const std::vector<float>& vertices;
            const std::vector<float>& texCoords;
        } groups[] = {{atlas, spriteVertices, spriteTexCoords},
                      {font, glyphVertices, glyphTexCoords}};
        for (const auto& g : groups) {
            glBindTexture(GL_TEXTURE_2D, g.texture);
            glVertexPointer(2, GL_FLOAT, 0, g.vertices.data());
            glTexCoordPointer(2, GL_FLOAT, 0, g.texCoords.data());
            // Six vertices per quad, so 40 sprites give 240 vertices and 40 draw calls.
            for (GLint first = 0; first < GLint(g.vertices.size() / 2); first += 6) {
                glDrawArrays(GL_TRIANGLES, first, 6);
            }
        }
        // Client state, texturing and blending are turned back off before returning.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }

    // The frame buffer's 480 x 320 pixels.
    std::vector<std::uint8_t> readBack() {
        // 480 * 320 * 4 = 614400 bytes of RGBA.
        std::vector<std::uint8_t> pixels(std::size_t(480) * 320 * 4);
        // Rows are packed with no padding, matching the size of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 480, 320, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Pixels where one frame drawn each way differs.
    int differingPixels() {
        // Each picture is read back before the next draw clears the buffer.
        drawEngine();
        const std::vector<std::uint8_t> engine = readBack();
        drawPlain();
        const std::vector<std::uint8_t> plain = readBack();
        // Counts pixels, not bytes: 153600 of them.
        return ::differingPixels(engine.data(), plain.data(), std::size_t(480) * 320);
    }
};

void BM_MenuFrameEngine(benchmark::State& state) {
    Bench b;
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        b.drawEngine();
        // Waits for the GPU, so each iteration's time covers the finished frame, not just the
        // queued calls.
        glFinish();
    }
}
BENCHMARK(BM_MenuFrameEngine);

void BM_MenuFramePlainGL(benchmark::State& state) {
    Bench b;
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        b.drawPlain();
        glFinish();
    }
    // Twelve floats per quad (six vertices of x, y).
    state.counters["quads"] = double((b.spriteVertices.size() + b.glyphVertices.size()) / 12);
}
BENCHMARK(BM_MenuFramePlainGL);

// Both in turn each iteration; the counter is the ratio of their summed times.
void BM_MenuFrameEngineOverPlain(benchmark::State& state) {
    Bench b;
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    // Compared once before timing. A mismatch stops the run before any iteration.
    const int differing = b.differingPixels();
    if (!picturesAlike(state, differing, "the engine's and the plain GL pictures")) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Seconds summed per path across all iterations, outside the framework's own timer.
    double engine = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.drawEngine();
        glFinish();
        const auto t1 = Clock::now();
        b.drawPlain();
        glFinish();
        const auto t2 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // Above 1 means the engine's frame took longer. Zero plain time reports 0 instead of dividing.
    state.counters["engine/plain"] = plain > 0 ? engine / plain : 0;
    state.counters["differing_pixels"] = double(differing);
}
BENCHMARK(BM_MenuFrameEngineOverPlain);

}  // namespace
