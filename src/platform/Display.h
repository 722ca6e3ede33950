#pragma once
// The desktop's stand-in for the handheld's screen: one window showing 480 x 320 landscape
// points (scaled by an integer factor), or SDL's offscreen driver when headless. Owns the
// compositor's GL context, which is current on the main thread on the window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/View.h"

namespace platform {

class Display {
public:
    // Main thread. Starts SDL video (offscreen when headless), opens the window and the
    // compositor context. scale 0 picks the largest factor that fits the screen (1 headless).
    // False with a console line on failure.
    static bool initialize(bool headless, int scale = 0);
    static void shutdown();
    static bool initialized();
    static Display& instance();

    bool headless() const { return m_headless; }
    int scale() const { return m_scale; }

    // The window's root: a portrait 320 x 480 view; what it shows is turned to the landscape
    // window ((x, y) -> (y, 320 - x)).
    const std::shared_ptr<View>& rootView() const { return m_root; }

    // Main thread: runs pending layout and draw requests, composes the view tree into the
    // window. present: also shows it (swap). Opaque GL frames are drawn without blending and
    // what one fully covers is not drawn; GL frames are held (not locked) while drawn, and let
    // go at the next composition once the GPU is done with them.
    void compose(bool present = true);
    // Whether anything the window shows changed since the last composition.
    bool needsCompose() const { return View::changeCount() != m_composedChange; }
    // Compositions so far.
    long composeCount() const { return m_composeCount; }
    // Main thread: the window as last composed (landscape, 480 x 320 x scale pixels).
    Image readWindow();
    // Main thread: compose, then write the window as PNG (an output: a regular file or a new
    // one, written whole). False on failure, with why when asked.
    bool capture(const std::string& pngPath, std::string* why = nullptr);

    // Window points (landscape) <-> portrait screen points.
    static Point windowToPortrait(Point windowPoint) { return {320.0f - windowPoint.y, windowPoint.x}; }
    static Point portraitToWindow(Point portrait) { return {portrait.y, 320.0f - portrait.x}; }

    void setTitle(const std::string& title);
    void* sdlWindow() const { return m_window; }
    void* compositorContext() const { return m_context; }
    // Makes the compositor context current again on the main thread.
    void makeCompositorCurrent();

    ~Display();

private:
    Display() = default;
    struct Compositor;
    bool m_headless = false;
    int m_scale = 1;
    void* m_window = nullptr;   // SDL_Window*
    void* m_context = nullptr;  // SDL_GLContext
    std::shared_ptr<View> m_root;
    std::unique_ptr<Compositor> m_compositor;
    std::uint64_t m_composedChange = ~std::uint64_t{0};
    long m_composeCount = 0;
};

}  // namespace platform
