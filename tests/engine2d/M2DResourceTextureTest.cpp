/*
 * Checks how the 2D resource manager turns bundle files and web addresses into GL textures on a
 * headless context. It covers the pixel layout and power-of-two size each picture kind gets, how
 * rows and alpha come out, which loader a name selects, how wexo and PVR files load, and how
 * refused files stay registered as loaded textures without a GL name. Most tests write inputs into
 * the fixture's bundle directory, ask manager() for an identifier and inspect the result through
 * texture(id). Network tests install FakeNetwork as the HTTP transport, so a fetch blocks on its
 * thread until the test releases a reply, then call _waitForFetch before reading the texture.
 */
#include <gtest/gtest.h>

#include <future>

#include "Engine2dFixture.h"
#include "PVRWriter.h"
#include "WexoWriter.h"
#include "engine3d/Engine3dTestSupport.h"
#include "engine3d/TextureFixtures.h"
#include "platform/HttpClient.h"
#include "platform/Jpeg.h"

namespace {
using Headless2DTextureTest = Headless2DResourceTest;

// Encodes at quality 95 and writes atomically; an empty encoding counts as failure, so the
// surrounding ASSERT stops the case instead of loading a file that was never written.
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
        // Expected texture sides: each picture side rounded up to a power of two, e.g. 3 x 5 gives
        // 4 x 8 and 480 x 320 gives 512 x 512. The 2048 x 600 case expects 1024 x 512, smaller
        // than its rounded sides, while the image size still reads 2048 x 600.
        unsigned textureWidth, textureHeight;
        // Pictures with alpha keep 8 bits a channel as RGBA; opaque PNG and JPEG pictures drop to
        // 16-bit RGB 565. The upper-case extensions expect the same handling as lower case.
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
        // Alpha cases pass 200 as gradient's third argument and are written as RGBA PNG; the rest
        // pass 255 and go out as JPEG or as PNG without an alpha channel.
        const platform::Image image = gradient(c.width, c.height, c.alpha ? 200 : 255);
        const std::string path = bundle.file(c.name);
        ASSERT_TRUE(c.jpeg    ? writeJpeg(image, path)
                    : c.alpha ? platform::writePng(image, path)
                              : writeRgbPng(image, path));
        const int id = manager().createResourceTexture(c.name);
        ASSERT_NE(id, -1);
        M2DResourceTexture& t = *texture(id);
        // Unlike the PVR file further down, a decoded picture has a single level.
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
    // Checked once after the loop, so a GL error left by any case's upload fails the test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A grey-with-alpha picture whose visible pixels are all white carries only its alpha: one byte
// a texel, uploaded as ALPHA. Any other colour, or the same white stored as RGBA, keeps RGBA.
TEST_F(Headless2DTextureTest, WhiteGreyAlphaPicturesBecomeAlphaMasks) {
    platform::Image mask(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = mask.at(x, y);
            p[0] = p[1] = p[2] = 255;
            // Alpha rises with the column, from 0 at x = 0 to 39 * 6 = 234, which still fits a
            // byte.
            p[3] = std::uint8_t(x * 6);
        }
    mask.at(0, 0)[0] = mask.at(0, 0)[1] = mask.at(0, 0)[2] = 0;  // clear: its grey is no colour
    // Copied after the clear pixel is set, so greyDot differs from mask in one pixel only.
    platform::Image greyDot = mask;
    // The bottom-right pixel has alpha 234, so it is visible, and grey 128 is not white; this one
    // pixel must be enough to keep RGBA.
    greyDot.at(39, 19)[0] = greyDot.at(39, 19)[1] = greyDot.at(39, 19)[2] = 128;
    struct Case {
        const char* name;
        const platform::Image* image;
        // Selects writeGreyAlphaPng, which stores grey plus alpha, instead of a four-channel PNG
        // of the same pixels.
        bool greyAlpha;
        GLenum format;
        int bytesPerTexel;
    } cases[] = {
        {"mask.png", &mask, true, GL_ALPHA, 1},
        {"grey-dot.png", &greyDot, true, GL_RGBA, 4},
        {"white-rgba.png", &mask, false, GL_RGBA, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bundle.file(c.name);
        ASSERT_TRUE(c.greyAlpha ? writeGreyAlphaPng(*c.image, path)
                                : platform::writePng(*c.image, path));
        const int id = manager().createResourceTexture(c.name);
        ASSERT_NE(id, -1);
        M2DResourceTexture& t = *texture(id);
        const PVRTextureLevel level = t.getMipMapTexture(0);
        EXPECT_EQ(level.width, 64u);
        EXPECT_EQ(level.height, 32u);
        EXPECT_EQ(level.format, c.format);
        EXPECT_EQ(level.dataType, GLenum(GL_UNSIGNED_BYTE));
        // 40 x 20 pads to 64 x 32 = 2048 texels: 2048 bytes as ALPHA, 8192 as RGBA.
        EXPECT_EQ(level.imageSize, 64 * 32 * c.bytesPerTexel);
        EXPECT_EQ(t.getImageWidth(), 40);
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
    image.at(2, 0)[3] = 0;  // top right: clear
    ASSERT_TRUE(platform::writePng(image, bundle.file("p.png")));
    const int id = manager().createResourceTexture("p.png");
    ASSERT_NE(id, -1);
    // 4 x 2 is the padded texture size. readBack gives 4 bytes a texel, or nothing when the
    // context cannot read the framebuffer, in which case the test is skipped.
    const auto texels = readBack(*texture(id), 4, 2);
    if (texels.empty()) {
        GTEST_SKIP() << "no framebuffer read-back";
    }
    // Texel (x, y) of the read-back, 4 texels to a row. Texture row 0 holds picture row 1, and
    // texture column 3 is padding.
    auto at = [&](int x, int y) { return &texels[(std::size_t(y) * 4 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 255);
    // Picture pixel (1, 1) keeps its straight colour after the premultiplied round trip.
    EXPECT_EQ(at(1, 0)[0], 127);
    EXPECT_EQ(at(1, 0)[1], 63);
    EXPECT_EQ(at(1, 0)[3], 128);
    // Picture pixel (2, 0), the clear top-right one, lands in texture row 1.
    EXPECT_EQ(at(2, 1)[3], 0);
    EXPECT_EQ(at(3, 0)[3], 0);  // padding
}

TEST_F(Headless2DTextureTest, LoaderIsChosenByName) {
    // PNG bytes under a .gif name: the extension, not the content, picks the loader.
    ASSERT_TRUE(platform::writePng(gradient(4, 4), bundle.file("anim.gif")));
    bundle.write("broken.png", "no picture here");
    const platform::Image image = gradient(8, 4);
    ASSERT_TRUE(
        bundle::writePvrFile(image, bundle::PvrPixelType::RGBA4444, true, bundle.file("t.pvr")));
    LogCapture log;

    // Another extension: loaded, no texture.
    const int gif = manager().createResourceTexture("anim.gif");
    ASSERT_NE(gif, -1);
    EXPECT_EQ(texture(gif)->getStatus(), 1);
    // Status 1 with zero levels and kNoTexture marks a resource that counts as loaded but has
    // nothing to draw.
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
    // After upload a level keeps its size and format but no pixel pointer.
    EXPECT_EQ(t.getMipMapTexture(0).data, nullptr);
    EXPECT_TRUE(glIsTexture(t.getOPENGLTextureID()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // unload gives back the GL name and resets status and level count; the resource object itself
    // stays reachable through t.
    t.unload();
    EXPECT_EQ(t.getOPENGLTextureID(), M2DResourceTexture::kNoTexture);
    EXPECT_EQ(t.getStatus(), 0);
    EXPECT_EQ(t.getMipCount(), 0);
}

TEST_F(Headless2DTextureTest, WexoTexturesLoadEveryFormat) {
    const platform::Image image = gradient(5, 3, 255);
    // Eight files, one per pixel layout with and without compression, each named after its format
    // number so that no two share a texture by name.
    for (auto pixels : {bundle::WexoPixels::RGBA8888, bundle::WexoPixels::RGBA4444,
                        bundle::WexoPixels::RGB565, bundle::WexoPixels::RGBA5551}) {
        for (bool compressed : {false, true}) {
            const int format = bundle::wexoFormat(pixels, compressed);
            SCOPED_TRACE(format);
            const std::string name = "t" + std::to_string(format) + ".wexo";
            ASSERT_TRUE(bundle::writeWexoFile(bundle::writeWexo(image, pixels, compressed),
                                              bundle.file(name)));
            const int id = manager().createResourceTexture(name);
            ASSERT_NE(id, -1);
            M2DResourceTexture& t = *texture(id);
            EXPECT_EQ(t.getMipCount(), 1);
            EXPECT_EQ(t.getImageWidth(), 5);
            EXPECT_EQ(t.getImageHeight(), 3);
            // 5 x 3 pads to 8 x 4.
            EXPECT_EQ(t.getMipMapTexture(0).width, 8u);
            EXPECT_EQ(t.getMipMapTexture(0).height, 4u);
            ASSERT_TRUE(glIsTexture(t.getOPENGLTextureID()));
            const auto texels = readBack(t, 8, 4);
            // Without read-back the colour check is skipped; the size checks above still run.
            if (!texels.empty()) {
                // Texel (4, 0) is picture pixel (4, 2): red 4, green 2, blue 7, at the
                // format's precision.
                const std::uint8_t* p = &texels[4 * 4];
                // RGBA8888 must match exactly; the 16-bit layouts lose low bits, so up to 8 per
                // channel is allowed.
                const int tolerance = pixels == bundle::WexoPixels::RGBA8888 ? 0 : 8;
                EXPECT_NEAR(p[0], 4, tolerance);
                EXPECT_NEAR(p[1], 2, tolerance);
                EXPECT_NEAR(p[2], 7, tolerance);
            }
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Headless2DTextureTest, WexoPicturesMatchTheirFilesAndReplaceBundlePictures) {
    // The same 6 x 3 picture is stored three ways: a plain PNG, PNG bytes wrapped in a wexo, and
    // JPEG bytes wrapped in a wexo.
    const platform::Image image = gradient(6, 3, 180);
    const auto png = platform::encodePng(image);
    ASSERT_TRUE(platform::writeFileAtomically(bundle.file("direct.png"), png.data(), png.size()));
    ASSERT_TRUE(bundle::writeWexoFile(bundle::writeWexoPicture(png, false, 6, 3),
                                      bundle.file("embedded.wexo")));
    const auto jpeg = platform::encodeJpeg(image, 90);
    ASSERT_TRUE(bundle::writeWexoFile(bundle::writeWexoPicture(jpeg, true, 6, 3),
                                      bundle.file("photo.wexo")));

    const int direct = manager().createResourceTexture("direct.png");
    const int embedded = manager().createResourceTexture("embedded.wexo");
    ASSERT_NE(direct, -1);
    ASSERT_NE(embedded, -1);
    EXPECT_EQ(texture(embedded)->getImageWidth(), 6);
    EXPECT_EQ(texture(embedded)->getMipMapTexture(0).width, 8u);
    EXPECT_EQ(texture(embedded)->getMipMapTexture(0).format, GLenum(GL_RGBA));
    // The wrapped PNG must give the same texels as the plain file; without read-back both vectors
    // are empty and still compare equal.
    EXPECT_EQ(readBack(*texture(embedded), 8, 4), readBack(*texture(direct), 8, 4));
    const int photo = manager().createResourceTexture("photo.wexo");
    ASSERT_NE(photo, -1);
    // The JPEG payload uploads as RGB 565, like a plain JPEG.
    EXPECT_EQ(texture(photo)->getMipMapTexture(0).dataType, GLenum(GL_UNSIGNED_SHORT_5_6_5));

    // A bundle picture with a ".wexo" file of its full name beside it loads that file.
    ASSERT_TRUE(platform::writePng(gradient(4, 4), bundle.file("menu.png")));
    // This wexo differs from menu.png in size (6 x 3 against 4 x 4) and in layout, so the checks
    // below show which file was read.
    ASSERT_TRUE(bundle::writeWexoFile(bundle::writeWexo(image, bundle::WexoPixels::RGBA4444, true),
                                      bundle.file("menu.png.wexo")));
    const int menu = manager().createResourceTexture("menu.png");
    ASSERT_NE(menu, -1);
    EXPECT_EQ(texture(menu)->getFilename(), "menu.png");
    EXPECT_EQ(*texture(menu)->getPath(), bundle.file("menu.png.wexo"));
    EXPECT_EQ(texture(menu)->getImageWidth(), 6);
    EXPECT_EQ(texture(menu)->getMipMapTexture(0).dataType, GLenum(GL_UNSIGNED_SHORT_4_4_4_4));
}

TEST_F(Headless2DTextureTest, BadWexoFilesAreRefusedWholeWithAConsoleLine) {
    std::vector<std::uint8_t> bytes =
        bundle::writeWexo(gradient(4, 4), bundle::WexoPixels::RGBA8888, false);
    // 4 x 4 RGBA8888 makes a 64-byte body; dropping the last byte leaves 63, so the declared
    // length no longer matches.
    bytes.pop_back();
    ASSERT_TRUE(bundle::writeWexoFile(bytes, bundle.file("short.wexo")));
    // A file whose declared format the loader does not know.
    ASSERT_TRUE(bundle::writeWexoFile(bundle::wexoBytes(8, 4, 4, 4, 4, {1, 2}),
                                      bundle.file("format8.wexo")));
    LogCapture log;
    for (const char* name : {"short.wexo", "format8.wexo"}) {
        SCOPED_TRACE(name);
        const int id = manager().createResourceTexture(name);
        ASSERT_NE(id, -1);  // counts as loaded, like an undecodable picture
        EXPECT_EQ(texture(id)->getStatus(), 1);
        EXPECT_EQ(texture(id)->getOPENGLTextureID(), M2DResourceTexture::kNoTexture);
        EXPECT_EQ(texture(id)->getImageWidth(), 0);
        // Level 0 can still be asked for and reports width 0.
        EXPECT_EQ(texture(id)->getMipMapTexture(0).width, 0u);
    }
    // The line must report the true sizes, 64 declared and 63 present; wording with each number
    // one lower must not appear.
    EXPECT_EQ(log.count("wexo " + bundle.file("short.wexo") + ": body length 63 but 62 bytes"), 0);
    EXPECT_EQ(log.count("wexo " + bundle.file("short.wexo") + ": body length 64 but 63 bytes"), 1);
    EXPECT_EQ(log.count("wexo " + bundle.file("format8.wexo") + ": Unknown wexo format."), 1);
}

namespace {
// Answers every request with the reply the test gives, once the test lets it go.
class FakeNetwork {
  public:
    // The lambda captures this, so the instance must outlive every request it answers; the
    // destructor removes the transport again.
    FakeNetwork() {
        platform::setHttpTransport(
            [this](const std::string& url, const platform::HttpLimits&, const std::atomic<bool>&) {
                requests.push_back(url);
                // Blocks the fetch thread until the test calls set_value. A promise hands out its
                // future once, so one instance answers one request, and the tests make a new one
                // per fetch.
                return released.get_future().get();
            });
    }
    ~FakeNetwork() { platform::setHttpTransport(nullptr); }
    std::vector<std::string> requests;  // written by the fetch thread before it answers
    std::promise<platform::HttpResponse> released;
};
}  // namespace

TEST_F(Headless2DTextureTest, AddressesAreFetchedWithoutWaitingForTheNetwork) {
    // An upper-case scheme is expected to be treated as an address, not a bundle name.
    const std::string address = "HTTP://pictures.test/friend.png";
    // Held by shared pointer so the test can drop this transport with reset and install another.
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    // The request returns while the network has not answered yet.
    const int id = manager().createResourceTexture(address);
    ASSERT_NE(id, -1);
    M2DResourceTexture& t = *texture(id);
    // Before any reply the texture already reports loaded with one level.
    EXPECT_EQ(t.getStatus(), 1);
    EXPECT_EQ(t.getMipCount(), 1);
    EXPECT_EQ(*t.getPath(), address);
    EXPECT_TRUE(t.isFetching());
    // A second request for the same address shares the identifier, and the requests check below
    // shows no second fetch was made.
    EXPECT_EQ(manager().createResourceTexture(address), id);

    platform::HttpResponse reply;
    reply.ok = true;
    reply.status = 200;
    reply.body = platform::encodePng(gradient(20, 10, 255));
    // Releases the blocked transport so the fetch can finish; requests is read only after
    // _waitForFetch returns.
    network->released.set_value(reply);
    t._waitForFetch();
    ASSERT_EQ(network->requests, std::vector<std::string>{address});
    // The first use after the bytes arrived uploads them.
    EXPECT_EQ(t.getImageWidth(), 20);
    EXPECT_EQ(t.getImageHeight(), 10);
    EXPECT_FALSE(t.isFetching());
    // 20 wide rounds up to a 32-wide texture.
    EXPECT_EQ(t.getMipMapTexture(0).width, 32u);
    EXPECT_TRUE(glIsTexture(t.getOPENGLTextureID()));

    // A failed fetch leaves a loaded texture without picture, and says why.
    network.reset();
    network = std::make_shared<FakeNetwork>();
    LogCapture log;
    const int failed = manager().createResourceTexture("http://pictures.test/none.png");
    ASSERT_NE(failed, -1);
    platform::HttpResponse refusal;
    // ok keeps its default, and the error text is what the log line repeats after the address.
    refusal.status = 404;
    refusal.error = "HTTP status 404";
    network->released.set_value(refusal);
    texture(failed)->_waitForFetch();
    EXPECT_EQ(texture(failed)->getOPENGLTextureID(), M2DResourceTexture::kNoTexture);
    EXPECT_EQ(texture(failed)->getImageWidth(), 0);
    EXPECT_EQ(log.count("Fail http://pictures.test/none.png: HTTP status 404"), 1);
}

// A picture from an address is a profile picture: larger than 512 either way, or not a picture
// at all, it is refused (before decoding) with a line, and the texture stays without picture.
TEST_F(Headless2DTextureTest, PicturesFromAddressesAreCappedBeforeDecoding) {
    const struct {
        const char* what;
        platform::Bytes body;
        int width;  // 0: refused
    } cases[] = {
        {"largest", platform::encodePng(gradient(512, 512, 255)), 512},
        {"too wide", platform::encodePng(gradient(513, 4, 255)), 0},
        {"too high", platform::encodePng(gradient(4, 513, 255)), 0},
        {"jpeg too wide", platform::encodeJpeg(gradient(600, 4, 255), 80), 0},
        {"jpeg", platform::encodeJpeg(gradient(40, 4, 255), 80), 40},
        {"not a picture", platform::Bytes{'<', 'h', 't', 'm', 'l', '>'}, 0},
    };
    // Numbers each address so that no case shares a texture with an earlier one of the same name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh transport per case, since each one answers a single request.
        auto network = std::make_shared<FakeNetwork>();
        LogCapture log;
        const std::string address = "http://pictures.test/" + std::to_string(n++) + ".png";
        const int id = manager().createResourceTexture(address);
        ASSERT_NE(id, -1);
        platform::HttpResponse reply;
        // A successful reply, so any refusal comes from the picture check, not from the transport.
        reply.ok = reply.received = true;
        reply.status = 200;
        reply.body = c.body;
        network->released.set_value(reply);
        texture(id)->_waitForFetch();
        EXPECT_EQ(texture(id)->getImageWidth(), c.width);
        // A GL name exists exactly when the picture was accepted.
        EXPECT_EQ(texture(id)->getOPENGLTextureID() != M2DResourceTexture::kNoTexture,
                  c.width != 0);
        // Refused cases log one line made of "Fail " and the address; accepted cases log none.
        EXPECT_EQ(log.count("Fail " + address), c.width == 0 ? 1 : 0);
    }
    // Bundle pictures keep the general limit.
    ASSERT_TRUE(platform::writePng(gradient(600, 4), bundle.file("wide.png")));
    const int wide = manager().createResourceTexture("wide.png");
    ASSERT_NE(wide, -1);
    EXPECT_EQ(texture(wide)->getImageWidth(), 600);
}
