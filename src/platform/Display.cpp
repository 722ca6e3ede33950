/*
 * Composes a portrait view tree into a landscape SDL window through GL ES 1.1's fixed-function
 * pipeline, with the one Display kept in a static slot. initialize() starts SDL video, makes the
 * window, the context, the compositor and the root view; compose() runs pending updates, flattens
 * the visible tree into drawing-order items, clears only when no single opaque GL frame covers the
 * window, and draws each item that no later opaque frame hides. GL views' front textures are
 * acquired while collecting and handed back at the next composition or on destruction, after
 * glFinish. readWindow() and capture() read the drawable back as an image.
 */
#include "platform/Display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <unordered_map>

#include "platform/GLContext.h"
#include "platform/GLES.h"
#include "platform/GLView.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OutputFile.h"
#include "platform/WebDialog.h"

namespace platform {
namespace {

constexpr int kWidth = 480;   // window points (landscape)
constexpr int kHeight = 320;

// initialized() and instance() read this slot and shutdown() resets it; the window-place lambda
// reads it on every call, so it answers nothing once the Display is gone.
std::unique_ptr<Display>& displaySlot() {
    static std::unique_ptr<Display> slot;
    return slot;
}

// A 2D affine transform as a GL column-major matrix.
void loadAffine(const AffineTransform& t) {
    // Column-major, so a point maps to (a x + c y + tx, b x + d y + ty), with z passed through
    // unchanged.
    GLfloat m[16] = {t.a, t.b, 0, 0, t.c, t.d, 0, 0, 0, 0, 1, 0, t.tx, t.ty, 0, 1};
    glLoadMatrixf(m);
}

}  // namespace

// Draws the view tree with the compositor's context.
struct Display::Compositor {
    // Keyed by raw view address in the map below; owner tells whether that address still belongs
    // to the view the texture was made for.
    struct CachedTexture {
        GLuint texture = 0;
        unsigned version = 0;
        std::weak_ptr<View> owner;
    };
    std::unordered_map<const View*, CachedTexture> textures;

    // One visible view of the tree, in drawing order (back to front).
    struct Item {
        View* view = nullptr;
        AffineTransform toScreen;
        float alpha = 1.0f;
        GLuint frame = 0;       // a GL view's front texture
        bool opaque = false;    // a GL view whose frame covers its whole rectangle
        bool upright = false;   // axis-aligned on the window (a rectangle there)
        Rect rect;              // window rectangle when upright
    };
    std::vector<Item> items;
    // Layers whose front texture the last composition drew: held until its GPU work is done.
    std::vector<std::shared_ptr<GLLayer>> held;

    ~Compositor() {
        for (auto& [view, cached] : textures) {
            glDeleteTextures(1, &cached.texture);
        }
        releaseHeld();
    }

    void releaseHeld() {
        if (held.empty()) {
            return;
        }
        // The last composition has long been submitted; wait for it without any layer lock.
        glFinish();
        for (auto& layer : held) {
            layer->releaseFront();
        }
        held.clear();
    }

    // Vertex order (0,0), (w,0), (0,h), (w,h) as a triangle strip; any texCoords array must list
    // its corners in the same order. The texture-coordinate array is enabled only for this one
    // draw.
    void quad(float w, float h, const GLfloat* texCoords) {
        GLfloat vertices[8] = {0, 0, w, 0, 0, h, w, h};
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        if (texCoords) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (texCoords) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }

    // Returns 0 when there is no image or it is empty, so nothing textured is drawn. Otherwise it
    // uploads only when the texture is new or the version moved, e.g. cached version 3 and view at
    // 4 re-uploads into the same texture name.
    GLuint contentsTexture(View& view) {
        auto image = view.contents();
        if (!image || image->empty()) {
            return 0;
        }
        CachedTexture& cached = textures[&view];
        // A freed view's address can be taken by a new view, so an expired or different owner
        // marks the entry stale and its texture is deleted before reuse.
        if (cached.owner.expired() || cached.owner.lock().get() != &view) {
            if (cached.texture) {
                glDeleteTextures(1, &cached.texture);
            }
            cached = CachedTexture{};
            cached.owner = view.weak_from_this();
        }
        if (!cached.texture || cached.version != view.contentsVersion()) {
            if (!cached.texture) {
                glGenTextures(1, &cached.texture);
            }
            glBindTexture(GL_TEXTURE_2D, cached.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width, image->height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image->pixels.data());
            cached.version = view.contentsVersion();
        }
        return cached.texture;
    }

