#pragma once
// Sound tests run on the manual loopback device: nothing is mixed until a test renders, and a
// render returns once every replay and queue thread has acted on it, so no test sleeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SoundWriter.h"
#include "TempDir.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "sound/SoundEngine.h"

namespace soundtest {

constexpr int kRate = platform::AudioDevice::kLoopbackRate;

// Collects console lines while alive (and keeps them off standard error).
class LogCapture {
  public:
    LogCapture() {
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~LogCapture() {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    bool contains(const std::string& text) const {
        std::lock_guard lock(m_mutex);
        for (const auto& l : m_lines) {
            if (l.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class SoundFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        platform::setBundleDir(m_dir.path());
        // A 0.5 s tone and a longer one, both 16-bit mono at the mixer's rate.
        writeWav("tone.wav", bundle::sineTone(441.0, 0.5, kRate, 1, 0.5));
        writeWav("long.wav", bundle::sineTone(441.0, 2.0, kRate, 1, 0.5, true));
    }
    void TearDown() override {
        SoundEngine_Teardown();
        SoundEngine_UnloadBackgroundMusicTrack();
        SoundEngine_SetSoundEffectMasterVolume(1.0f);
        SoundEngine_SetBackgroundMusicMasterVolume(1.0f);
    }

    std::string writeWav(const std::string& name, const bundle::PcmSound& sound, int bits = 16) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(bundle::writeWavFile(sound, path, bits));
        return path;
    }
    std::string writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes.data(), bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return m_dir.file(name); }

    // Mixes `seconds` of output in 10 ms steps; with `out`, appends the left channel.
    void render(double seconds, std::vector<std::int16_t>* out = nullptr) {
        auto device = platform::AudioDevice::current();
        ASSERT_TRUE(device);
        const auto steps = static_cast<int>(std::lround(seconds * 100.0));
        std::vector<std::int16_t> block(441 * 2);
        for (int i = 0; i < steps; ++i) {
            device->render(441, block.data());
            if (out) {
                for (int f = 0; f < 441; ++f) {
                    out->push_back(block[2 * f]);
                }
            }
        }
    }
    // Renders 10 ms steps until `done` holds (checked before each step) or `limit` seconds
    // pass; returns the seconds rendered, or -1 when the limit was reached.
    double renderUntil(const std::function<bool()>& done, double limit) {
        auto device = platform::AudioDevice::current();
        for (int i = 0; i <= static_cast<int>(limit * 100.0); ++i) {
            if (done()) {
                return i / 100.0;
            }
            device->render(441);
        }
        return -1.0;
    }

    TempDir m_dir;
};

// Largest absolute sample.
inline int peak(const std::vector<std::int16_t>& s) {
    int top = 0;
    for (std::int16_t v : s) {
        top = std::max(top, std::abs(static_cast<int>(v)));
    }
    return top;
}

// Sign changes per second of a mono signal at the mixer's rate.
inline double zeroCrossingsPerSecond(const std::vector<std::int16_t>& s) {
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) {
            ++crossings;
        }
    }
    return s.empty() ? 0.0 : crossings * double(kRate) / double(s.size());
}

}  // namespace soundtest
