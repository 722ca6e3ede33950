// The compositor's cost for the full-screen opaque GL view of a game frame, at window scales
// 1, 2 and 3 (headless), against the floor: the same texture drawn as one quad into an SDL
// window of the same size with plain GL calls. "compose/plain" is the ratio of their times; the
// run stops with an error unless both windows show the same picture.
// And a windowed run of the game (needs an X display, e.g. xvfb-run): how many times the
// window is composed per game frame once the game runs ("composes/frame", should be 1).
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "PicturesAlike.h"
#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/GLES.h"
#include "platform/GLView.h"
#include "platform/Image.h"
#include "platform/MainQueue.h"

#ifndef QORJ5_GAME
#define QORJ5_GAME ""
#endif

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// The game frame: blocks of colour over a blue ground, none symmetric, so a picture turned or
// mirrored on the way differs. In GL's pixels (x right, y up).
struct Block {
    int x, y, w, h;
    std::uint8_t r, g, b;
};
constexpr Block kBlocks[] = {{0, 0, kWidth, kHeight, 26, 77, 153},
                             {0, 0, 160, 100, 200, 40, 40},
                             {300, 220, 180, 100, 40, 200, 60},
                             {200, 120, 40, 60, 250, 250, 250}};

// The frame as pixels, bottom row first; spoiled: without its last block.
std::vector<std::uint8_t> framePixels(bool spoiled) {
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, 255);
    const std::size_t blocks = std::size(kBlocks) - (spoiled ? 1 : 0);
    for (std::size_t k = 0; k < blocks; ++k) {
        const Block& b = kBlocks[k];
        for (int y = b.y; y < b.y + b.h; ++y) {
            for (int x = b.x; x < b.x + b.w; ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
                p[0] = b.r, p[1] = b.g, p[2] = b.b;
            }
        }
    }
    return pixels;
}

// A full-screen GL view over a coloured panel view, as a game screen has, with one frame
// presented into its layer.
struct ComposeScene {
    std::shared_ptr<platform::View> panel;
    std::shared_ptr<platform::GLView> view;
    std::unique_ptr<platform::GLContext> context;
    bool ready = false;

    ComposeScene() {
        platform::Display& display = platform::Display::instance();
        panel = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 480});
        panel->setBackgroundColor({0.2f, 0.2f, 0.2f, 1});
        display.rootView()->addSubview(panel);
        // The portrait full-screen frame turned to landscape.
        view = std::make_shared<platform::GLView>(platform::Rect{-80, 80, 480, 320});
        view->setTransform({0, 1, -1, 0, 0, 0});
        panel->addSubview(view);
        view->layer()->setOpaque(true);
        context = platform::GLContext::create();
        if (!context || !context->makeCurrent()) {
            return;
        }
        namespace gl = platform::gl;
        GLuint framebuffer = 0, colour = 0;
        gl::GenFramebuffersOES(1, &framebuffer);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl::GenRenderbuffersOES(1, &colour);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
        context->renderbufferStorageFromLayer(view->layer());
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                       GL_RENDERBUFFER_OES, colour);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_SCISSOR_TEST);
        for (const Block& b : kBlocks) {
            glScissor(b.x, b.y, b.w, b.h);
            glClearColor(b.r / 255.0f, b.g / 255.0f, b.b / 255.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        ready = context->presentRenderbuffer();
        gl::DeleteRenderbuffersOES(1, &colour);
        gl::DeleteFramebuffersOES(1, &framebuffer);
        platform::GLContext::clearCurrent();
        display.makeCompositorCurrent();
    }
    ~ComposeScene() {
        panel->removeFromSuperview();
        context.reset();
        platform::MainQueue::shared().runPending();
    }
};

// The floor: an SDL window of the same size and one textured quad drawn into it.
struct PlainQuad {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint texture = 0;
    int width, height;

