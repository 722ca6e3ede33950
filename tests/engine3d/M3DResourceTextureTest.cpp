#include <gtest/gtest.h>

#include <cstring>

#include "Engine3dTestSupport.h"
#include "PVRWriter.h"
#include "TempDir.h"
#include "TextureFixtures.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DResourceTexture.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace {

using Texels = std::vector<std::uint8_t>;

const std::uint8_t* texelAt(const M3DResourceTexture::PreparedImage& p, int x, int y) {
    return &p.texels[(static_cast<std::size_t>(y) * p.width + x) * (p.alpha ? 4 : 2)];
}

std::uint16_t rgb565(const M3DResourceTexture::PreparedImage& p, int x, int y) {
    std::uint16_t v;
    std::memcpy(&v, texelAt(p, x, y), 2);
    return v;
}

}  // namespace

TEST(M3DResourceTextureTest, PicturesArePaddedFlippedAndHalved) {
    struct Case {
        int width, height;
        int textureWidth, textureHeight;
    } cases[] = {
        {300, 200, 512, 256},  {1, 1, 1, 1}, {2048, 512, 1024, 256},
        {1500, 100, 1024, 64}, {4, 4, 4, 4}, {3, 1, 4, 1},
    };
    for (const Case& c : cases) {
        const auto prepared = M3DResourceTexture::prepareImage(gradient(c.width, c.height), false);
        EXPECT_EQ(prepared.width, c.textureWidth) << c.width << "x" << c.height;
        EXPECT_EQ(prepared.height, c.textureHeight) << c.width << "x" << c.height;
        EXPECT_EQ(prepared.texels.size(), std::size_t(c.textureWidth) * c.textureHeight * 2);
    }

    // 300 x 200 with alpha: the picture's bottom row first, in the first 200 rows and 300
    // columns; clear texels beyond take the last visible colour.
    const auto p = M3DResourceTexture::prepareImage(gradient(300, 200), true);
    ASSERT_TRUE(p.alpha);
    ASSERT_EQ(p.texels.size(), 512u * 256 * 4);
    EXPECT_EQ(texelAt(p, 0, 0)[1], 199);  // picture row 199
    EXPECT_EQ(texelAt(p, 0, 199)[1], 0);  // picture row 0
    EXPECT_EQ(texelAt(p, 299, 199)[0], 299 % 256);
    EXPECT_EQ(texelAt(p, 299, 0)[3], 255);
    const std::uint8_t* pad = texelAt(p, 300, 0);
    EXPECT_EQ(pad[3], 0);
    EXPECT_EQ(pad[0], 299 % 256);
    EXPECT_EQ(pad[1], 199);
    EXPECT_EQ(texelAt(p, 0, 200)[3], 0);

    // 2048 x 2048 without alpha: 1024 x 1024 RGB 565, each texel the mean of 2 x 2 pixels.
    platform::Image big(2048, 2048);
    big.fill(0, 0, 0, 255);
    big.at(2, 0)[0] = 255;
    big.at(3, 0)[0] = 255;
    big.at(2, 1)[0] = 255;
    big.at(3, 1)[0] = 255;
    big.at(4, 2047)[2] = 255;
    const auto halved = M3DResourceTexture::prepareImage(big, false);
    EXPECT_EQ(halved.width, 1024);
    EXPECT_EQ(rgb565(halved, 1, 1023), 0xF800);  // picture (2..3, 0..1), top row last
    EXPECT_EQ(rgb565(halved, 2, 0), 0x0008);     // blue (255 + 0 + 0 + 0) / 4 = 64, 64 >> 3 = 8
    EXPECT_EQ(rgb565(halved, 0, 0), 0);
}

TEST(M3DResourceTextureTest, ClearTexelsAndUnpremultiply) {
    EXPECT_EQ(M3DResourceTexture::unpremultiply(64, 128), 127);
    EXPECT_EQ(M3DResourceTexture::unpremultiply(32, 128), 63);
    // 128 / (128 / 255) is 254.99998 in float: truncated.
    EXPECT_EQ(M3DResourceTexture::unpremultiply(128, 128), 254);
    EXPECT_EQ(M3DResourceTexture::unpremultiply(200, 255), 200);
    EXPECT_EQ(M3DResourceTexture::unpremultiply(9, 0), 0);

    // Row of a clear texel, an opaque one and a clear one: the first stays black.
    platform::Image row(3, 1);
    std::uint8_t pixels[] = {50, 60, 70, 0, 200, 100, 50, 255, 10, 20, 30, 0};
    std::memcpy(row.pixels.data(), pixels, sizeof pixels);
    const auto p = M3DResourceTexture::prepareImage(row, true);
    ASSERT_EQ(p.width, 4);
    const Texels expected = {0, 0, 0, 0, 200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 0};
    EXPECT_EQ(p.texels, expected);
}

