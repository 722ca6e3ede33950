/*
 * Tests the sound engine's C-style API on the manual loopback device. Each test loads effects from
 * the fixture's bundle directory, drives playback by rendering 10 ms steps, and checks effect
 * states, positions and the mixed samples. SetUp initializes the engine and places the listener
 * before every test, and the fixture's TearDown tears the engine down again. The helpers load,
 * state and peakOver wrap calls in expectations, so a failing call is reported inside its test.
 * Times are measured in rendered seconds, not wall time.
 */
#include "SoundTestSupport.h"
#include "sound/SoundEngine.h"

using namespace soundtest;

namespace {

class SoundEngineTest : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // The base SetUp has already run, so the loopback output mode and the bundle directory are
        // in place when the engine is initialized.
        ASSERT_EQ(SoundEngine_Initialize(0.0f), 0);
        ASSERT_EQ(SoundEngine_SetListenerPosition(0.0f, 0.0f, 1.0f), 0);
    }
    UInt32 load(const std::string& name) {
        UInt32 id = 0;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; on failure the id stays 0 and the test goes on.
        EXPECT_EQ(SoundEngine_LoadEffect(path(name).c_str(), &id), 0) << name;
        EXPECT_NE(id, 0u);
        return id;
    }
    UInt32 state(UInt32 id) {
        UInt32 s = 0;
        // Yields 0 when the query fails, which never equals the playing or stopped states compared
        // against.
        EXPECT_EQ(SoundEngine_GetEffectCurState(id, &s), 0);
        return s;
    }
    // Peak of the left channel over `seconds` of output.
    int peakOver(double seconds) {
        std::vector<std::int16_t> out;
        render(seconds, &out);
        return peak(out);
    }
};

// Replay counts: 0 and 1 play once, 2 plays twice with the second pass starting 0.1 s before
// the first ends (0.5 s tone: 0.4 + 0.5 s in all).
TEST_F(SoundEngineTest, CountedReplaysEndAfterTheirPasses) {
    struct Case {
        std::int32_t count;
        double lengthFrom, lengthTo;
    };
    // Bounds around the expected end: 0 and 1 give about 0.5 s; 2 gives 0.4 + 0.5 = 0.9 s; 3 gives
    // 0.4 + 0.4 + 0.5 = 1.3 s.
    for (const Case& c :
         {Case{0, 0.48, 0.53}, Case{1, 0.48, 0.53}, Case{2, 0.88, 0.95}, Case{3, 1.28, 1.36}}) {
        SCOPED_TRACE(c.count);
        // Each case loads its own effect and unloads it at the end, so one replay count cannot
        // carry into the next case.
        const UInt32 id = load("tone.wav");
        ASSERT_EQ(SoundEngine_SetEffectReplayTimes(id, c.count), 0);
        ASSERT_EQ(SoundEngine_StartEffect(id), 0);
        // renderUntil returns -1 if 3 s pass without a stop, which then fails the lower bound.
        const double ended =
            renderUntil([&] { return state(id) == kSoundEngineStateStopped; }, 3.0);
        EXPECT_GE(ended, c.lengthFrom);
        EXPECT_LE(ended, c.lengthTo);
        // It stays ended.
        render(0.7);
        // After 0.7 s, longer than one tone, a pass started late would still show as playing.
        EXPECT_EQ(state(id), kSoundEngineStateStopped);
        EXPECT_EQ(SoundEngine_UnloadEffect(id), 0);
    }
}

TEST_F(SoundEngineTest, EndlessReplayLoopsUntilStoppedAndALaterSinglePlayDoesNotLoop) {
    const UInt32 id = load("tone.wav");
    // A count of -1 replays endlessly; 2.0 s covers four tone lengths, so the effect must still be
    // playing.
    SoundEngine_SetEffectReplayTimes(id, -1);
    SoundEngine_StartEffect(id);
    render(2.0);
    EXPECT_EQ(state(id), kSoundEngineStatePlaying);
    EXPECT_EQ(SoundEngine_StopEffect(id, false), 0);
    render(0.6);
    EXPECT_EQ(state(id), kSoundEngineStateStopped);

    // Setting the count back to 1 must take effect, so the next play ends after one tone, between
    // 0.45 and 0.55 s.
    SoundEngine_SetEffectReplayTimes(id, 1);
    SoundEngine_StartEffect(id);
    const double ended = renderUntil([&] { return state(id) == kSoundEngineStateStopped; }, 2.0);
    EXPECT_GT(ended, 0.45);
    EXPECT_LT(ended, 0.55);
}

