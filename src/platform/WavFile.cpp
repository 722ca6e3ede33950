#include "platform/WavFile.h"

#include <cstring>

namespace platform {

namespace {

struct Reader {
    const std::uint8_t* p;
    bool bigEndian;
    std::uint32_t u32(std::size_t at) const {
        const std::uint8_t* b = p + at;
        return bigEndian ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                            std::uint32_t{b[2]} << 8 | b[3])
                         : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                            std::uint32_t{b[1]} << 8 | b[0]);
    }
    std::uint16_t u16(std::size_t at) const {
        const std::uint8_t* b = p + at;
        return bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1])
                         : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
    }
};

int fail(std::string* error, const char* text, int code = kAudioFileInvalid) {
    if (error) {
        *error = text;
    }
    return code;
}

constexpr std::uint16_t kTagPCM = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

}  // namespace

int parseWav(const std::uint8_t* bytes, std::size_t size, WavInfo& info, std::string* error) {
    info = WavInfo{};
    if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return fail(error, "not a WAVE file", kAudioFileUnsupported);
    }
    Reader r{bytes, false};
    if (std::memcmp(bytes, "RIFX", 4) == 0) {
        r.bigEndian = true;
    } else if (std::memcmp(bytes, "RIFF", 4) != 0) {
        return fail(error, "not a RIFF file", kAudioFileUnsupported);
    }
    const std::uint64_t riffEnd = std::uint64_t{r.u32(4)} + 8;
    if (riffEnd > size) {
        return fail(error, "file shorter than its RIFF length");
    }
    if (riffEnd < 12) {
        return fail(error, "RIFF length too small");
    }
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    bool haveFormat = false;
    bool haveData = false;
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::uint8_t* id = bytes + at;
        const std::uint32_t length = r.u32(at + 4);
        const std::size_t body = at + 8;
        if (length > end - body) {
            return fail(error, "chunk runs past the end of the file");
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (length < 16) {
                return fail(error, "format chunk too short");
            }
            tag = r.u16(body);
            channels = r.u16(body + 2);
            rate = r.u32(body + 4);
            blockAlign = r.u16(body + 12);
            bits = r.u16(body + 14);
            if (tag == kTagExtensible) {
                if (length < 40) {
                    return fail(error, "extensible format chunk too short");
                }
                tag = r.u16(body + 24);  // first two bytes of the sub-format
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveData) {
                info.dataOffset = body;
                info.dataSize = length;
                haveData = true;
            }
        }
        at = body + length + (length & 1u);
    }
    if (!haveFormat) {
        return fail(error, "no format chunk");
    }
    if (!haveData) {
        return fail(error, "no data chunk");
    }
    if (channels == 0 || rate == 0 || blockAlign == 0) {
        return fail(error, "format with no channels, rate or block size");
    }

    AudioStreamDescription& f = info.format;
    f.sampleRate = rate;
    f.channelsPerFrame = channels;
    f.bitsPerChannel = bits;
    f.bytesPerFrame = blockAlign;
    f.bytesPerPacket = blockAlign;
    f.framesPerPacket = 1;
    if (tag == kTagPCM || tag == kTagFloat) {
        f.formatID = kAudioFormatLinearPCM;
        f.formatFlags = kLinearPCMFlagIsPacked;
        if (tag == kTagFloat) {
            f.formatFlags |= kLinearPCMFlagIsFloat;
        } else if (bits > 8) {
            f.formatFlags |= kLinearPCMFlagIsSignedInteger;
        }
        if (r.bigEndian) {
            f.formatFlags |= kLinearPCMFlagIsBigEndian;
        }
        if (bits == 0 || std::uint32_t{bits} * channels > std::uint32_t{blockAlign} * 8u) {
            return fail(error, "block size too small for the samples");
        }
    } else {
        // Another coding: described, not decoded; the caller decides what to do with it.
        f.formatID = kAudioFormatWaveTagBase | tag;
        f.formatFlags = 0;
    }
    info.dataSize -= info.dataSize % blockAlign;
    return kAudioOK;
}

}  // namespace platform
