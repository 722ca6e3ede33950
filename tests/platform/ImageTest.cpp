// Decoding PNG and JPEG pictures: the size limits, checked on the header before decoding.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void putBigEndian(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) {
        p[i] = std::uint8_t(v);
    }
}

// A small real PNG whose header then claims width x height (its checksum kept right).
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = platform::encodePng(platform::Image(4, 4));
    putBigEndian(&png[16], width, 4);
    putBigEndian(&png[20], height, 4);
    putBigEndian(&png[29], std::uint32_t(crc32(0, &png[12], 17)), 4);
    return png;
}

// A small real JPEG whose frame header then claims width x height.
Bytes jpegClaiming(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = platform::encodeJpeg(platform::Image(16, 16), 90);
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        if (jpeg[at + 1] == 0xC0) {
            putBigEndian(&jpeg[at + 5], height, 2);
            putBigEndian(&jpeg[at + 7], width, 2);
            break;
        }
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return jpeg;
}

enum class Kind { Png, Jpeg };

class ImageDecode : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) { log += line + "\n"; });
    }
    void TearDown() override {
        platform::setLogSink({});
        platform::setLogToStderr(true);
    }
    std::optional<platform::Image> decode(Kind kind, const Bytes& bytes, int maxSide) {
        log.clear();
        return kind == Kind::Png ? platform::decodePng(bytes.data(), bytes.size(), "p", maxSide)
                                 : platform::decodeJpeg(bytes.data(), bytes.size(), "p", maxSide);
    }
    bool refusedForItsSize() const {
        return log.find("size ") != std::string::npos || log.find("too large") != std::string::npos;
    }
    std::string log;
};

// A few dozen bytes must not make the decoder ask for gigabytes: no picture gets more than
// 64 MiB of pixels (a 16384 x 16384 claim was 1 GiB, more with a JPEG's coefficients), and none
// a side over the caller's limit. Such claims are refused from the header, before allocating.
TEST_F(ImageDecode, HeadersClaimingTooManyPixelsAreRefusedBeforeDecoding) {
    const struct {
        const char* what;
        Kind kind;
        Bytes bytes;
        int maxSide;
        bool tooLarge;
    } cases[] = {
        {"PNG 16384 x 16384", Kind::Png, pngClaiming(16384, 16384), platform::kMaxDecodeSide, true},
        {"PNG 4097 x 4096", Kind::Png, pngClaiming(4097, 4096), platform::kMaxDecodeSide, true},
        {"PNG 16384 x 1025", Kind::Png, pngClaiming(16384, 1025), platform::kMaxDecodeSide, true},
        {"PNG 16385 x 1", Kind::Png, pngClaiming(16385, 1), platform::kMaxDecodeSide, true},
        {"PNG 65 x 1 over 64", Kind::Png, pngClaiming(65, 1), 64, true},
        {"PNG 4 x 4", Kind::Png, pngClaiming(4, 4), platform::kMaxDecodeSide, false},
        {"JPEG 16384 x 16384", Kind::Jpeg, jpegClaiming(16384, 16384), platform::kMaxDecodeSide,
         true},
        {"JPEG 4097 x 4096", Kind::Jpeg, jpegClaiming(4097, 4096), platform::kMaxDecodeSide, true},
        {"JPEG 16384 x 1025", Kind::Jpeg, jpegClaiming(16384, 1025), platform::kMaxDecodeSide,
         true},
        {"JPEG 16385 x 1", Kind::Jpeg, jpegClaiming(16385, 1), platform::kMaxDecodeSide, true},
        {"JPEG 65 x 1 over 64", Kind::Jpeg, jpegClaiming(65, 1), 64, true},
        {"JPEG 16 x 16", Kind::Jpeg, jpegClaiming(16, 16), platform::kMaxDecodeSide, false},
    };
    for (const auto& c : cases) {
        const auto image = decode(c.kind, c.bytes, c.maxSide);
        EXPECT_EQ(image.has_value(), !c.tooLarge) << c.what << "\n" << log;
        EXPECT_EQ(refusedForItsSize(), c.tooLarge) << c.what << "\n" << log;
    }
}

TEST_F(ImageDecode, ALongThinPictureWithinTheLimitsDecodesWhole) {
    const platform::Image image(platform::kMaxDecodeSide, 2);
    for (Kind kind : {Kind::Png, Kind::Jpeg}) {
        const Bytes bytes =
            kind == Kind::Png ? platform::encodePng(image) : platform::encodeJpeg(image, 50);
        const auto decoded = decode(kind, bytes, platform::kMaxDecodeSide);
        ASSERT_TRUE(decoded) << log;
        EXPECT_EQ(decoded->width, platform::kMaxDecodeSide);
        EXPECT_EQ(decoded->height, 2);
        EXPECT_EQ(decoded->pixels.size(), image.pixels.size());
    }
}

}  // namespace