TEST_F(SoundEngineTest, StopDuringACountedReplayStaysStopped) {
    const UInt32 id = load("tone.wav");
    SoundEngine_SetEffectReplayTimes(id, 4);
    SoundEngine_StartEffect(id);
    // This is 0.2 s into the first of four passes.
    render(0.2);
    SoundEngine_StopEffect(id, false);
    // If the replay went on after the stop, 1.0 s would cover two more passes and the state would
    // read playing.
    render(1.0);
    EXPECT_EQ(state(id), kSoundEngineStateStopped);
}

TEST_F(SoundEngineTest, RestartingACountedReplayStartsOverAndUnloadingWaitsForItsThread) {
    const UInt32 id = load("long.wav");
    SoundEngine_SetEffectReplayTimes(id, 3);
    SoundEngine_StartEffect(id);
    render(1.0);
    Float64 position = 0.0;
    SoundEngine_GetEffectCurTime(id, &position);
    // long.wav lasts 2 s, so after 1.0 s the effect is still in its first pass; the tolerance is
    // two render steps.
    EXPECT_NEAR(position, 1.0, 0.02);
    // Starting an effect that is already playing rewinds it to the start without any rendering.
    SoundEngine_StartEffect(id);
    SoundEngine_GetEffectCurTime(id, &position);
    EXPECT_LT(position, 0.02);
    render(0.3);
    EXPECT_EQ(state(id), kSoundEngineStatePlaying);
    // Unloading while a counted replay is still playing must succeed and leave no effect behind.
    EXPECT_EQ(SoundEngine_UnloadEffect(id), 0);
    EXPECT_EQ(SoundEngine_EffectCount(), 0u);
}

TEST_F(SoundEngineTest, UnknownIdsAndAMissingEngine) {
    // Unloading an unknown id reports success, unlike the other calls. Id 0 is invalid as well.
    EXPECT_EQ(SoundEngine_UnloadEffect(999), 0);
    EXPECT_EQ(SoundEngine_StartEffect(999), kSoundEngineErrInvalidID);
    EXPECT_EQ(SoundEngine_StartEffect(0), kSoundEngineErrInvalidID);
    EXPECT_EQ(SoundEngine_SetEffectLevel(999, 0.5f), kSoundEngineErrInvalidID);
    UInt32 s = 0;
    EXPECT_EQ(SoundEngine_GetEffectCurState(999, &s), kSoundEngineErrInvalidID);
    // After teardown, every call below reports the engine as uninitialized rather than the id as
    // invalid.
    SoundEngine_Teardown();
    EXPECT_EQ(SoundEngine_StartEffect(1), kSoundEngineErrUnitialized);
    EXPECT_EQ(SoundEngine_UnloadEffect(1), kSoundEngineErrUnitialized);
    EXPECT_EQ(SoundEngine_SetListenerPosition(0, 0, 1), kSoundEngineErrUnitialized);
    EXPECT_EQ(SoundEngine_StartBackgroundMusic(), kSoundEngineErrUnitialized);
    // Loading makes an engine again.
    const UInt32 id = load("tone.wav");
    EXPECT_TRUE(SoundEngine_HasEngine());
    EXPECT_EQ(SoundEngine_StartEffect(id), 0);
}

TEST_F(SoundEngineTest, InitializeTwiceLeavesOneEngineAndOneEmptyMusicPlayer) {
    load("tone.wav");
    ASSERT_EQ(SoundEngine_EffectCount(), 1u);
    // A second Initialize drops the loaded effect and leaves a music player with no track, so
    // asking for the track length reports uninitialized.
    ASSERT_EQ(SoundEngine_Initialize(0.0f), 0);
    EXPECT_TRUE(SoundEngine_HasEngine());
    EXPECT_TRUE(SoundEngine_HasMusicPlayer());
    EXPECT_EQ(SoundEngine_EffectCount(), 0u);
    Float64 length = 0;
    EXPECT_EQ(SoundEngine_GetBackgroundMusicTrackLength(&length), kSoundEngineErrUnitialized);
}

