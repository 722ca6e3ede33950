#include "platform/GLContext.h"

#include <SDL2/SDL.h>

#include "platform/Display.h"
#include "platform/GLView.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace platform {

struct GLContext::Impl {
    SDL_Window* surface = nullptr;  // hidden 1 x 1 window the context is current on
    SDL_GLContext context = nullptr;
    std::shared_ptr<GLLayer> drawable;
};

namespace {
thread_local GLContext* t_current = nullptr;
}

std::unique_ptr<GLContext> GLContext::create() {
    if (!Display::initialized()) {
        log("GLContext: no display");
        return nullptr;
    }
    Display& display = Display::instance();
    // Share with the compositor's context: it must be current while the new one is made.
    display.makeCompositorCurrent();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_Window* surface = SDL_CreateWindow("gl", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!surface) {
        logf("GLContext: cannot make a drawing surface: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(surface);
    if (!context) {
        logf("GLContext: cannot make a context: %s", SDL_GetError());
        SDL_DestroyWindow(surface);
        display.makeCompositorCurrent();
        return nullptr;
    }
    std::unique_ptr<GLContext> result(new GLContext());
    result->m_impl = std::make_unique<Impl>();
    result->m_impl->surface = surface;
    result->m_impl->context = context;
    // SDL made the new context current on this thread: give the thread back its compositor.
    display.makeCompositorCurrent();
    t_current = nullptr;
    return result;
}

GLContext::~GLContext() {
    if (t_current == this) {
        clearCurrent();
    }
    SDL_Window* surface = m_impl->surface;
    SDL_GLContext context = m_impl->context;
    auto destroy = [surface, context] {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(surface);
        if (Display::initialized()) {
            Display::instance().makeCompositorCurrent();
        }
    };
    // Windows belong to the main thread.
    if (MainQueue::shared().isMainThread()) {
        destroy();
    } else {
        MainQueue::shared().post(destroy);
    }
}

bool GLContext::makeCurrent() {
    if (!gl::makeCurrent(m_impl->surface, m_impl->context)) {
        logf("GLContext: cannot make current: %s", SDL_GetError());
        return false;
    }
    t_current = this;
    return true;
}

void GLContext::clearCurrent() {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    t_current = nullptr;
}

GLContext* GLContext::current() { return t_current; }

bool GLContext::renderbufferStorageFromLayer(const std::shared_ptr<GLLayer>& layer) {
    if (!layer || !gl::extensionsLoaded()) {
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, layer->width(), layer->height());
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    m_impl->drawable = layer;
    return true;
}

bool GLContext::presentRenderbuffer() {
    if (!m_impl->drawable) {
        return false;
    }
    return m_impl->drawable->present();
}

}  // namespace platform