    explicit PlainQuad(int scale) : width(kWidth * scale), height(kHeight * scale) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        window = SDL_CreateWindow("plain", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            return;
        }
        context = SDL_GL_CreateContext(window);
        if (!context) {
            return;
        }
        const std::vector<std::uint8_t> pixels = framePixels(spoilRawPictures());
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // As the compositor samples a frame: the edges do not wrap round.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
    ~PlainQuad() {
        if (context) {
            SDL_GL_MakeCurrent(window, context);
            glDeleteTextures(1, &texture);
            SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
    }
    void makeCurrent() { SDL_GL_MakeCurrent(window, context); }
    void draw() {
        render();
        SDL_GL_SwapWindow(window);
    }
    void render() {
        static const GLfloat vertices[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // The drawn window, top row first (as the display reads its window).
    std::vector<std::uint8_t> readBack() {
        std::vector<std::uint8_t> rows(std::size_t(width) * height * 4), out(rows.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const std::size_t row = std::size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::copy_n(&rows[std::size_t(height - 1 - y) * row], row, &out[std::size_t(y) * row]);
        }
        return out;
    }
};

// Pixels where the composed window and the plain one differ; -1 when their sizes differ.
int differingWindows(platform::Display& display, PlainQuad& plain) {
    display.makeCompositorCurrent();
    display.compose(false);
    const platform::Image composed = display.readWindow();
    plain.makeCurrent();
    plain.render();
    glFinish();
    const std::vector<std::uint8_t> drawn = plain.readBack();
    display.makeCompositorCurrent();
    if (composed.width != plain.width || composed.height != plain.height) {
        return -1;
    }
    return differingPixels(composed.pixels.data(), drawn.data(),
                           std::size_t(plain.width) * std::size_t(plain.height));
}

// Compose (with the present) and the plain quad in turn each iteration, each finished.
void BM_ComposeOverPlainQuad(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    if (platform::Display::initialized()) {
        platform::Display::shutdown();
    }
    if (!platform::Display::initialize(true, scale)) {
        state.SkipWithError("no headless GL");
        return;
    }
    {
        ComposeScene scene;
        PlainQuad plain(scale);
        if (!scene.ready || !plain.context) {
            state.SkipWithError("no GL view or plain window");
        } else if (const int differing = differingWindows(platform::Display::instance(), plain);
                   picturesAlike(state, differing, "the composed and the plain windows")) {
            platform::Display& display = platform::Display::instance();
            using Clock = std::chrono::steady_clock;
            double compose = 0, floor = 0;
            for (auto _ : state) {
                display.makeCompositorCurrent();
                const auto t0 = Clock::now();
                display.compose();
                glFinish();
                const auto t1 = Clock::now();
                plain.makeCurrent();
                const auto t2 = Clock::now();
                plain.draw();
                glFinish();
                const auto t3 = Clock::now();
                compose += std::chrono::duration<double>(t1 - t0).count();
                floor += std::chrono::duration<double>(t3 - t2).count();
            }
            const double n = double(state.iterations());
            state.counters["compose_ms"] = compose / n * 1e3;
            state.counters["plain_ms"] = floor / n * 1e3;
            state.counters["compose/plain"] = floor > 0 ? compose / floor : 0;
            state.counters["differing_pixels"] = double(differing);
            display.makeCompositorCurrent();
        }
    }
    platform::Display::shutdown();
}
BENCHMARK(BM_ComposeOverPlainQuad)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Runs the game windowed for some frames; nothing when it does not end normally.
struct WindowedRun {
    long frames = -1;
    long composes = -1;
};

WindowedRun runWindowed(long frames, const std::string& documents) {
    const std::string command = std::string("'") + QORJ5_GAME + "' --scale 1 --frames " +
                                std::to_string(frames) + " --documents '" + documents + "' 2>&1";
    WindowedRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        return run;
    }
    std::smatch m;
    if (std::regex_search(output, m, std::regex("game frames run: (\\d+)"))) {
        run.frames = std::stol(m[1]);
    }
    if (std::regex_search(output, m, std::regex("window composed (\\d+) times"))) {
        run.composes = std::stol(m[1]);
    }
    return run;
}

// Two runs of different lengths: their difference is the steady state of the running game,
// without start-up and loading.
void BM_WindowedComposesPerGameFrame(benchmark::State& state) {
    if (std::string(QORJ5_GAME).empty()) {
        state.SkipWithError("skipped: the game is not built");
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("skipped: no X display (run under xvfb-run for the windowed figure)");
        return;
    }
    const std::string documents =
        (std::filesystem::temp_directory_path() / "qorj5-compose-bench-docs").string();
    WindowedRun shortRun, longRun;
    for (auto _ : state) {
        shortRun = runWindowed(60, documents);
        longRun = runWindowed(160, documents);
    }
    std::error_code ec;
    std::filesystem::remove_all(documents, ec);
    if (shortRun.composes < 0 || longRun.composes < 0) {
        state.SkipWithError("the windowed game did not run (no usable X display?)");
        return;
    }
    state.counters["frames"] = double(longRun.frames);
    state.counters["composes"] = double(longRun.composes);
    state.counters["composes/frame"] =
        double(longRun.composes - shortRun.composes) / double(longRun.frames - shortRun.frames);
}
BENCHMARK(BM_WindowedComposesPerGameFrame)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
