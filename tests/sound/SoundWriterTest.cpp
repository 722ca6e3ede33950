// The bundle's synthesised sounds: short effects with a clear start and end, seamless engine
// loops at their firing rate, and music that decodes back to its own length.

#include <gtest/gtest.h>

#include <algorithm>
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

// The driving music: eight bars a loop, every bar about as loud as the others, the join like
// the same places of other bars (the rings of the last bar go on over the first), no clipping.
TEST(SoundWriter, DrivingMusicLoopsEvenly) {
    for (int variant : {0, 1}) {
        const auto music = bundle::drivingMusic(variant, 22050);
        ASSERT_EQ(music.channels, 2);
        const double bpm = variant == 0 ? 120.0 : 128.0;
        EXPECT_NEAR(music.seconds(), 32 * 60.0 / bpm, 0.001) << variant;
        std::vector<std::int16_t> left(music.frames());
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = music.samples[2 * i];
        const std::size_t bar = left.size() / 8;
        std::vector<double> bars;
        for (std::size_t b = 0; b < 8; ++b)
            bars.push_back(rms(left, b * bar, (b + 1) * bar));
        const auto [low, high] = std::minmax_element(bars.begin(), bars.end());
        EXPECT_GT(*low, 2500.0) << variant;
        EXPECT_LT(*high / *low, 1.6) << variant;
        // The loop's first and last tenth of a second sound like the same places two bars on.
        const std::size_t edge = 2205;
        auto ratio = [](double a, double b) { return std::max(a, b) / std::min(a, b); };
        EXPECT_LT(ratio(rms(left, 0, edge), rms(left, 2 * bar, 2 * bar + edge)), 1.5) << variant;
        EXPECT_LT(ratio(rms(left, left.size() - edge, left.size()), rms(left, 6 * bar - edge, 6 * bar)),
                  1.5)
            << variant;
        int peak = 0;
        for (std::int16_t v : music.samples)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_LE(peak, int(0.85 * 32767) + 1);
    }
    EXPECT_NE(bundle::drivingMusic(0, 22050).samples, bundle::drivingMusic(1, 22050).samples);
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