// Levels reach the mixed output: level x master, and a master change replaces the levels.
TEST_F(SoundEngineTest, MasterVersusTrackLevelInTheOutput) {
    const UInt32 id = load("long.wav");
    SoundEngine_SetEffectReplayTimes(id, -1);
    SoundEngine_StartEffect(id);
    // Each 0.05 s render before a measurement lets the new level settle before its peak is taken.
    render(0.05);
    const double full = peakOver(0.1);
    ASSERT_GT(full, 3000);
    SoundEngine_SetEffectLevel(id, 0.3f);
    render(0.05);
    // Worked ratios: level 0.3 gives 0.3; master 0.5 replaces the level, giving 0.5; a new level
    // of 0.4 then combines with the master, giving 0.4 × 0.5 = 0.2.
    EXPECT_NEAR(peakOver(0.1) / full, 0.3, 0.03);
    SoundEngine_SetSoundEffectMasterVolume(0.5f);
    render(0.05);
    EXPECT_NEAR(peakOver(0.1) / full, 0.5, 0.03);  // the level of 0.3 is gone
    SoundEngine_SetEffectLevel(id, 0.4f);
    render(0.05);
    EXPECT_NEAR(peakOver(0.1) / full, 0.2, 0.03);
    EXPECT_FLOAT_EQ(SoundEngine_GetSoundEffectMasterVolume(), 0.5f);
}

// A pitch of 2 doubles the frequency of what is mixed.
TEST_F(SoundEngineTest, PitchChangesTheRenderedFrequency) {
    const UInt32 id = load("long.wav");
    SoundEngine_SetEffectReplayTimes(id, -1);
    SoundEngine_StartEffect(id);
    std::vector<std::int16_t> normal, raised;
    render(0.05);
    render(0.3, &normal);
    SoundEngine_SetEffectPitch(id, 2.0f);
    render(0.05);
    render(0.3, &raised);
    // A sine crosses zero twice per cycle: 441 Hz gives 882 crossings per second, and pitch 2
    // gives 1764, with the tolerance doubled to match.
    EXPECT_NEAR(zeroCrossingsPerSecond(normal), 882.0, 15.0);  // 441 Hz
    EXPECT_NEAR(zeroCrossingsPerSecond(raised), 1764.0, 30.0);
}

TEST_F(SoundEngineTest, PauseResumePositionAndJump) {
    const UInt32 id = load("long.wav");
    Float64 length = 0;
    SoundEngine_GetEffectTrackLength(id, &length);
    EXPECT_NEAR(length, 2.0, 1e-6);
    // Pausing an effect that is not playing, or resuming one that is not paused, returns 0 and
    // leaves the state unchanged.
    EXPECT_EQ(SoundEngine_PauseEffect(id), 0);  // not playing: nothing
    EXPECT_EQ(state(id), kSoundEngineStateInitial);
    EXPECT_EQ(SoundEngine_ResumeEffect(id), 0);  // not paused: nothing
    EXPECT_EQ(state(id), kSoundEngineStateInitial);
    SoundEngine_StartEffect(id);
    render(0.5);
    SoundEngine_PauseEffect(id);
    // The position must stay at 0.5 s through 0.5 s of rendering while paused.
    render(0.5);
    Float64 position = 0;
    SoundEngine_GetEffectCurTime(id, &position);
    EXPECT_NEAR(position, 0.5, 0.02);
    EXPECT_EQ(state(id), kSoundEngineStatePaused);
    SoundEngine_ResumeEffect(id);
    EXPECT_EQ(state(id), kSoundEngineStatePlaying);
    // The jump is read back without rendering, so the tolerance is much tighter than for positions
    // reached by playback.
    SoundEngine_EffectJumpToTime(id, 1.25);
    SoundEngine_GetEffectCurTime(id, &position);
    EXPECT_NEAR(position, 1.25, 0.001);
}

