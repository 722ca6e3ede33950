#include <gtest/gtest.h>
#include <zlib.h>

#include "WexoWriter.h"
#include "engine2d/M2DWexoFile.h"
#include "engine3d/TextureFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<M2DWexoFile> parse(const Bytes& bytes, std::string* reason = nullptr) {
    std::string ignored;
    return M2DWexoFile::parse(bytes.data(), bytes.size(), reason ? reason : &ignored);
}

Bytes zlib(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

}  // namespace

TEST(M2DWexoFileTest, WriterAndReaderRoundTripEveryPixelFormat) {
    const platform::Image image = gradient(5, 3, 200);
    for (auto pixels : {bundle::WexoPixels::RGBA8888, bundle::WexoPixels::RGBA4444,
                        bundle::WexoPixels::RGB565, bundle::WexoPixels::RGBA5551}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(int(pixels)) + (compressed ? " zlib" : " raw"));
            std::string error;
            const Bytes bytes = bundle::writeWexo(image, pixels, compressed, &error);
            ASSERT_FALSE(bytes.empty()) << error;
            std::string reason;
            const auto file = parse(bytes, &reason);
            ASSERT_TRUE(file) << reason;
            EXPECT_EQ(file->format, bundle::wexoFormat(pixels, compressed));
            EXPECT_EQ(file->format % 2, compressed ? 0 : 1);
            EXPECT_EQ(file->textureWidth, 8);
            EXPECT_EQ(file->textureHeight, 4);
            EXPECT_EQ(file->imageWidth, 5);
            EXPECT_EQ(file->imageHeight, 3);
            EXPECT_EQ(file->body, bundle::wexoTexels(image, pixels));
        }
    }
    // Texel layout: the picture's bottom row first, 16-bit values little-endian, padding clear.
    const auto rgba = parse(bundle::writeWexo(image, bundle::WexoPixels::RGBA8888, false));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->body[1], 2);  // texel (0, 0): green = picture row 2
    EXPECT_EQ(rgba->body[(2 * 8 + 4) * 4 + 0], 4);
    EXPECT_EQ(rgba->body[(2 * 8 + 4) * 4 + 1], 0);
    EXPECT_EQ(rgba->body[(3 * 8 + 0) * 4 + 3], 0);
    EXPECT_EQ(rgba->glFormat(), GLenum(GL_RGBA));
    platform::Image red(1, 1);
    red.fill(255, 0, 0, 255);
    const auto r565 = parse(bundle::writeWexo(red, bundle::WexoPixels::RGB565, true));
    ASSERT_TRUE(r565);
    EXPECT_EQ(r565->body, (Bytes{0x00, 0xF8}));
    EXPECT_EQ(r565->glFormat(), GLenum(GL_RGB));
    EXPECT_EQ(r565->glType(), GLenum(GL_UNSIGNED_SHORT_5_6_5));
    const auto r4444 = parse(bundle::writeWexo(red, bundle::WexoPixels::RGBA4444, false));
    EXPECT_EQ(r4444->body, (Bytes{0x0F, 0xF0}));
    EXPECT_EQ(r4444->glType(), GLenum(GL_UNSIGNED_SHORT_4_4_4_4));
    const auto r5551 = parse(bundle::writeWexo(red, bundle::WexoPixels::RGBA5551, false));
    EXPECT_EQ(r5551->body, (Bytes{0x01, 0xF8}));
    EXPECT_EQ(r5551->glType(), GLenum(GL_UNSIGNED_SHORT_5_5_5_1));

    // Embedded pictures keep their bytes.
    const Bytes png = platform::encodePng(image);
    const auto picture = parse(bundle::writeWexoPicture(png, false, 5, 3));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, 9);
    EXPECT_TRUE(picture->isPicture());
    EXPECT_EQ(picture->body, png);
    EXPECT_EQ(parse(bundle::writeWexoPicture(png, true, 5, 3))->format, 11);
}

