#pragma once
// A view whose contents are drawn with OpenGL ES by another thread. The drawing thread renders
// into a framebuffer whose colour renderbuffer takes its storage from the layer; presenting
// copies the frame into a free texture of the layer (in the share group), finishes it and
// publishes it as the front one. The compositor holds the front texture while it draws it; with
// three textures a present always has one that is neither shown nor held, so neither side waits
// for the other's GPU work under the layer's lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/GLES.h"
#include "platform/View.h"

namespace platform {

class GLLayer {
public:
    GLLayer(int width, int height) : m_width(width), m_height(height) {}
    // New size in pixels; the textures follow at the next present().
    void setSize(int width, int height);
    ~GLLayer();
    GLLayer(const GLLayer&) = delete;
    GLLayer& operator=(const GLLayer&) = delete;

    // Size in pixels of the colour storage.
    int width() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_width;
    }
    int height() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_height;
    }

    // An opaque layer's frames are shown as they are, without blending (their alpha ignored).
    void setOpaque(bool opaque) { m_opaque.store(opaque); }
    bool opaque() const { return m_opaque.load(); }

    // Drawing thread, its context current, the framebuffer holding the frame bound: copies its
    // colour into a free texture (made on first use), finishes, and publishes it as the front
    // one. False on failure.
    bool present();

    // Compositor (main thread): the front texture (0 before the first present), held until
    // releaseFront(): no present writes it meanwhile. Call releaseFront() once the GPU is done
    // with it (after a finish); the lock is only taken for the hand-over.
    GLuint acquireFront();
    // Compositor, its context current: ends the hold; frees textures a resize left behind.
    void releaseFront();
    // Frames presented so far.
    unsigned presentCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presentCount;
    }

private:
    static constexpr int kTextures = 3;
    mutable std::mutex m_mutex;
    int m_width;
    int m_height;
    std::atomic<bool> m_opaque{false};
    GLuint m_textures[kTextures] = {0, 0, 0};
    GLuint m_front = 0;             // newest published texture, 0 before the first present
    GLuint m_held = 0;              // held by the compositor, 0 when none
    std::vector<GLuint> m_retired;  // replaced by a resize while held; freed at release
    unsigned m_presentCount = 0;
    int m_textureWidth = 0;  // size the textures were made with
    int m_textureHeight = 0;
};

class GLView : public View {
public:
    // The layer's pixel size is the view's size in points (1 pixel per point).
    explicit GLView(Rect frame);
    Kind kind() const override { return Kind::GL; }
    const std::shared_ptr<GLLayer>& layer() const { return m_layer; }
    // Keeps the layer's size equal to the view's size.
    void setFrame(Rect frame) override;

private:
    std::shared_ptr<GLLayer> m_layer;
};

}  // namespace platform
