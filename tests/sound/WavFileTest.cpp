/*
 * Tests parseWav on WAV images built in memory. put32 writes little-endian 32-bit fields, chunk
 * frames a body with its id, size and pad byte, riff wraps the chunks in the RIFF/WAVE header with
 * the total size, and fmt builds a 16-byte format body. The tests cover chunk order and padding,
 * how encodings it does not decode are described, and the rejection of each bad length or field
 * with a failure code and error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WavFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian; b must already hold at least at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

Bytes chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    // Grows the id to eight bytes, leaving the zeroed size field for put32 to fill.
    out.resize(8);
    put32(out, 4, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // RIFF pads odd chunks to an even length, while the size field keeps the unpadded length.
    if (body.size() & 1u) {
        out.push_back(0);
    }
    return out;
}

Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    // The RIFF size counts everything after the first eight bytes, "WAVE" included.
    put32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

Bytes fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b(16);
    // Bytes per sample round bits up to whole bytes: 2 channels × 16 bits gives 4, 2 × 24 gives 6,
    // 1 × 4 gives 1.
    const std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    b[0] = static_cast<std::uint8_t>(tag);
    b[1] = static_cast<std::uint8_t>(tag >> 8);
    b[2] = static_cast<std::uint8_t>(channels);
    put32(b, 4, rate);
    // Byte rate is the rate times the block size. Bytes 3, 13 and 15 stay zero, so channels, align
    // and bits must each fit in one byte.
    put32(b, 8, rate * align);
    b[12] = static_cast<std::uint8_t>(align);
    b[14] = static_cast<std::uint8_t>(bits);
    return b;
}

TEST(WavFile, ReadsChunksInAnyOrderWithPadding) {
    // An odd-sized chunk before the format, then data of 3.5 frames (stereo 16-bit).
    const Bytes wav = riff({chunk("LIST", Bytes(5, 'x')), chunk("fmt ", fmt(1, 2, 22050, 16)),
                            chunk("data", Bytes(14, 1))});
    platform::WavInfo info;
    ASSERT_EQ(platform::parseWav(wav.data(), wav.size(), info), platform::kAudioOK);
    EXPECT_EQ(info.format.formatID, platform::kAudioFormatLinearPCM);
    EXPECT_EQ(info.format.formatFlags,
              platform::kLinearPCMFlagIsSignedInteger | platform::kLinearPCMFlagIsPacked);
    EXPECT_EQ(info.format.sampleRate, 22050.0);
    EXPECT_EQ(info.format.bytesPerFrame, 4u);
    // 14 data bytes at 4 bytes a frame give 3 whole frames, which is 12 bytes.
    EXPECT_EQ(info.dataSize, 12u);  // whole frames only
    // 12 for the header, 8 + 6 for LIST, 8 + 16 for fmt, and 8 for the data chunk header give 58.
    EXPECT_EQ(info.dataOffset, 12u + 8 + 6 + 8 + 16 + 8);
}

TEST(WavFile, DescribesWhatItDoesNotDecode) {
    struct Case {
        Bytes format;
        std::uint32_t id, flags, bits;
    };
    Bytes extensible = fmt(0xFFFE, 2, 44100, 24);
    // Grown to the 40-byte extensible layout; byte 24 starts the sub-format GUID and the other
    // extension fields stay zero.
    extensible.resize(40);
    extensible[24] = 1;  // sub-format: integer PCM
    // 8-bit PCM is packed but not signed, tag 3 is flagged float, extensible resolves to its
    // integer sub-format, and tag 2 is reported as WaveTagBase plus the tag with no flags.
    const Case cases[] = {
        {fmt(1, 1, 8000, 8), platform::kAudioFormatLinearPCM, platform::kLinearPCMFlagIsPacked, 8},
        {fmt(3, 2, 44100, 32), platform::kAudioFormatLinearPCM,
         platform::kLinearPCMFlagIsPacked | platform::kLinearPCMFlagIsFloat, 32},
        {extensible, platform::kAudioFormatLinearPCM,
         platform::kLinearPCMFlagIsPacked | platform::kLinearPCMFlagIsSignedInteger, 24},
        {fmt(2, 1, 22050, 4), platform::kAudioFormatWaveTagBase | 2, 0, 4},
    };
    for (const Case& c : cases) {
        const Bytes wav = riff({chunk("fmt ", c.format), chunk("data", Bytes(32, 0))});
        platform::WavInfo info;
        ASSERT_EQ(platform::parseWav(wav.data(), wav.size(), info), platform::kAudioOK);
        EXPECT_EQ(info.format.formatID, c.id);
        EXPECT_EQ(info.format.formatFlags, c.flags);
        EXPECT_EQ(info.format.bitsPerChannel, c.bits);
    }
}

TEST(WavFile, EveryLengthIsChecked) {
    const Bytes good = riff({chunk("fmt ", fmt(1, 1, 22050, 16)), chunk("data", Bytes(100, 0))});
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
    };
    Bytes longRiff = good;
    // The RIFF size now equals the whole file size, 8 bytes more than follow it.
    put32(longRiff, 4, static_cast<std::uint32_t>(good.size()));  // 8 bytes more than there are
    Bytes longChunk = good;
    // Offset 40 is the data chunk's size field: 12 for the header, 8 for the fmt header, 16 for
    // its body, then 4 for the data id.
    put32(longChunk, 12 + 8 + 16 + 4, 101);  // data runs one byte past the end
    Bytes hugeChunk = good;
    // Offset 16 is the fmt chunk's size field.
    put32(hugeChunk, 12 + 4, 0xFFFFFFF0u);  // format chunk length near 4 GiB
    Bytes shortFmt = riff({chunk("fmt ", Bytes(12, 1)), chunk("data", Bytes(4, 0))});
    Bytes noData = riff({chunk("fmt ", fmt(1, 1, 22050, 16))});
    Bytes noFmt = riff({chunk("data", Bytes(4, 0))});
    Bytes zeroChannels = riff({chunk("fmt ", fmt(1, 0, 22050, 16)), chunk("data", Bytes(4, 0))});
    Bytes tinyBlock = riff({chunk("fmt ", fmt(1, 2, 22050, 16)), chunk("data", Bytes(4, 0))});
    // Offset 32 is the block-align field inside the fmt body.
    tinyBlock[12 + 8 + 12] = 2;  // a block of 2 bytes for two 16-bit channels
    // 30 bytes end partway through the format body.
    Bytes truncated(good.begin(), good.begin() + 30);
    const Case cases[] = {
        {"good", good, platform::kAudioOK},
        {"riff longer than file", longRiff, platform::kAudioFileInvalid},
        {"chunk past end", longChunk, platform::kAudioFileInvalid},
        {"huge chunk", hugeChunk, platform::kAudioFileInvalid},
        {"short format", shortFmt, platform::kAudioFileInvalid},
        {"no data", noData, platform::kAudioFileInvalid},
        {"no format", noFmt, platform::kAudioFileInvalid},
        {"no channels", zeroChannels, platform::kAudioFileInvalid},
        {"block too small", tinyBlock, platform::kAudioFileInvalid},
        {"truncated", truncated, platform::kAudioFileInvalid},
        {"not riff", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
         platform::kAudioFileUnsupported},
        {"empty", Bytes{}, platform::kAudioFileUnsupported},
    };
    for (const Case& c : cases) {
        platform::WavInfo info;
        std::string error;
        EXPECT_EQ(platform::parseWav(c.bytes.data(), c.bytes.size(), info, &error), c.result)
            << c.what;
        // Error text is filled in exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.result == platform::kAudioOK) << c.what;
    }
}

}  // namespace
