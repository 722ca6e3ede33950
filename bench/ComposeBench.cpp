// The compositor's cost for the full-screen opaque GL view of a game frame, at window scales
// 1, 2 and 3 (headless), against the floor: the same texture drawn as one quad into an SDL
// window of the same size with plain GL calls. "compose/plain" is the ratio of their times.
// And a windowed run of the game (needs an X display, e.g. xvfb-run): how many times the
// window is composed per game frame once the game runs ("composes/frame", should be 1).
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/GLES.h"
#include "platform/GLView.h"
#include "platform/MainQueue.h"

#ifndef QORJ5_GAME
#define QORJ5_GAME ""
#endif

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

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
        glClearColor(0.1f, 0.3f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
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
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, 128);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
        static const GLfloat vertices[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        SDL_GL_SwapWindow(window);
    }
};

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
        } else {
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
