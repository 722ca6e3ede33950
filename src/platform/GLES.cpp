#include "platform/GLES.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <mutex>

namespace platform::gl {

PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffersOES = nullptr;
PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffersOES = nullptr;
PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatusOES = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DOESPROC FramebufferTexture2DOES = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbufferOES = nullptr;
PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffersOES = nullptr;
PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffersOES = nullptr;
PFNGLBINDRENDERBUFFEROESPROC BindRenderbufferOES = nullptr;
PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorageOES = nullptr;
PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameterivOES = nullptr;

namespace {
std::mutex g_mutex;
bool g_loaded = false;
std::atomic<unsigned int> g_epoch{0};
Capabilities g_caps;

template <typename T>
bool load(T& slot, const char* name) {
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return slot != nullptr;
}

std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}
}  // namespace

unsigned int shareGroupEpoch() {
    return g_epoch.load(std::memory_order_acquire);
}

void startShareGroupEpoch() {
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

bool loadExtensions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loaded) {
        return true;
    }
    bool ok = true;
    ok &= load(GenFramebuffersOES, "glGenFramebuffersOES");
    ok &= load(DeleteFramebuffersOES, "glDeleteFramebuffersOES");
    ok &= load(BindFramebufferOES, "glBindFramebufferOES");
    ok &= load(CheckFramebufferStatusOES, "glCheckFramebufferStatusOES");
    ok &= load(FramebufferTexture2DOES, "glFramebufferTexture2DOES");
    ok &= load(FramebufferRenderbufferOES, "glFramebufferRenderbufferOES");
    ok &= load(GenRenderbuffersOES, "glGenRenderbuffersOES");
    ok &= load(DeleteRenderbuffersOES, "glDeleteRenderbuffersOES");
    ok &= load(BindRenderbufferOES, "glBindRenderbufferOES");
    ok &= load(RenderbufferStorageOES, "glRenderbufferStorageOES");
    ok &= load(GetRenderbufferParameterivOES, "glGetRenderbufferParameterivOES");

    g_caps.version = glText(GL_VERSION);
    g_caps.renderer = glText(GL_RENDERER);
    g_caps.extensions = glText(GL_EXTENSIONS);
    glGetIntegerv(GL_MAX_LIGHTS, &g_caps.maxLights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_caps.maxTextureSize);
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    g_caps.pointSizeMin = range[0];
    g_caps.pointSizeMax = range[1];
    g_loaded = ok;
    return ok;
}

bool extensionsLoaded() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_loaded;
}

const Capabilities& capabilities() { return g_caps; }

bool makeCurrent(void* window, void* context) {
    auto* sdlWindow = static_cast<SDL_Window*>(window);
    auto sdlContext = static_cast<SDL_GLContext>(context);
    // SDL skips the call for the context it last made current here. Its EGL back ends (all
    // that offer GL ES 1.1) hand out the EGLContext itself as the context.
    if (sdlContext && SDL_GL_GetCurrentContext() == sdlContext &&
        SDL_GL_GetCurrentWindow() == sdlWindow &&
        eglGetCurrentContext() != static_cast<EGLContext>(sdlContext)) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    return SDL_GL_MakeCurrent(sdlWindow, sdlContext) == 0;
}

bool Capabilities::hasExtension(const std::string& name) const {
    std::size_t pos = 0;
    while ((pos = extensions.find(name, pos)) != std::string::npos) {
        std::size_t end = pos + name.size();
        bool startOk = pos == 0 || extensions[pos - 1] == ' ';
        bool endOk = end == extensions.size() || extensions[end] == ' ';
        if (startOk && endOk) {
            return true;
        }
        pos = end;
    }
    return false;
}

}  // namespace platform::gl
