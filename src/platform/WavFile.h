#pragma once
// RIFF WAVE (and big-endian RIFX) parsing. Every chunk length is checked against the bytes
// there are; a chunk that runs past the end makes the file invalid.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/AudioFormat.h"

namespace platform {

struct WavInfo {
    AudioStreamDescription format;
    std::size_t dataOffset = 0;  // byte offset of the sample data in the file
    std::size_t dataSize = 0;    // whole frames only
};

// kAudioOK, or kAudioFileUnsupported (not a WAV file) / kAudioFileInvalid with `error` set.
int parseWav(const std::uint8_t* bytes, std::size_t size, WavInfo& info,
             std::string* error = nullptr);

}  // namespace platform
