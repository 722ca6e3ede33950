// The bundle's synthesised sounds: short effects with a clear start and end, seamless engine
// loops at their firing rate, and music that decodes back to its own length.

#include <gtest/gtest.h>

#include <cmath>

#include "SoundWriter.h"
#include "platform/AudioFile.h"

namespace {

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += double(s[i]) * s[i];
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST(SoundWriter, MenuEffectsAreShortDecayingSounds) {
    struct Case {
        const char* name;
        bundle::PcmSound sound;
        double maxSeconds;
    };
    const Case cases[] = {{"select", bundle::selectClick(), 0.1},
                          {"popup", bundle::popupPop(), 0.2},
                          {"list_on", bundle::listOnTick(), 0.15},
                          {"select_fail", bundle::selectFail(), 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& s = c.sound.samples;
        EXPECT_EQ(c.sound.channels, 1);
        EXPECT_LE(c.sound.seconds(), c.maxSeconds);
        EXPECT_GT(c.sound.seconds(), 0.03);
        const std::size_t tenth = s.size() / 10;
        // Loud near the start, close to silence at the very end (no click when it stops).
        EXPECT_GT(rms(s, 0, 3 * tenth), 2000.0);
        EXPECT_LT(std::abs(s.back()), 800);
    }
    // The fail sound is low and the select click high: count sign changes.
    auto rate = [](const bundle::PcmSound& p) {
        int n = 0;
        for (std::size_t i = 1; i < p.samples.size(); ++i) {
            n += (p.samples[i - 1] < 0) != (p.samples[i] < 0);
        }
        return n / p.seconds();
    };
    EXPECT_LT(rate(bundle::selectFail()), 2500.0);
    EXPECT_GT(rate(bundle::selectClick()), 3000.0);
}

TEST(SoundWriter, EngineLoopsJoinSeamlessly) {
    for (int firing : {30, 60}) {
        SCOPED_TRACE(firing);
        const auto loop = bundle::engineLoop(firing, 1);
        const auto& s = loop.samples;
        ASSERT_EQ(s.size(), 22050u);
        // The step from the last sample to the first is no bigger than the steps inside.
        int largest = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            largest = std::max(largest, std::abs(s[i] - s[i - 1]));
        }
        EXPECT_LE(std::abs(s.front() - s.back()), largest);
        // Steady: every tenth of the loop is about as loud as the others.
        for (int part = 0; part < 10; ++part) {
            EXPECT_GT(rms(s, part * 2205u, (part + 1) * 2205u), 3000.0);
        }
    }
}

TEST(SoundWriter, WavAndMp3RoundTrip) {
    const auto tone = bundle::sineTone(440.0, 0.3, 22050, 2);
    for (int bits : {8, 16}) {
        std::unique_ptr<platform::AudioFile> file;
        ASSERT_EQ(platform::AudioFile::openBytes(bundle::encodeWav(tone, bits), file), 0);
        EXPECT_EQ(file->dataFormat().bitsPerChannel, unsigned(bits));
        EXPECT_EQ(file->audioDataPacketCount(), tone.frames());
    }
    const auto music = bundle::menuMusic(4.0, 44100);
    EXPECT_EQ(music.channels, 2);
    std::unique_ptr<platform::AudioFile> mp3;
    ASSERT_EQ(platform::AudioFile::openBytes(bundle::encodeMp3(music, 128), mp3), 0);
    // The encoder's gapless tag lets the decoder give back exactly the frames encoded.
    EXPECT_EQ(mp3->audioDataPacketCount(), music.frames());
    EXPECT_EQ(mp3->dataFormat().channelsPerFrame, 2u);
    std::string error;
    EXPECT_TRUE(bundle::encodeMp3(bundle::PcmSound{}, 128, &error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
