/*
 * Tests SoundEffectTrackController, which maps an index inside a configured index range onto a
 * pitch or volume range and sends the result to its track. RecordingTrack stands between the two:
 * it logs each value it receives, then passes it on. Setting a range puts the index at the middle
 * of that range without sending anything. Nothing is sent before a range is set, or for an index
 * outside the range. Pitch is computed from whole index units, while volume follows the index
 * smoothly. The last test drives a real looping track and checks the output frequency.
 */
#include <cmath>
#include <limits>

#include "SoundTestSupport.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEffectTrackController.h"

using namespace soundtest;

namespace {

// A track that records what the controller sends instead of playing.
class RecordingTrack : public SoundEffectTrack {
  public:
    // Built on a file that is not in the bundle, so the track has no engine effect and only
    // records.
    RecordingTrack() : SoundEffectTrack("absent.wav") {}
    // Records the value, then forwards it so the base track's state still changes.
    void setPitch(float pitch) override {
        pitches.push_back(pitch);
        SoundEffectTrack::setPitch(pitch);
    }
    void setVolume(std::int32_t percent) override {
        volumes.push_back(percent);
        SoundEffectTrack::setVolume(percent);
    }
    std::vector<float> pitches;
    std::vector<std::int32_t> volumes;
};

class ControllerTest : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        log = std::make_unique<LogCapture>();  // the track's file is missing on purpose
        track = std::make_shared<RecordingTrack>();
    }
    void TearDown() override {
        track.reset();
        log.reset();
        SoundFixture::TearDown();
    }
    std::unique_ptr<LogCapture> log;
    std::shared_ptr<RecordingTrack> track;
};

TEST_F(ControllerTest, PitchFollowsWholeIndexUnits) {
    SoundEffectTrackController c(track);
    // No range has been set, so no pitch is sent.
    c.updatePitchIndex(50.0f);  // no range yet
    EXPECT_TRUE(track->pitches.empty());
    c.setPitchRangeWithMinMaxIndexMinIndexMax(0.5f, 1.5f, 0.0f, 100.0f);
    // Setting the range puts the index at the middle of 0 to 100.
    EXPECT_EQ(c.pitchIndex(), 50);
    EXPECT_TRUE(track->pitches.empty());  // setting the range sends nothing
    struct Case {
        float index;
        bool sent;
        float pitch;
    };
    // 49.9 is truncated to 49, giving 0.5 + 49/100 × 1.0 = 0.99. Indices just outside the range,
    // and NaN, send nothing.
    for (const Case& k :
         {Case{0.0f, true, 0.5f}, Case{100.0f, true, 1.5f}, Case{49.9f, true, 0.99f},
          Case{100.1f, false, 0.0f}, Case{-0.1f, false, 0.0f},
          Case{std::numeric_limits<float>::quiet_NaN(), false, 0.0f}}) {
        SCOPED_TRACE(k.index);
        track->pitches.clear();
        c.updatePitchIndex(k.index);
        ASSERT_EQ(track->pitches.size(), k.sent ? 1u : 0u);
        if (k.sent) {
            EXPECT_NEAR(track->pitches[0], k.pitch, 1e-5);
        }
    }
}

TEST_F(ControllerTest, VolumeFollowsTheIndexSmoothly) {
    SoundEffectTrackController c(track);
    c.updateVolumeIndex(100.0f);
    EXPECT_TRUE(track->volumes.empty());
    c.setVolumeRangeWithMinMaxIndexMinIndexMax(20.0f, 100.0f, 8.0f, 250.0f);
    // The middle of the 8 to 250 index range: (8 + 250) / 2 = 129.
    EXPECT_FLOAT_EQ(c.volumeIndex(), 129.0f);
    struct Case {
        float index;
        bool sent;
        std::int32_t volume;
    };
    // Index 129 is halfway, so the volume is 20 + 0.5 × 80 = 60. Index 130.5 gives about 60.5 and
    // is sent as 60.
    for (const Case& k : {Case{8.0f, true, 20}, Case{250.0f, true, 100}, Case{129.0f, true, 60},
                          Case{130.5f, true, 60}, Case{7.9f, false, 0}, Case{251.0f, false, 0}}) {
        SCOPED_TRACE(k.index);
        track->volumes.clear();
        c.updateVolumeIndex(k.index);
        ASSERT_EQ(track->volumes.size(), k.sent ? 1u : 0u);
        if (k.sent) {
            EXPECT_EQ(track->volumes[0], k.volume);
        }
    }
}

// An empty index range gives the low end, never a value that is not a number.
TEST_F(ControllerTest, EmptyRangeIsConstant) {
    SoundEffectTrackController c(track);
    c.setPitchRangeWithMinMaxIndexMinIndexMax(0.6f, 1.6f, 10.0f, 10.0f);
    c.setVolumeRangeWithMinMaxIndexMinIndexMax(25.0f, 60.0f, 10.0f, 10.0f);
    c.updatePitchIndex(10.0f);
    c.updateVolumeIndex(10.0f);
    // With min and max both 10, an index of 11 lies outside the range and sends nothing.
    c.updatePitchIndex(11.0f);  // outside
    ASSERT_EQ(track->pitches.size(), 1u);
    EXPECT_FLOAT_EQ(track->pitches[0], 0.6f);
    ASSERT_EQ(track->volumes.size(), 1u);
    EXPECT_EQ(track->volumes[0], 25);
}

TEST_F(ControllerTest, NoTrackDoesNothing) {
    // With no track, the calls only move the stored indices; nothing else happens.
    SoundEffectTrackController c(nullptr);
    c.setPitchRangeWithMinMaxIndexMinIndexMax(0.5f, 1.5f, 0.0f, 100.0f);
    c.setVolumeRangeWithMinMaxIndexMinIndexMax(20.0f, 100.0f, 0.0f, 100.0f);
    c.updatePitchIndex(20.0f);
    c.updateVolumeIndex(20.0f);
    // Both indices sit at the middle of their 0 to 100 ranges. The updates to 20 did not move
    // them.
    EXPECT_EQ(c.pitchIndex(), 50);
    EXPECT_FLOAT_EQ(c.volumeIndex(), 50.0f);
}

// Driven by a real engine loop: the rendered frequency follows the index.
TEST_F(ControllerTest, EngineLoopPitchInTheOutput) {
    writeWav("loop.wav", bundle::sineTone(441.0, 1.0, kRate, 1, 0.5, true));
    MediaPlayer player;
    auto loop =
        player.allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes("loop.wav", "", 100, -1);
    SoundEffectTrackController c(loop);
    c.setPitchRangeWithMinMaxIndexMinIndexMax(0.5f, 1.5f, 0.0f, 6500.0f);
    loop->play();
    // Index 0 maps to pitch 0.5: the 441 Hz loop plays at 220.5 Hz, which gives 441 zero crossings
    // a second.
    c.updatePitchIndex(0.0f);
    std::vector<std::int16_t> low, high;
    // The first 0.05 s after each change is discarded, so only the settled pitch is measured.
    render(0.05);
    render(0.3, &low);
    c.updatePitchIndex(6500.0f);
    render(0.05);
    render(0.3, &high);
    EXPECT_NEAR(zeroCrossingsPerSecond(low), 441.0, 15.0);
    // Pitch 1.5 gives 661.5 Hz, which is 1323 crossings a second.
    EXPECT_NEAR(zeroCrossingsPerSecond(high), 1323.0, 25.0);
}

}  // namespace