TEST(M2DWexoFileTest, SizeLimits) {
    // Largest side: accepted by writer and reader; one pixel more is refused by both.
    platform::Image wide(2048, 1);
    const auto largest = parse(bundle::writeWexo(wide, bundle::WexoPixels::RGB565, true));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->textureWidth, 2048);
    EXPECT_EQ(largest->body.size(), 4096u);
    std::string error;
    EXPECT_TRUE(bundle::writeWexo(platform::Image(2049, 1), bundle::WexoPixels::RGB565, false,
                                  &error)
                    .empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bundle::writeWexo(platform::Image(), bundle::WexoPixels::RGB565, false).empty());
    EXPECT_TRUE(bundle::writeWexoPicture({}, false, 1, 1).empty());

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"64x32 565 zlib to 4096 bytes", bundle::wexoBytes(4, 64, 32, 64, 32, zlib(Bytes(4096))),
         nullptr},
        {"64x32 565 zlib to 4095 bytes", bundle::wexoBytes(4, 64, 32, 64, 32, zlib(Bytes(4095))),
         "Error compressing wexo data."},
        {"64x32 565 zlib to 4097 bytes", bundle::wexoBytes(4, 64, 32, 64, 32, zlib(Bytes(4097))),
         "Error compressing wexo data."},
        {"zlib body that is no stream", bundle::wexoBytes(0, 2, 2, 2, 2, Bytes(16, 7)),
         "Error compressing wexo data."},
        {"64x32 8888 raw 8192 bytes", bundle::wexoBytes(1, 64, 32, 64, 32, Bytes(8192)), nullptr},
        {"64x32 8888 raw 8191 bytes", bundle::wexoBytes(1, 64, 32, 64, 32, Bytes(8191)),
         "Error wexo data size"},
        {"64x32 8888 raw 8193 bytes", bundle::wexoBytes(1, 64, 32, 64, 32, Bytes(8193)),
         "Error wexo data size"},
        {"format 8", bundle::wexoBytes(8, 1, 1, 1, 1, Bytes(4)), "Unknown wexo format."},
        {"format 10", bundle::wexoBytes(10, 1, 1, 1, 1, Bytes(4)), "Unknown wexo format."},
        {"format 13", bundle::wexoBytes(13, 1, 1, 1, 1, Bytes(4)), "Error wexo format"},
        {"format 255", bundle::wexoBytes(255, 1, 1, 1, 1, Bytes(4)), "Error wexo format"},
        {"texture side 0", bundle::wexoBytes(1, 0, 4, 0, 4, Bytes()), "out of range"},
        {"texture side 2049", bundle::wexoBytes(5, 2049, 1, 1, 1, Bytes(4098)), "out of range"},
        {"texture 65535 x 65535", bundle::wexoBytes(0, 65535, 65535, 1, 1, Bytes(8)),
         "out of range"},
        {"image wider than the texture", bundle::wexoBytes(1, 4, 4, 5, 4, Bytes(64)),
         "exceeds the texture"},
        {"empty picture", bundle::wexoBytes(9, 1, 1, 1, 1, Bytes()), "empty picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const auto file = parse(c.bytes, &reason);
        if (!c.reason) {
            EXPECT_TRUE(file) << reason;
        } else {
            EXPECT_FALSE(file);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

TEST(M2DWexoFileTest, HeaderAndBodyLengthsAreChecked) {
    const Bytes good = bundle::wexoBytes(3, 2, 2, 2, 2, Bytes(8, 1));
    ASSERT_TRUE(parse(good));
    struct Case {
        const char* what;
        std::size_t at;  // byte to change, or the new size when value < 0
        int value;
        const char* reason;
    } cases[] = {
        {"first magic byte", 0, 'w', "not a wexo file"},
        {"second magic byte", 1, 'X', "not a wexo file"},
        {"version 2", 2, 2, "unsupported wexo version"},
        {"byte 3 not 0", 3, 1, "unsupported wexo version"},
        {"body length one more", 16, 9, "body length 9 but 8 bytes"},
        {"body length one less", 16, 7, "body length 7 but 8 bytes"},
        {"body length 4 GB", 13, 0xFF, "body length"},
        {"header cut", 16, -1, "incomplete header"},
        {"body cut", 20, -1, "body length 8 but 3 bytes"},
        {"nothing", 0, -1, "incomplete header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        if (c.value < 0) {
            bytes.resize(c.at);
        } else {
            bytes[c.at] = static_cast<std::uint8_t>(c.value);
        }
        std::string reason;
        EXPECT_FALSE(parse(bytes, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    Bytes trailing = good;
    trailing.push_back(0);
    std::string reason;
    EXPECT_FALSE(parse(trailing, &reason));
    EXPECT_NE(reason.find("9 bytes follow"), std::string::npos) << reason;
    EXPECT_FALSE(M2DWexoFile::parse(nullptr, 0, &reason));
}
