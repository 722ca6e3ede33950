/*
 * Gives each 2D resource test a headless GL display, a temporary bundle folder and freshly reset
 * resource state, and puts the earlier bundle folder back afterwards. SetUp skips the test when no
 * headless display starts; otherwise it pins the driver libraries, swaps the bundle folder, and
 * resets the packed image data and then the resource manager. TearDown resets the two in the
 * reverse order before shutting the display down. Tests reach textures through the manager
 * singleton and can read a texture's texels back through a temporary framebuffer.
 */
#pragma once
// A headless GL context and a bundle in a temporary folder for the 2D resource tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PinGLDriver.h"
#include "TempDir.h"
#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourcePackedImageData.h"
#include "engine2d/M2DResourceTexture.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"

class Headless2DResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        testing_gl::pinDriverLibraries();
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        M2DResourcePackedImageData::_reset();
        M2DResourceManager::_reset();
    }
    void TearDown() override {
        M2DResourceManager::_reset();
        M2DResourcePackedImageData::_reset();
        // An empty saved folder is not restored, so the bundle folder then stays at the temporary
        // one.
        if (!m_oldBundle.empty()) {
            platform::setBundleDir(m_oldBundle);
        }
        platform::Display::shutdown();
    }

    static M2DResourceManager& manager() { return *M2DResourceManager::Instance(); }
    static M2DResourceTexture* texture(int id) {
        // A null from getResource stays null through the cast.
        return static_cast<M2DResourceTexture*>(manager().getResource(M2DResourceType_Texture, id));
    }

    // The texture's texels as RGBA, read through a framebuffer; empty when GL cannot.
    static std::vector<std::uint8_t> readBack(M2DResourceTexture& t, int width, int height) {
        if (!platform::gl::extensionsLoaded()) {
            return {};
        }
        GLuint framebuffer = 0;
        platform::gl::GenFramebuffersOES(1, &framebuffer);
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        platform::gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_TEXTURE_2D, t.getOPENGLTextureID(), 0);
        std::vector<std::uint8_t> texels;
        if (platform::gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) ==
            GL_FRAMEBUFFER_COMPLETE_OES) {
            // Texels are read only from a complete framebuffer, so any other status returns an
            // empty vector; the size is computed in size_t, for example 16 x 8 texels give 512
            // bytes.
            texels.resize(std::size_t(width) * height * 4);
            // With a pack alignment of 1, each row is exactly width x 4 bytes, which matches the
            // buffer for any width.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        // The default framebuffer is bound again before the temporary one is deleted, so later
        // drawing does not target it.
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        platform::gl::DeleteFramebuffersOES(1, &framebuffer);
        return texels;
    }

    TempDir bundle;
    std::string m_oldBundle;
};
