#include <gtest/gtest.h>

#include "Engine2dFixture.h"
#include "PVRWriter.h"
#include "engine3d/Engine3dTestSupport.h"
#include "engine3d/TextureFixtures.h"
#include "platform/Jpeg.h"

namespace {
using Headless2DTextureTest = Headless2DResourceTest;

bool writeJpeg(const platform::Image& image, const std::string& path) {
    const auto bytes = platform::encodeJpeg(image, 95);
    return !bytes.empty() && platform::writeFileAtomically(path, bytes.data(), bytes.size());
}
}  // namespace

TEST_F(Headless2DTextureTest, PictureSizesAndPixelKinds) {
    struct Case {
        const char* name;
        int width, height;
        bool alpha, jpeg;
        unsigned textureWidth, textureHeight;
        GLenum format, type;
    } cases[] = {
        {"alpha.png", 480, 320, true, false, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE},
        {"plain.png", 480, 320, false, false, 512, 512, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {"square.jpg", 256, 256, false, true, 256, 256, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {"wide.PNG", 2048, 600, false, false, 1024, 512, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {"one.png", 1, 1, true, false, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE},
        {"odd.JPG", 3, 5, false, true, 4, 8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Image image = gradient(c.width, c.height, c.alpha ? 200 : 255);
        const std::string path = bundle.file(c.name);
        ASSERT_TRUE(c.jpeg ? writeJpeg(image, path)
                           : c.alpha ? platform::writePng(image, path) : writeRgbPng(image, path));
        const int id = manager().createResourceTexture(c.name);
        ASSERT_NE(id, -1);
        M2DResourceTexture& t = *texture(id);
        EXPECT_EQ(t.getStatus(), 1);
        EXPECT_EQ(t.getMipCount(), 1);
        EXPECT_EQ(t.getImageWidth(), c.width);
        EXPECT_EQ(t.getImageHeight(), c.height);
        const PVRTextureLevel level = t.getMipMapTexture(0);
        EXPECT_EQ(level.width, c.textureWidth);
        EXPECT_EQ(level.height, c.textureHeight);
        EXPECT_EQ(level.format, c.format);
        EXPECT_EQ(level.dataType, c.type);
        EXPECT_TRUE(glIsTexture(t.getOPENGLTextureID()));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Headless2DTextureTest, PicturesAreStoredBottomUpAndUnpremultiplied) {
    // Straight (127, 63, 0, 128) premultiplies to (64, 32, 0, 128) and comes back as
    // (127, 63, 0, 128); the bottom row is texture row 0, the picture in the lower left.
    platform::Image image(3, 2);
    image.fill(127, 63, 0, 128);
    image.at(0, 1)[2] = 255;  // bottom left: opaque, blue
    image.at(0, 1)[3] = 255;
    image.at(2, 0)[3] = 0;    // top right: clear
    ASSERT_TRUE(platform::writePng(image, bundle.file("p.png")));
    const int id = manager().createResourceTexture("p.png");
    ASSERT_NE(id, -1);
    const auto texels = readBack(*texture(id), 4, 2);
    if (texels.empty()) {
        GTEST_SKIP() << "no framebuffer read-back";
    }
    auto at = [&](int x, int y) { return &texels[(std::size_t(y) * 4 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 255);
    EXPECT_EQ(at(1, 0)[0], 127);
    EXPECT_EQ(at(1, 0)[1], 63);
    EXPECT_EQ(at(1, 0)[3], 128);
    EXPECT_EQ(at(2, 1)[3], 0);
    EXPECT_EQ(at(3, 0)[3], 0);  // padding
}

TEST_F(Headless2DTextureTest, LoaderIsChosenByName) {
    ASSERT_TRUE(platform::writePng(gradient(4, 4), bundle.file("anim.gif")));
    bundle.write("broken.png", "no picture here");
    const platform::Image image = gradient(8, 4);
    ASSERT_TRUE(bundle::writePvrFile(image, bundle::PvrPixelType::RGBA4444, true,
                                     bundle.file("t.pvr")));
    LogCapture log;

    // Another extension: loaded, no texture.
    const int gif = manager().createResourceTexture("anim.gif");
    ASSERT_NE(gif, -1);
    EXPECT_EQ(texture(gif)->getStatus(), 1);
    EXPECT_EQ(texture(gif)->getMipCount(), 0);
    EXPECT_EQ(texture(gif)->getOPENGLTextureID(), M2DResourceTexture::kNoTexture);

    // A bundle picture that cannot be decoded counts as loaded, without texture, 0 x 0.
    const int broken = manager().createResourceTexture("broken.png");
    ASSERT_NE(broken, -1);
    EXPECT_EQ(texture(broken)->getOPENGLTextureID(), M2DResourceTexture::kNoTexture);
    EXPECT_EQ(texture(broken)->getImageWidth(), 0);
    EXPECT_EQ(log.count("Fail " + bundle.file("broken.png")), 1);

    // PVR: every level uploaded as stored.
    const int pvr = manager().createResourceTexture("t.pvr");
    ASSERT_NE(pvr, -1);
    M2DResourceTexture& t = *texture(pvr);
    EXPECT_EQ(t.getMipCount(), 4);  // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(t.getImageWidth(), 8);
    EXPECT_EQ(t.getImageHeight(), 4);
    EXPECT_EQ(t.getMipMapTexture(2).width, 2u);
    EXPECT_EQ(t.getMipMapTexture(0).dataType, GLenum(GL_UNSIGNED_SHORT_4_4_4_4));
    EXPECT_EQ(t.getMipMapTexture(0).data, nullptr);
    EXPECT_TRUE(glIsTexture(t.getOPENGLTextureID()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    t.unload();
    EXPECT_EQ(t.getOPENGLTextureID(), M2DResourceTexture::kNoTexture);
    EXPECT_EQ(t.getStatus(), 0);
    EXPECT_EQ(t.getMipCount(), 0);
}
