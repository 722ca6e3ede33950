// The loopback device of a headless run is mixed by a thread that follows the platform clock:
// with a virtual clock, sounds end as soon as the clock has moved past them.

#include <chrono>
#include <thread>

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

}  // namespace
