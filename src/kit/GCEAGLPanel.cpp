#include "kit/GCEAGLPanel.h"

#include <atomic>
#include <chrono>
#include <set>

#include "kit/GCDebugLog.h"
#include "kit/GCEAGLView.h"
#include "kit/GCFormat.h"
#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/MainQueue.h"

namespace {

// Every GL panel alive, for abandonSurfaceWaits.
std::mutex g_panelsMutex;
std::set<GCEAGLPanel*> g_panels;

}  // namespace

GCEAGLPanel::GCEAGLPanel(std::string name, std::shared_ptr<GCLoadingPanel> loadingPanel)
    : GCPanel(std::move(name), std::move(loadingPanel)) {
    setIs3D(true);
    std::lock_guard<std::mutex> lock(g_panelsMutex);
    g_panels.insert(this);
}

GCEAGLPanel::~GCEAGLPanel() {
    {
        std::lock_guard<std::mutex> lock(g_panelsMutex);
        g_panels.erase(this);
    }
    releaseContext();
}

void GCEAGLPanel::abandonSurfaceWaits() {
    std::lock_guard<std::mutex> lock(g_panelsMutex);
    for (GCEAGLPanel* panel : g_panels) {
        {
            std::lock_guard<std::mutex> ready(panel->m_readyMutex);
            panel->m_surfaceAbandoned = true;
        }
        panel->m_readyChanged.notify_all();
    }
}

GCView* GCEAGLPanel::adapterInitWithFrame(GCView& view, platform::Rect) {
    auto* glView = dynamic_cast<GCEAGLView*>(&view);
    m_layer = glView ? glView->layer() : nullptr;
    if (m_hasSetupContext) {
        return &view;
    }
    m_hasSetupContext = true;
    if (!m_layer || !setupContext(m_layer)) {
        debuglog("failed to setup context");
    }
    signalSurfaceReady();
    return &view;
}

bool GCEAGLPanel::setupContext(const std::shared_ptr<platform::GLLayer>& layer) {
    // The layer gives the colour storage in createFramebuffer; its frames are opaque.
    if (layer) {
        layer->setOpaque(true);
    }
    m_context = platform::GLContext::create();
    bool ok = false;
    if (m_context && m_context->makeCurrent()) {
        destroyFramebuffer();
        ok = createFramebuffer();
        // The game thread makes the context current from now on.
        platform::GLContext::clearCurrent();
        if (platform::Display::initialized()) {
            platform::Display::instance().makeCompositorCurrent();
        }
        if (ok) {
            debuglog("init eagl panel");
        }
    }
    return ok;
}

bool GCEAGLPanel::createFramebuffer() {
    namespace gl = platform::gl;
    if (!gl::extensionsLoaded() && !gl::loadExtensions()) {
        debuglog("Unsupported framebuffer format");
        return false;
    }
    gl::GenFramebuffersOES(1, &m_viewFramebuffer);
    gl::GenRenderbuffersOES(1, &m_viewRenderbuffer);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_viewFramebuffer);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, m_viewRenderbuffer);
    m_context->renderbufferStorageFromLayer(m_layer);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                   GL_RENDERBUFFER_OES, m_viewRenderbuffer);
    gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES,
                                      &m_backingWidth);
    gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES,
                                      &m_backingHeight);
    gl::GenRenderbuffersOES(1, &m_depthRenderbuffer);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthRenderbuffer);
    gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_backingWidth,
                               m_backingHeight);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                   m_depthRenderbuffer);
    GLenum status = gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE_OES:
            return true;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES:
            debuglog("Framebuffer incomplete attachment");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES:
            debuglog("Framebuffer incomplete, missing attachment");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES:
            debuglog("Framebuffer incomplete, attached images must have same dimensions");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES:
            debuglog("Framebuffer incomplete, attached images must have same format");
            break;
        case GL_FRAMEBUFFER_UNSUPPORTED_OES:
            debuglog("Unsupported framebuffer format");
            break;
        default:
            debuglog(GCFormat("Unknown Error: %d, glGetError=%d", static_cast<int>(status),
                              static_cast<int>(glGetError())));
            break;
    }
    return false;
}

void GCEAGLPanel::destroyFramebuffer() {
    namespace gl = platform::gl;
    if (!gl::extensionsLoaded()) {
        m_viewFramebuffer = m_viewRenderbuffer = m_depthRenderbuffer = 0;
        return;
    }
    if (m_viewFramebuffer) {
        gl::DeleteFramebuffersOES(1, &m_viewFramebuffer);
        m_viewFramebuffer = 0;
    }
    if (m_viewRenderbuffer) {
        gl::DeleteRenderbuffersOES(1, &m_viewRenderbuffer);
        m_viewRenderbuffer = 0;
    }
    if (m_depthRenderbuffer) {
        gl::DeleteRenderbuffersOES(1, &m_depthRenderbuffer);
        m_depthRenderbuffer = 0;
    }
}

void GCEAGLPanel::signalSurfaceReady() {
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_surfaceReady = true;
    }
    m_readyChanged.notify_all();
}

bool GCEAGLPanel::waitForSurface(double seconds) {
    std::unique_lock<std::mutex> lock(m_readyMutex);
    m_readyChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return m_surfaceReady || m_surfaceAbandoned; });
    return m_surfaceReady;
}

namespace {
std::atomic<double> g_surfaceWaitSeconds{10.0};
}  // namespace

double GCEAGLPanel::surfaceWaitSeconds() {
    return g_surfaceWaitSeconds.load();
}

void GCEAGLPanel::setSurfaceWaitSeconds(double seconds) {
    g_surfaceWaitSeconds.store(seconds);
}

void GCEAGLPanel::beforeLoad(int) {
    if (!m_waitedForSurface) {
        m_waitedForSurface = true;
        const double limit = surfaceWaitSeconds();
        if (!waitForSurface(limit)) {
            std::lock_guard<std::mutex> lock(m_readyMutex);
            if (m_surfaceAbandoned) {
                debuglog(GCFormat("panel %s: stopped while waiting for its GL surface",
                                  name().c_str()));
            } else {
                debuglog(GCFormat("panel %s: GL surface not ready after %.2f s, drawing nothing",
                                  name().c_str(), limit));
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_readyMutex);  // the set-up is done or given up
    if (m_surfaceReady && m_context) {
        m_context->makeCurrent();
    }
}

void GCEAGLPanel::adapterDrawRect(GCView& view, platform::Rect rect) {
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        if (!m_surfaceReady || !m_context) {
            return;  // no surface: nothing to draw into
        }
    }
    if (!m_context->makeCurrent()) {
        return;
    }
    if (!m_hasSetupView) {
        m_hasSetupView = true;
        setupView(view);
    }
    namespace gl = platform::gl;
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_viewFramebuffer);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, m_viewRenderbuffer);
    drawRectInView(rect, view);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_viewFramebuffer);
    m_context->presentRenderbuffer();
}

void GCEAGLPanel::tearDown() {
    releaseContext();
}

void GCEAGLPanel::releaseContext() {
    std::unique_ptr<platform::GLContext> context;
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        context = std::move(m_context);
    }
    if (!context) {
        return;
    }
    if (context->makeCurrent()) {
        destroyFramebuffer();
    }
    platform::GLContext::clearCurrent();
    if (platform::MainQueue::shared().isMainThread() && platform::Display::initialized()) {
        platform::Display::instance().makeCompositorCurrent();
    }
    debuglog(GCFormat("eaglpanel dealloc, context retain count=%d", 1));
    context.reset();
    m_layer.reset();
}
