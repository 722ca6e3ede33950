#pragma once
// A panel that draws with OpenGL ES 1.1 on the game thread. Its context and framebuffer (colour
// storage from the view's layer, 16-bit depth) are made on the main thread when the view is made,
// then released there; the game thread waits for that surface before the first loading step and
// makes the context current before every loading step and every draw.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/GCPanel.h"
#include "platform/GLES.h"

namespace platform {
class GLContext;
class GLLayer;
}  // namespace platform

class GCEAGLPanel : public GCPanel {
  public:
    explicit GCEAGLPanel(std::string name, std::shared_ptr<GCLoadingPanel> loadingPanel = nullptr);
    ~GCEAGLPanel() override;

    // Main thread, when the view is made: sets up context and framebuffer once.
    GCView* adapterInitWithFrame(GCView& view, platform::Rect frame) override;
    bool setupContext(const std::shared_ptr<platform::GLLayer>& layer);
    // With the context current.
    bool createFramebuffer();
    void destroyFramebuffer();
    // Game thread: waits for the surface before the first step, then makes the context current.
    void beforeLoad(int percentage) override;
    // Game thread: makes the context current, binds the framebuffer, draws and presents.
    void adapterDrawRect(GCView& view, platform::Rect rect) override;
    // Game thread, first draw only.
    virtual void setupView(GCView& view) { (void)view; }
    void adapterLayoutSubviews(GCView& view) override { layoutSubviews(view); }
    // Game thread: frees the framebuffer and the context.
    void tearDown() override;

    // Waits (wall time) until the main thread has attempted the set-up; false on time-out or
    // when the wait was abandoned.
    bool waitForSurface(double seconds);
    // Longest wait for the surface before the first loading step, in seconds (10 by default).
    static double surfaceWaitSeconds();
    static void setSurfaceWaitSeconds(double seconds);
    // Any thread, when the game stops: every panel alive now stops waiting for its surface
    // (it then draws nothing). Panels made later wait as usual.
    static void abandonSurfaceWaits();

    int backingWidth() const { return m_backingWidth; }
    int backingHeight() const { return m_backingHeight; }
    GLuint viewFramebuffer() const { return m_viewFramebuffer; }
    GLuint viewRenderbuffer() const { return m_viewRenderbuffer; }
    GLuint depthRenderbuffer() const { return m_depthRenderbuffer; }
    bool hasSetupContext() const { return m_hasSetupContext; }
    bool hasSetupView() const { return m_hasSetupView; }
    platform::GLContext* context() const { return m_context.get(); }

  private:
    void signalSurfaceReady();
    void releaseContext();

    int m_backingWidth = 0;
    int m_backingHeight = 0;
    std::unique_ptr<platform::GLContext> m_context;
    GLuint m_viewRenderbuffer = 0;
    GLuint m_viewFramebuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    bool m_hasSetupContext = false;
    bool m_hasSetupView = false;
    std::shared_ptr<platform::GLLayer> m_layer;

    std::mutex m_readyMutex;
    std::condition_variable m_readyChanged;
    bool m_surfaceReady = false;      // the set-up was attempted on the main thread
    bool m_surfaceAbandoned = false;  // the game stopped while it might wait
    bool m_waitedForSurface = false;  // game thread
};