// The unscaled picture is prepared without a premultiplied copy: every texel must equal what the
// premultiply, flip and unpremultiply through that copy gives, padding and clear texels included.
TEST(M3DResourceTextureTest, UnscaledPicturesGiveTheRoundTripsTexels) {
    auto reference = [](const platform::Image& image, bool alpha, int tw, int th) {
        std::vector<std::uint8_t> drawn(std::size_t(tw) * th * 4, 0);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.at(x, y);
                const unsigned a = alpha ? p[3] : 255;
                std::uint8_t* d = &drawn[(std::size_t(image.height - 1 - y) * tw + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
                }
                d[3] = static_cast<std::uint8_t>(a);
            }
        }
        Texels out;
        std::uint8_t last[3] = {0, 0, 0};
        for (std::size_t i = 0; i < std::size_t(tw) * th; ++i) {
            const std::uint8_t* s = &drawn[i * 4];
            if (!alpha) {
                const std::uint16_t v = static_cast<std::uint16_t>((s[0] >> 3) << 11 |
                                                                   (s[1] >> 2) << 5 | (s[2] >> 3));
                out.push_back(static_cast<std::uint8_t>(v & 0xFF));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                if (s[3] > 0) {
                    last[c] = M3DResourceTexture::unpremultiply(s[c], s[3]);
                }
                out.push_back(last[c]);
            }
            out.push_back(s[3]);
        }
        return out;
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    const int sizes[][2] = {{1, 1}, {3, 5}, {37, 19}, {300, 200}, {1024, 3}, {5, 1024}};
    for (const auto& size : sizes) {
        platform::Image image(size[0], size[1]);
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                image.pixels[i + c] = next();
            }
            const std::uint8_t pick = next();  // a third clear, a third opaque, the rest between
            image.pixels[i + 3] = pick < 85 ? 0 : pick < 170 ? 255 : next();
        }
        for (bool alpha : {true, false}) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                         (alpha ? " with alpha" : " without"));
            const auto prepared = M3DResourceTexture::prepareImage(image, alpha);
            EXPECT_EQ(prepared.texels, reference(image, alpha, prepared.width, prepared.height));
        }
    }
}

TEST(M3DResourceTextureTest, PngAlphaComesFromItsColourTypeOrTransparency) {
    const auto rgba = platform::encodePng(gradient(2, 2));
    EXPECT_TRUE(M3DResourceTexture::pngHasAlpha(rgba.data(), rgba.size()));
    TempDir dir;
    ASSERT_TRUE(writeRgbPng(gradient(2, 2), dir.file("rgb.png")));
    const auto rgb = platform::readFile(dir.file("rgb.png"), platform::bounds::kBundleFile);
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(M3DResourceTexture::pngHasAlpha(rgb->data(), rgb->size()));
    EXPECT_FALSE(M3DResourceTexture::pngHasAlpha(rgb->data(), 20));
    const std::uint8_t junk[] = "not a png at all";
    EXPECT_FALSE(M3DResourceTexture::pngHasAlpha(junk, sizeof junk));
}

namespace {

// Textures of a bundle made in a temporary folder, uploaded with the headless GL.
class HeadlessTextureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        M3DResourcePackedImageData::_reset();
        M3DResourceManager::DestroyInstance();
    }
    void TearDown() override {
        M3DResourceManager::DestroyInstance();
        M3DResourcePackedImageData::_reset();
        if (!m_oldBundle.empty()) {
            platform::setBundleDir(m_oldBundle);
        }
        platform::Display::shutdown();
    }

    M3DResourceTexture* texture(int id) {
        return static_cast<M3DResourceTexture*>(
            M3DResourceManager::Instance()->getResource(M3DResourceType_Texture, id));
    }

    // The texture's texels as RGBA, read through a framebuffer; empty when GL cannot.
    static Texels readBack(const M3DResourceTexture& t, int width, int height) {
        if (!platform::gl::extensionsLoaded()) {
            return {};
        }
        GLuint framebuffer = 0;
        platform::gl::GenFramebuffersOES(1, &framebuffer);
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        platform::gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_TEXTURE_2D, t.getOPENGLTextureID(), 0);
        Texels texels;
        if (platform::gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) ==
            GL_FRAMEBUFFER_COMPLETE_OES) {
            texels.resize(std::size_t(width) * height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        platform::gl::DeleteFramebuffersOES(1, &framebuffer);
        return texels;
    }

    TempDir bundle;
    std::string m_oldBundle;
};

}  // namespace

