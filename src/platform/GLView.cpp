#include "platform/GLView.h"

#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/MainQueue.h"

namespace platform {

GLLayer::~GLLayer() {
    std::vector<GLuint> textures(m_retired);
    for (GLuint texture : m_textures) {
        if (texture) {
            textures.push_back(texture);
        }
    }
    if (textures.empty()) {
        return;
    }
    auto release = [textures] {
        if (Display::initialized()) {
            Display::instance().makeCompositorCurrent();
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        }
    };
    if (MainQueue::shared().isMainThread()) {
        release();
    } else if (GLContext::current()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    } else {
        MainQueue::shared().post(release);
    }
}

void GLLayer::setSize(int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_width = width;
    m_height = height;
}

bool GLLayer::present() {
    GLint previousTexture = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    std::unique_lock<std::mutex> lock(m_mutex);
    const int width = m_width;
    const int height = m_height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (m_textureWidth != width || m_textureHeight != height || !m_textures[0]) {
        // The compositor may be drawing the held texture: it frees that one at release.
        for (GLuint& texture : m_textures) {
            if (texture && texture == m_held) {
                m_retired.push_back(texture);
            } else if (texture) {
                glDeleteTextures(1, &texture);
            }
            texture = 0;
        }
        glGenTextures(kTextures, m_textures);
        for (GLuint texture : m_textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
        m_textureWidth = width;
        m_textureHeight = height;
        m_front = 0;
    }
    GLuint target = 0;
    for (GLuint texture : m_textures) {
        if (texture != m_front && texture != m_held) {
            target = texture;
            break;
        }
    }
    lock.unlock();
    // Neither shown nor held: written without the lock.
    glBindTexture(GL_TEXTURE_2D, target);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glFinish();
    lock.lock();
    if (m_textureWidth == width && m_textureHeight == height) {
        m_front = target;
        ++m_presentCount;
    }
    lock.unlock();
    View::noteChange();
    return true;
}

GLuint GLLayer::acquireFront() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = m_front;
    return m_held;
}

void GLLayer::releaseFront() {
    std::vector<GLuint> retired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = 0;
        retired.swap(m_retired);
    }
    if (!retired.empty()) {
        glDeleteTextures(static_cast<GLsizei>(retired.size()), retired.data());
    }
}

GLView::GLView(Rect frame) : View(frame) {
    m_layer = std::make_shared<GLLayer>(static_cast<int>(frame.width), static_cast<int>(frame.height));
}

void GLView::setFrame(Rect frame) {
    View::setFrame(frame);
    if (m_layer) {
        m_layer->setSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    }
}

}  // namespace platform
