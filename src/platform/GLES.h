#pragma once
// OpenGL ES 1.1 with the framebuffer-object extension. The GLES 1 library does not export the
// OES entry points, so they are loaded once a context exists (Display does it).

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string>

namespace platform::gl {

extern PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffersOES;
extern PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffersOES;
extern PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES;
extern PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatusOES;
extern PFNGLFRAMEBUFFERTEXTURE2DOESPROC FramebufferTexture2DOES;
extern PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbufferOES;
extern PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffersOES;
extern PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffersOES;
extern PFNGLBINDRENDERBUFFEROESPROC BindRenderbufferOES;
extern PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorageOES;
extern PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameterivOES;

// Counts the program's GL share groups: a GL object name is good only while the count it was
// made under is still the current one.
unsigned int shareGroupEpoch();
void startShareGroupEpoch();

// Loads the pointers above; true when all were found. Needs a current context.
bool loadExtensions();
bool extensionsLoaded();

// Makes an SDL GL context (SDL_GLContext) current with its window (SDL_Window*, null for none)
// on the calling thread, even when SDL believes it current already: other GL users of the
// thread (the web dialogs' toolkit) change the thread's EGL context without SDL knowing. False
// on failure.
bool makeCurrent(void* window, void* context);

// What the GL offers, read once a context is current.
struct Capabilities {
    std::string version;
    std::string renderer;
    std::string extensions;
    int maxLights = 0;
    int maxTextureSize = 0;
    float pointSizeMin = 0.0f;
    float pointSizeMax = 0.0f;
    bool hasExtension(const std::string& name) const;
};
const Capabilities& capabilities();

}  // namespace platform::gl