    // The visible views in drawing order, GL frames taken from their layers.
    void collect(View& view, const AffineTransform& toScreen, float alpha) {
        // A hidden view or a zero combined alpha prunes its whole subtree; alphas multiply down
        // the tree, so 0.5 under 0.5 draws at 0.25.
        if (view.hidden()) {
            return;
        }
        alpha *= std::clamp(view.alpha(), 0.0f, 1.0f);
        if (alpha <= 0.0f) {
            return;
        }
        Item item;
        item.view = &view;
        item.toScreen = view.toSuperview().then(toScreen);
        item.alpha = alpha;
        const AffineTransform& t = item.toScreen;
        constexpr float kEps = 1e-4f;
        // Upright covers both a plain scale (b and c near 0) and a quarter turn (a and d near 0),
        // which is the root's own portrait-to-window transform.
        item.upright = (std::abs(t.b) < kEps && std::abs(t.c) < kEps) ||
                       (std::abs(t.a) < kEps && std::abs(t.d) < kEps);
        if (item.upright) {
            Point p0 = t.apply({0, 0});
            Point p1 = t.apply({view.size().width, view.size().height});
            item.rect = {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p1.x - p0.x),
                         std::abs(p1.y - p0.y)};
        }
        if (view.kind() == View::Kind::GL) {
            const auto& layer = static_cast<GLView&>(view).layer();
            // Every GL view is held once per composition, even when acquireFront gives 0, so each
            // acquire is paired with one releaseFront.
            item.frame = layer->acquireFront();
            held.push_back(layer);
            // Opaque needs a real frame, an opaque layer and a combined alpha of exactly 1; any
            // fading makes the frame blend like the rest.
            item.opaque = item.frame && layer->opaque() && alpha >= 1.0f;
        }
        items.push_back(item);
        auto subviews = view.subviews();
        for (auto& sub : subviews) {
            collect(*sub, item.toScreen, alpha);
        }
    }

    static bool inside(const Rect& inner, const Rect& outer) {
        // Tolerates float rounding in the transformed corners, so a frame that exactly fills the
        // window still counts as covering it.
        constexpr float kEps = 0.01f;
        return inner.x >= outer.x - kEps && inner.y >= outer.y - kEps &&
               inner.x + inner.width <= outer.x + outer.width + kEps &&
               inner.y + inner.height <= outer.y + outer.height + kEps;
    }

    // Whether an opaque GL frame drawn after item i hides all of it.
    bool covered(std::size_t i) const {
        // Only upright items can be tested, and only items drawn later (on top) can hide this one;
        // a turned item is always drawn.
        const Item& item = items[i];
        if (!item.upright) {
            return false;
        }
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (items[j].opaque && items[j].upright && inside(item.rect, items[j].rect)) {
                return true;
            }
        }
        return false;
    }

    // Whether one opaque frame covers the whole window.
    bool windowCovered(const Rect& window) const {
        // Lets compose() skip the clear when one opaque frame fills the whole window.
        for (const Item& item : items) {
            if (item.opaque && item.upright && inside(window, item.rect)) {
                return true;
            }
        }
        return false;
    }

    // Draws in a fixed order: background, then contents texture, then GL frame, all through the
    // item's transform in view points.
    void draw(const Item& item) {
        View& view = *item.view;
        loadAffine(item.toScreen);
        float w = view.size().width, h = view.size().height;
        Color bg = view.backgroundColor();
        // An opaque frame hides the view's own background and contents.
        if (bg.a > 0.0f && !item.opaque) {
            glDisable(GL_TEXTURE_2D);
            glColor4f(bg.r, bg.g, bg.b, bg.a * item.alpha);
            quad(w, h, nullptr);
        }
        if (GLuint texture = item.opaque ? 0 : contentsTexture(view)) {
            static const GLfloat upright[8] = {0, 0, 1, 0, 0, 1, 1, 1};
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glColor4f(1, 1, 1, item.alpha);
            quad(w, h, upright);
        }
        if (item.frame) {
            // GL frames are stored bottom row first.
            static const GLfloat flipped[8] = {0, 1, 1, 1, 0, 0, 1, 0};
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, item.frame);
            glColor4f(1, 1, 1, item.alpha);
            // Blending is turned off so the frame's alpha channel cannot mix with what is under
            // it, then turned back on because compose() leaves blending on for the next items.
            if (item.opaque) {
                glDisable(GL_BLEND);
            }
            quad(w, h, flipped);
            if (item.opaque) {
                glEnable(GL_BLEND);
            }
        }
    }

    void purge() {
        // Drops textures whose views have been destroyed; views that merely stopped being visible
        // keep theirs.
        std::erase_if(textures, [](auto& entry) {
            if (entry.second.owner.expired()) {
                glDeleteTextures(1, &entry.second.texture);
                return true;
            }
            return false;
        });
    }
};