// Sample formats: what the mixer can take loads; everything else fails with 4.
TEST_F(SoundEngineTest, SampleFormats) {
    auto wav16 = bundle::encodeWav(bundle::sineTone(440, 0.1, 22050, 2), 16);
    // Big-endian: RIFX with the samples swapped.
    auto bigEndian = wav16;
    std::copy_n("RIFX", 4, bigEndian.begin());
    // Offsets assume a 44-byte canonical header. The 4-byte fields at 4, 16, 24, 28 and 40 are
    // reversed, the 2-byte fields at 20, 22, 32 and 34 are swapped, and every 16-bit sample from
    // byte 44 on is swapped.
    for (std::size_t at : {4u, 16u, 24u, 28u, 40u}) {
        std::reverse(bigEndian.begin() + at, bigEndian.begin() + at + 4);
    }
    for (std::size_t at : {20u, 22u, 32u, 34u}) {
        std::swap(bigEndian[at], bigEndian[at + 1]);
    }
    for (std::size_t at = 44; at + 1 < bigEndian.size(); at += 2) {
        std::swap(bigEndian[at], bigEndian[at + 1]);
    }
    // 24-bit: same bytes, declared as 3-byte samples in a 6-byte frame.
    auto bits24 = bundle::encodeWav(bundle::sineTone(440, 0.1, 22050, 2, 0.5), 16);
    // 100 frames of 6 bytes gives 600 data bytes. That size goes little-endian into bytes 40–43,
    // and the RIFF size becomes the file size minus 8.
    bits24.resize(44 + 6 * 100);
    bits24[32] = 6;   // block align
    bits24[34] = 24;  // bits
    bits24[40] = static_cast<std::uint8_t>(600 & 0xFF);
    bits24[41] = static_cast<std::uint8_t>(600 >> 8);
    bits24[42] = bits24[43] = 0;
    const std::uint32_t riff = static_cast<std::uint32_t>(bits24.size() - 8);
    for (int i = 0; i < 4; ++i) {
        bits24[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    }
    auto adpcm = wav16;
    adpcm[20] = 2;  // another coding
    auto floats = wav16;
    // Tag 3 with 32 bits and an 8-byte block describes stereo floats.
    floats[20] = 3;
    floats[34] = 32;
    floats[32] = 8;

    writeBytes("be16.wav", bigEndian);
    writeBytes("le24.wav", bits24);
    writeBytes("adpcm.wav", adpcm);
    writeBytes("float.wav", floats);
    // 8-bit stereo is the only case below that is expected to load.
    writeWav("stereo8.wav", bundle::sineTone(440, 0.2, 22050, 2), 8);

    struct Case {
        const char* name;
        OSStatus result;
    };
    LogCapture log;
    for (const Case& c :
         {Case{"be16.wav", kSoundEngineErrInvalidFileFormat},
          Case{"le24.wav", kSoundEngineErrInvalidFileFormat},
          Case{"adpcm.wav", kSoundEngineErrInvalidFileFormat},
          Case{"float.wav", kSoundEngineErrInvalidFileFormat}, Case{"stereo8.wav", 0}}) {
        SCOPED_TRACE(c.name);
        UInt32 id = 0;
        EXPECT_EQ(SoundEngine_LoadEffect(path(c.name).c_str(), &id), c.result);
        // An id is handed out exactly when the load succeeds.
        EXPECT_EQ(id != 0, c.result == 0);
    }
    EXPECT_TRUE(log.contains("Error loading looping file info: 4"));
    // Only the 8-bit stereo effect counts.
    EXPECT_EQ(SoundEngine_EffectCount(), 1u);
}

// Broken files fail with the audio-file service's code and a console line; the engine is as
// it was.
TEST_F(SoundEngineTest, BrokenFilesFailWithAConsoleLine) {
    auto good = bundle::encodeWav(bundle::sineTone(440, 0.1), 16);
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto chunkPastEnd = good;
    // Raises the data chunk's declared size past the bytes that actually follow.
    chunkPastEnd[40] = 0xFF;
    chunkPastEnd[41] = 0xFF;
    writeBytes("truncated.wav", truncated);
    writeBytes("chunk.wav", chunkPastEnd);
    // Five bytes of text carry no RIFF header, so the service reports them as unsupported rather
    // than invalid.
    writeBytes("text.wav", {'h', 'e', 'l', 'l', 'o'});
    LogCapture log;
    struct Case {
        const char* name;
        OSStatus result;
    };
    for (const Case& c : {Case{"truncated.wav", platform::kAudioFileInvalid},
                          Case{"chunk.wav", platform::kAudioFileInvalid},
                          Case{"text.wav", platform::kAudioFileUnsupported},
                          Case{"missing.wav", platform::kAudioFileOpenFailed}}) {
        SCOPED_TRACE(c.name);
        UInt32 id = 0;
        EXPECT_EQ(SoundEngine_LoadEffect(path(c.name).c_str(), &id), c.result);
        EXPECT_EQ(id, 0u);
    }
    UInt32 id = 0;
    // An empty path is turned away by the engine with its own error code before the audio-file
    // service is asked.
    EXPECT_EQ(SoundEngine_LoadEffect("", &id), kSoundEngineErrFileNotFound);
    EXPECT_TRUE(log.contains("Error opening file: -41"));
    EXPECT_TRUE(log.contains("Error loading file info"));
    // None of the failed loads left an effect behind.
    EXPECT_EQ(SoundEngine_EffectCount(), 0u);
}

}  // namespace