TEST_F(HeadlessTextureTest, PngAndJpegPicturesBecomePaddedTextures) {
    ASSERT_TRUE(platform::writePng(gradient(300, 200, 128), bundle.file("alpha.png")));
    ASSERT_TRUE(writeRgbPng(gradient(3, 2), bundle.file("plain.PNG")));
    const auto jpeg = platform::encodeJpeg(gradient(2048, 2048), 90);
    ASSERT_FALSE(jpeg.empty());
    platform::writeFileAtomically(bundle.file("big.jpg"), jpeg.data(), jpeg.size());
    M3DResourceManager* manager = M3DResourceManager::Instance();

    const int alpha = manager->createResourceTexture("alpha.png");
    ASSERT_NE(alpha, -1);
    M3DResourceTexture* t = texture(alpha);
    EXPECT_TRUE(t->hasAlpha());
    EXPECT_EQ(t->getImageWidth(), 300);
    EXPECT_EQ(t->getImageHeight(), 200);
    EXPECT_EQ(t->getMipMapTexture(0).width, 512u);
    EXPECT_EQ(t->getMipMapTexture(0).height, 256u);
    EXPECT_EQ(t->getLevelCount(), 1);
    EXPECT_TRUE(glIsTexture(t->getOPENGLTextureID()));
    const Texels texels = readBack(*t, 512, 256);
    if (!texels.empty()) {
        // GL's first row is the picture's bottom row: green = picture row 199.
        EXPECT_EQ(texels[1], 199);
        EXPECT_EQ(texels[3], 128);
        EXPECT_EQ(texels[(199 * 512 + 10) * 4 + 1], 0);
        // Red 10 at alpha 128: premultiplied round(10 x 128 / 255) = 5, back 5 / (128 / 255)
        // = 9.96, truncated.
        EXPECT_EQ(texels[(199 * 512 + 10) * 4 + 0], 9);
    }

    const int plain = manager->createResourceTexture("plain.PNG");
    ASSERT_NE(plain, -1);
    EXPECT_FALSE(texture(plain)->hasAlpha());
    EXPECT_EQ(texture(plain)->getMipMapTexture(0).width, 4u);
    EXPECT_EQ(texture(plain)->getMipMapTexture(0).dataType, GLenum(GL_UNSIGNED_SHORT_5_6_5));

    const int big = manager->createResourceTexture("big.jpg");
    ASSERT_NE(big, -1);
    EXPECT_FALSE(texture(big)->hasAlpha());
    EXPECT_EQ(texture(big)->getMipMapTexture(0).width, 1024u);
    EXPECT_EQ(texture(big)->getMipMapTexture(0).height, 1024u);
    EXPECT_EQ(texture(big)->getImageWidth(), 2048);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HeadlessTextureTest, PvrTexturesUploadAllTheirLevels) {
    platform::Image image = gradient(8, 4);
    for (auto type : {bundle::PvrPixelType::RGB565, bundle::PvrPixelType::RGBA4444,
                      bundle::PvrPixelType::RGBA8888}) {
        ASSERT_TRUE(bundle::writePvrFile(image, type, true,
                                         bundle.file("t" + std::to_string(int(type)) + ".pvr")));
    }
    // PVRTC 4 bits, 8 x 8, every texel colour B (blue): needs the software decoder on Mesa.
    std::vector<std::uint8_t> pvrtc(52 + 32, 0);
    const std::uint32_t header[] = {52, 8, 8, 0, 0x19, 32, 4, 0, 0, 0, 0xFF};
    std::memcpy(pvrtc.data(), header, sizeof header);
    for (int block = 0; block < 4; ++block) {
        const std::uint32_t words[2] = {0xFFFFFFFFu, 0x801FFC00u};
        std::memcpy(pvrtc.data() + 52 + block * 8, words, 8);
    }
    platform::writeFileAtomically(bundle.file("c.PVR"), pvrtc.data(), pvrtc.size());

    M3DResourceManager* manager = M3DResourceManager::Instance();
    for (const char* name : {"t19.pvr", "t16.pvr", "t18.pvr"}) {
        const int id = manager->createResourceTexture(name);
        ASSERT_NE(id, -1) << name;
        EXPECT_EQ(texture(id)->getLevelCount(), 4) << name;  // 8x4, 4x2, 2x1, 1x1
        EXPECT_EQ(texture(id)->getMipMapTexture(3).width, 1u);
        EXPECT_FALSE(texture(id)->hasAlpha());
    }
    const int compressed = manager->createResourceTexture("c.PVR");
    ASSERT_NE(compressed, -1);
    M3DResourceTexture* t = texture(compressed);
    const bool software =
        !platform::gl::capabilities().hasExtension("GL_IMG_texture_compression_pvrtc");
    EXPECT_EQ(t->getMipMapTexture(0).compressed, !software);
    if (software) {
        const Texels texels = readBack(*t, 8, 8);
        if (!texels.empty()) {
            EXPECT_EQ(texels[2], 255);
            EXPECT_EQ(texels[0], 0);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HeadlessTextureTest, PackingListNamesShareOneTexture) {
    ASSERT_TRUE(platform::writePng(gradient(4, 4), bundle.file("road.png")));
    ASSERT_TRUE(platform::writePng(gradient(2, 2), bundle.file("grass.png")));
    platform::writeFileAtomically(bundle.file("PNGpackinglist.txt"),
                                  std::string("Road road.png\nStreet\troad.png extra\r\n"
                                              "grass.png  other.png\nBroken\n"));
    LogCapture log;
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int road = manager->createResourceTexture("Road");
    ASSERT_NE(road, -1);
    EXPECT_EQ(log.count("dataDictionary count : 2"), 1);
    EXPECT_EQ(manager->createResourceTexture("Street"), road);
    EXPECT_EQ(manager->createResourceTexture("road.png"), road);
    EXPECT_EQ(texture(road)->getRefCount(), 3);
    EXPECT_EQ(texture(road)->getFilename(), "road.png");
    EXPECT_EQ(manager->getResourceID(M3DResourceType_Texture, "road.png", 5), road);
    // A line without a second word maps nothing: the name stands for itself.
    EXPECT_EQ(log.count("no file name on the line \"grass.png  other.png\""), 1);
    const int grass = manager->createResourceTexture("grass.png");
    ASSERT_NE(grass, -1);
    EXPECT_EQ(texture(grass)->getFilename(), "grass.png");
    EXPECT_EQ(log.count("dataDictionary count"), 1);  // read once

    // Three references given back: the texture and its GL name go.
    const GLuint name = static_cast<GLuint>(texture(road)->getOPENGLTextureID());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager->deleteResource(M3DResourceType_Texture, road, nullptr), 1);
    }
    EXPECT_EQ(texture(road), nullptr);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(HeadlessTextureTest, UnusableFilesMakeNoTexture) {
    platform::writeFileAtomically(bundle.file("broken.png"), std::string("not a picture"));
    platform::writeFileAtomically(bundle.file("broken.jpg"), std::string("not a picture"));
    platform::writeFileAtomically(bundle.file("broken.pvr"), std::string("not a texture"));
    ASSERT_TRUE(platform::writePng(gradient(2, 2), bundle.file("photo.jpeg")));
    ASSERT_TRUE(platform::writePng(gradient(2, 2), bundle.file("ok.png")));
    LogCapture log;
    M3DResourceManager* manager = M3DResourceManager::Instance();
    for (const char* name : {"broken.png", "broken.jpg", "broken.pvr", "photo.jpeg", "missing.png",
                             "../ok.png", "sub/ok.png", ""}) {
        EXPECT_EQ(manager->createResourceTexture(name), -1) << name;
    }
    EXPECT_EQ(log.count("Fail " + bundle.file("broken.png")), 1);
    EXPECT_EQ(log.count("Fail " + bundle.file("broken.pvr") + ": the header is cut short"), 1);
    EXPECT_EQ(log.count("texture name not looked up: ../ok.png"), 1);
    // No id was used up by the failures.
    EXPECT_EQ(manager->createResourceTexture("ok.png"), 0);
}
