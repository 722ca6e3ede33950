#pragma once
// Stream descriptions shared by the audio-file service, the output queue and the sound engine.

#include <cstdint>

namespace platform {

// Format ids.
constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
// WAV files in another coding: this base plus the file's format tag.
constexpr std::uint32_t kAudioFormatWaveTagBase = 0x77000000;

// Linear PCM format flags.
constexpr std::uint32_t kLinearPCMFlagIsFloat = 0x1;
constexpr std::uint32_t kLinearPCMFlagIsBigEndian = 0x2;
constexpr std::uint32_t kLinearPCMFlagIsSignedInteger = 0x4;
constexpr std::uint32_t kLinearPCMFlagIsPacked = 0x8;
constexpr std::uint32_t kLinearPCMFlagIsAlignedHigh = 0x10;
constexpr std::uint32_t kLinearPCMFlagIsNonInterleaved = 0x20;
constexpr std::uint32_t kLinearPCMFlagsAreAllClear = 0x80000000;

// One stream's format (40 bytes). A field of 0 means "varies" or "not known".
struct AudioStreamDescription {
    double sampleRate = 0.0;  // frames per second
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;   // 0: variable
    std::uint32_t framesPerPacket = 0;  // 0: variable
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(AudioStreamDescription) == 40);

// Where one packet lies in a buffer of variable-size packets (16 bytes).
struct AudioPacketDescription {
    std::int64_t startOffset = 0;
    std::uint32_t variableFramesInPacket = 0;
    std::uint32_t dataByteSize = 0;
};
static_assert(sizeof(AudioPacketDescription) == 16);

// Status codes of the audio services (0 is success).
enum AudioStatus : int {
    kAudioOK = 0,
    kAudioFileOpenFailed = -40,      // no such file, or it cannot be read
    kAudioFileInvalid = -41,         // broken or truncated contents
    kAudioFileUnsupported = -42,     // not a WAV or MP3 file
    kAudioFileReadFailed = -43,      // reading the data failed
    kAudioFileNoSuchProperty = -44,  // the file has no such property
    kAudioQueueBadFormat = -50,      // the queue cannot play this format
    kAudioQueueInvalidBuffer = -51,  // not a buffer of this queue, or too small
    kAudioQueueNoDevice = -52,       // no output device
    kAudioQueueDisposed = -53,       // the queue was disposed of
    kAudioQueueOpenALError = -54,    // the mixer refused a call
};

}  // namespace platform
