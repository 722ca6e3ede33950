// libFuzzer target: MP3 decoding behind the audio-file service (libmpg123 presented as 16-bit
// PCM). Broken streams must fail or end, and reads must stay within the buffers given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/AudioFile.h"
#include "platform/Log.h"

namespace {
volatile std::uint8_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    // Not a RIFF file, so the MP3 path takes it.
    if (size >= 4 && (data[0] == 'R' && data[1] == 'I' && data[2] == 'F')) {
        return 0;
    }
    std::unique_ptr<platform::AudioFile> file;
    if (platform::AudioFile::openBytes(std::vector<std::uint8_t>(data, data + size), file) !=
        platform::kAudioOK) {
        return 0;
    }
    const std::uint32_t packetBytes = file->packetSizeUpperBound();
    if (packetBytes == 0 ||
        file->audioDataByteCount() != file->audioDataPacketCount() * packetBytes) {
        __builtin_trap();
    }
    std::vector<std::uint8_t> out(16384);
    std::int64_t packet = 0;
    for (int i = 0; i < 32; ++i) {
        std::uint32_t packets = static_cast<std::uint32_t>(out.size() / packetBytes);
        std::uint32_t bytes = 0;
        if (file->readPackets(packet, packets, bytes, out.data()) != platform::kAudioOK ||
            packets == 0) {
            break;
        }
        if (bytes > out.size()) {
            __builtin_trap();
        }
        g_sink = out[bytes - 1];
        packet += packets;
    }
    // A seek back must work too.
    std::uint32_t packets = 16, bytes = 0;
    file->readPackets(0, packets, bytes, out.data());
    return 0;
}