bool Display::initialize(bool headless, int scale) {
    // A second call succeeds at once and keeps the first call's headless and scale settings.
    if (displaySlot()) {
        return true;
    }
    if (headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logf("Display: cannot start video: %s", SDL_GetError());
        return false;
    }
    std::unique_ptr<Display> display(new Display());
    // Also headless when SDL itself picked the offscreen driver.
    display->m_headless = headless || std::string(SDL_GetCurrentVideoDriver()) == "offscreen";
    if (scale <= 0) {
        scale = 1;
        SDL_DisplayMode mode;
        if (!display->m_headless && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            // Leave room for window decorations and panels.
            scale = std::max(1, std::min((mode.w - 40) / kWidth, (mode.h - 100) / kHeight));
        }
    }
    display->m_scale = scale;  // headless: 1 unless a scale is asked for

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_Window* window = SDL_CreateWindow("QOR J5", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth * display->m_scale, kHeight * display->m_scale,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) {
        logf("Display: cannot open the window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        logf("Display: cannot make a GL ES 1.1 context: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    gl::startShareGroupEpoch();
    display->m_window = window;
    display->m_context = context;
    display->m_compositor = std::make_unique<Compositor>();
    display->m_root = std::make_shared<View>(Rect{0, 0, 320, 480});
    display->m_root->setBackgroundColor({0, 0, 0, 1});
    // No vsync wait without a visible window, so headless compositions run unthrottled.
    SDL_GL_SetSwapInterval(display->m_headless ? 0 : 1);
    if (!gl::loadExtensions()) {
        log("Display: the GL lacks framebuffer objects");
    }
    MainQueue::shared().bindToCurrentThread();
    displaySlot() = std::move(display);
    setGameWindowPlaceSource([]() -> std::optional<GameWindowPlace> {
        if (!displaySlot() || !displaySlot()->m_window) {
            return std::nullopt;
        }
        GameWindowPlace place;
        SDL_GetWindowPosition(static_cast<SDL_Window*>(displaySlot()->m_window), &place.x,
                              &place.y);
        place.scale = displaySlot()->m_scale;
        return place;
    });
    return true;
}

void Display::shutdown() {
    if (!displaySlot()) {
        return;
    }
    setGameWindowPlaceSource(nullptr);
    displaySlot().reset();
    // SDL video stays up until the process ends: unloading the GL driver early loses the
    // names that leak reports need, and a later initialize() reuses it.
}

bool Display::initialized() { return displaySlot() != nullptr; }

Display& Display::instance() { return *displaySlot(); }

// The compositor context has to be current before held layers are released and compositor textures
// deleted; the context is deleted only after the compositor and root are gone.
Display::~Display() {
    makeCompositorCurrent();
    m_compositor->releaseHeld();
    m_compositor.reset();
    m_root.reset();
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
}

void Display::makeCompositorCurrent() { gl::makeCurrent(m_window, m_context); }

void Display::setTitle(const std::string& title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(m_window), title.c_str());
}

void Display::compose(bool present) {
    m_root->updateIfNeeded();
    // Changes from here on are for the next composition.
    m_composedChange = View::changeCount();
    ++m_composeCount;
    makeCompositorCurrent();
    Compositor& c = *m_compositor;
    c.releaseHeld();
    c.items.clear();
    // Portrait screen points -> landscape window points: (x, y) -> (y, 320 - x).
    AffineTransform portraitToWindow{0, -1, 1, 0, 0, 320};
    c.collect(*m_root, portraitToWindow, 1.0f);

    if (gl::extensionsLoaded()) {
        // Draws to the window's framebuffer rather than any framebuffer object left bound.
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    glViewport(0, 0, w, h);
    if (!c.windowCovered({0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)})) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top-left origin in window points; the viewport maps them to drawable pixels, so scale 2
    // covers 960 x 640 pixels.
    glOrthof(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (!c.covered(i)) {
            c.draw(c.items[i]);
        }
    }
    // Items hold raw view pointers; clearing them keeps nothing pointing at views between
    // compositions.
    c.items.clear();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    c.purge();
    if (present) {
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
    }
}

// Reads the drawable, not the back buffer of a future frame; capture() composes first so this is
// the current tree.
Image Display::readWindow() {
    makeCompositorCurrent();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    Image image(w, h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first.
    for (int y = 0; y < h; ++y) {
        // Row y of the image comes from row h - 1 - y of the GL read.
        std::copy_n(&rows[static_cast<std::size_t>(h - 1 - y) * w * 4], static_cast<std::size_t>(w) * 4,
                    image.at(0, y));
    }
    // Alpha is forced to 255 because blending leaves the framebuffer's alpha channel with
    // arbitrary values.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        image.pixels[i] = 255;
    }
    return image;
}

// Composes without presenting, reads and encodes the frame, then swaps so the window shows it. The
// swap happens whether or not the write succeeds, and failure carries writeOutputFile's reason
// into why.
bool Display::capture(const std::string& pngPath, std::string* why) {
    compose(false);
    const std::vector<std::uint8_t> png = encodePng(readWindow());
    std::string failure = png.empty() ? "the window cannot be encoded as PNG" : "";
    const bool ok = failure.empty() && writeOutputFile(pngPath, png.data(), png.size(), failure);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
    if (ok) {
        logf("captured %s", pngPath.c_str());
    } else if (why) {
        *why = failure;
    }
    return ok;
}

}  // namespace platform
