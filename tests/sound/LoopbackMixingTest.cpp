// The loopback device of a headless run is mixed by a thread that follows the platform clock:
// with a virtual clock, sounds end as soon as the clock has moved past them. On the virtual
// clock the game mixes it in steps instead, one at each frame's end.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "SoundTestSupport.h"
#include "platform/Clock.h"
#include "sound/MediaPlayer.h"

namespace {

class LoopbackMixingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(platform::AudioDevice::current(), nullptr);
        clock = std::make_shared<platform::VirtualClock>();
        platform::setClock(clock);
        platform::setAudioOutputMode(platform::AudioOutputMode::Loopback);
        platform::setBundleDir(dir.path());
        ASSERT_TRUE(bundle::writeWavFile(bundle::sineTone(441.0, 0.5), dir.file("tone.wav")));
    }
    void TearDown() override {
        SoundEngine_Teardown();
        platform::setAudioLevelLog("");
        EXPECT_EQ(platform::AudioDevice::current(), nullptr);  // the mixing thread has ended
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        platform::setClock(nullptr);
    }
    // Waits (without sleeping) until the mixing thread has caught up with the clock and
    // `done` holds.
    template <typename Done>
    bool eventually(Done done) {
        return testing_wait::until(done, [] { std::this_thread::yield(); });
    }
    TempDir dir;
    std::shared_ptr<platform::VirtualClock> clock;
};

TEST_F(LoopbackMixingTest, APlayedSoundEndsWhenTheClockHasPassedItsLength) {
    MediaPlayer player;
    player.allocSoundEffectTrack("tone.wav");
    player.playTrack("tone.wav");
    auto device = platform::AudioDevice::current();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isLoopback());
    clock->advance(0.3);
    ASSERT_TRUE(eventually([&] { return device->time() >= 0.3; }));
    EXPECT_EQ(player.getTrackMediaState("tone.wav"), MediaStatePlaying);
    clock->advance(0.3);
    EXPECT_TRUE(
        eventually([&] { return player.getTrackMediaState("tone.wav") == MediaStateStopped; }));
}

// Stepped: each step mixes from where the last ended, after the sound started before it, and
// logs a level block per 50 ms step at its clock time; a step to a time already mixed mixes
// nothing. The 0.5 s tone started after the first step is heard from the second on, and has
// ended two steps after its length.
TEST_F(LoopbackMixingTest, SteppedMixingHearsWhatWasStartedBeforeEachStep) {
    platform::setAudioOutputMode(platform::AudioOutputMode::Stepped);
    platform::setAudioLevelLog(dir.file("levels.txt"));
    MediaPlayer player;
    player.allocSoundEffectTrack("tone.wav");
    auto device = platform::AudioDevice::current();
    ASSERT_TRUE(device);
    const double start = clock->now();
    device->step(start + 0.05);
    player.playTrack("tone.wav");
    for (int i = 2; i <= 14; ++i) {
        device->step(start + 0.05 * i);
        device->step(start + 0.05 * i);  // nothing more
    }
    EXPECT_EQ(player.getTrackMediaState("tone.wav"), MediaStateStopped);
    EXPECT_DOUBLE_EQ(device->time(), 0.7);
    std::ifstream levels(dir.file("levels.txt"));
    std::vector<double> times;
    std::vector<int> peaks;
    for (double t; levels >> t;) {
        int peak = 0;
        levels >> peak;
        times.push_back(t - start);
        peaks.push_back(peak);
    }
    ASSERT_EQ(peaks.size(), 14u);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_NEAR(times[i], 0.05 * double(i), 1e-6) << i;
        if (i >= 1 && i <= 10) {
            EXPECT_GT(peaks[i], 3000) << "block " << i;
        } else if (i != 11) {  // 11: the tail the mixer's resampling delays
            EXPECT_LT(peaks[i], 100) << "block " << i;
        }
    }
}

// A level log replaces what the file held (a last run's levels); a file that cannot be
// written is refused and logs nothing.
TEST_F(LoopbackMixingTest, LevelLogReplacesTheFileItNames) {
    platform::setAudioOutputMode(platform::AudioOutputMode::Stepped);
    {
        std::ofstream old(dir.file("levels.txt"));
        old << "100000.000 12345\n100000.050 12345\n";
    }
    ASSERT_TRUE(platform::setAudioLevelLog(dir.file("levels.txt")));
    std::ifstream emptied(dir.file("levels.txt"));
    EXPECT_EQ(emptied.peek(), std::ifstream::traits_type::eof()) << "emptied when set";
    MediaPlayer player;
    player.allocSoundEffectTrack("tone.wav");
    auto device = platform::AudioDevice::current();
    ASSERT_TRUE(device);
    const double start = clock->now();
    device->step(start + 0.1);
    std::ifstream levels(dir.file("levels.txt"));
    std::vector<double> times;
    for (double t; levels >> t;) {
        int peak = 0;
        levels >> peak;
        times.push_back(t - start);
    }
    EXPECT_EQ(times.size(), 2u);
    for (double t : times) {
        EXPECT_LT(t, 0.1) << "no line of the old file is left";
    }
    EXPECT_FALSE(platform::setAudioLevelLog(dir.file("missing/levels.txt")));
    device->step(start + 0.2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing/levels.txt")));
}

// A program that ends with its sound engine still open (its mixing thread running, a sound
// playing) closes the device before the OpenAL library cleans up: no abort, no warning.
TEST_F(LoopbackMixingTest, AProgramEndingWithTheEngineOpenExitsCleanly) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDERR_FILENO);
        UInt32 id = 0;
        if (SoundEngine_Initialize(0) != 0 ||
            SoundEngine_LoadEffect(dir.file("tone.wav").c_str(), &id) != 0 ||
            SoundEngine_StartEffect(id) != 0) {
            std::_Exit(3);
        }
        std::exit(0);  // static destructors and exit handlers, as at the end of main
    }
    close(out[1]);
    std::string errors;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        errors.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    EXPECT_EQ(errors.find("not closed"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("still open at exit"), std::string::npos) << errors;  // released in order
}

}  // namespace
