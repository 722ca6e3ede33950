// libFuzzer target: the WAV reader behind the audio-file service. Whatever it accepts must
// describe bytes that lie within the file, and reading them must stay inside.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/AudioFile.h"
#include "platform/Log.h"
#include "platform/WavFile.h"

namespace {
volatile std::uint8_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    static const bool quiet = (platform::setLogToStderr(false), true);
    (void)quiet;
    platform::WavInfo info;
    if (platform::parseWav(data, size, info) == platform::kAudioOK) {
        if (info.dataOffset + info.dataSize > size) {
            __builtin_trap();
        }
    }
    std::unique_ptr<platform::AudioFile> file;
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size >= 4 && platform::AudioFile::openBytes(std::move(bytes), file) == platform::kAudioOK) {
        std::vector<std::uint8_t> out(4096);
        std::uint64_t offset = 0;
        for (int i = 0; i < 64; ++i) {
            std::uint32_t n = static_cast<std::uint32_t>(out.size());
            if (file->readBytes(offset, n, out.data()) != platform::kAudioOK || n == 0) {
                break;
            }
            g_sink = out[n - 1];
            offset += n;
        }
    }
    return 0;
}
