#pragma once
// A 2D pass on the headless GL: a kSide x kSide framebuffer (or the size a fixture chooses) with the screens' projection
// (orthographic, one unit a pixel, y down), cleared to black, read back by screen point.
// Pictures and sprite animations are written into the test's bundle.

#include <array>
#include <string>
#include <vector>

#include "AnuWriter.h"
#include "Engine2dFixture.h"
#include "platform/Image.h"

class Headless2DDrawTest : public Headless2DResourceTest {
  protected:
    static constexpr int kSide = 128;
    virtual int targetWidth() const { return kSide; }
    virtual int targetHeight() const { return kSide; }

    void SetUp() override {
        Headless2DResourceTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(platform::gl::extensionsLoaded());
        glGenTextures(1, &m_target);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, targetWidth(), targetHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        platform::gl::GenFramebuffersOES(1, &m_framebuffer);
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
        platform::gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_TEXTURE_2D, m_target, 0);
        ASSERT_EQ(platform::gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES),
                  GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        glViewport(0, 0, targetWidth(), targetHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, float(targetWidth()), float(targetHeight()), 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        clear();
    }
    void TearDown() override {
        if (m_framebuffer) {
            platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
            platform::gl::DeleteFramebuffersOES(1, &m_framebuffer);
            glDeleteTextures(1, &m_target);
        }
        Headless2DResourceTest::TearDown();
    }

    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel at screen point (x, y) (y down) as drawn so far.
    std::array<int, 4> at(int x, int y) {
        std::uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, targetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // Whether the pixel is (r, g, b) within a small tolerance.
    ::testing::AssertionResult is(int x, int y, int r, int g, int b) {
        const std::array<int, 4> p = at(x, y);
        const int tolerance = 12;
        if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
            std::abs(p[2] - b) <= tolerance) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << p[0] << " " << p[1] << " " << p[2] << ", not "
               << r << " " << g << " " << b;
    }

    // A 64 x 64 atlas of four opaque 32 x 32 quadrants: red top-left, green top-right, blue
    // bottom-left, white bottom-right.
    void writeQuadrantAtlas(const std::string& name) {
        platform::Image image(64, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = image.at(x, y);
                const bool right = x >= 32, bottom = y >= 32;
                p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
                p[1] = right ? 255 : 0;
                p[2] = bottom ? 255 : 0;
                p[3] = 255;
            }
        }
        ASSERT_TRUE(platform::writePng(image, bundle.file(name)));
    }

    void writeAnuToBundle(const bundle::AnuFile& file, const std::string& name) {
        std::string error;
        ASSERT_TRUE(bundle::writeAnuFile(file, bundle.file(name), &error)) << error;
    }

    GLuint m_target = 0;
    GLuint m_framebuffer = 0;
};
