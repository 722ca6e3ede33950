#pragma once
// The audio-file service: opens a WAV or MP3 file and reads its audio by packets.
//
// WAV files are parsed by WavFile and read as they are stored. MP3 files are decoded with
// libmpg123 and presented as constant-rate linear PCM (16-bit signed, native endian, one frame
// per packet), so a reader never sees compressed packets, cookies or channel layouts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioFormat.h"

namespace platform {

class AudioFile {
  public:
    // kAudioOK with the file in `out`, or a status (kAudioFileOpenFailed, kAudioFileInvalid,
    // kAudioFileUnsupported) with a console line naming the file and the fault.
    static int open(const std::string& path, std::unique_ptr<AudioFile>& out);
    // Same, for bytes in memory (fuzzers and tests); `name` is used in messages only.
    static int openBytes(std::vector<std::uint8_t> bytes, std::unique_ptr<AudioFile>& out,
                         const std::string& name = "<memory>");

    virtual ~AudioFile() = default;

    const AudioStreamDescription& dataFormat() const { return m_format; }
    std::uint64_t audioDataByteCount() const { return m_dataBytes; }
    std::uint64_t audioDataPacketCount() const { return m_packets; }
    std::uint32_t packetSizeUpperBound() const { return m_format.bytesPerPacket; }
    double estimatedDuration() const;
    // Neither kind of file has a magic cookie or a channel layout.
    std::uint32_t magicCookieSize() const { return 0; }
    std::uint32_t channelLayoutSize() const { return 0; }

    // Reads up to ioBytes bytes of audio data from `offset`; ioBytes becomes the count read
    // (0 at the end). kAudioOK or kAudioFileReadFailed.
    int readBytes(std::uint64_t offset, std::uint32_t& ioBytes, void* out);
    // Reads up to ioPackets packets from `startPacket`; ioPackets and outBytes become what was
    // read. Packet descriptions are never needed (every format here is constant-rate) and
    // `descriptions` may be null.
    int readPackets(std::int64_t startPacket, std::uint32_t& ioPackets, std::uint32_t& outBytes,
                    void* out, AudioPacketDescription* descriptions = nullptr);

  protected:
    AudioFile() = default;
    virtual int readRange(std::uint64_t offset, std::uint32_t& ioBytes, void* out) = 0;

    AudioStreamDescription m_format;
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_packets = 0;
};

}  // namespace platform
