/*
 * Tests MediaPlayer against the sound engine through SoundFixture, which renders output only when
 * a test asks for it. Tracks are found by file name plus sub-key. Each test allocates tracks, then
 * drives play, pause, stop, volume, mute, enable, replay counts, releases and session resets. It
 * checks the track states, the engine's effect count and the peak level of the rendered samples.
 * The fixture builds a fresh player after the base set-up and destroys it before the base
 * tear-down, so no track outlives the fixture's own clean-up.
 */
#include "SoundTestSupport.h"
#include "platform/AudioSession.h"
#include "sound/MediaPlayer.h"

using namespace soundtest;

namespace {

class MediaPlayerTest : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        player = std::make_unique<MediaPlayer>();
    }
    void TearDown() override {
        player.reset();
        SoundFixture::TearDown();
    }
    // Renders the next `seconds` of output into a fresh buffer and returns that block's peak. Each
    // level check below first renders 0.05 s and then measures the following 0.1 s.
    int peakOver(double seconds) {
        std::vector<std::int16_t> out;
        render(seconds, &out);
        return peak(out);
    }
    std::unique_ptr<MediaPlayer> player;
};

TEST_F(MediaPlayerTest, KeysAreFileNamePlusSubKeyAndAllocatingAgainReplaces) {
    EXPECT_EQ(MediaPlayer::trackKey("splash.wav", "fail0"), "splash.wavfail0");
    EXPECT_EQ(MediaPlayer::trackKey("splash.wav", ""), "splash.wav");

    auto first = player->allocSoundEffectTrack("tone.wav");
    auto voice0 = player->allocSoundEffectTrackWithSubKey("tone.wav", "v0");
    EXPECT_EQ(player->getTrack("tone.wav"), first);
    EXPECT_EQ(player->getTrackWithSubKey("tone.wav", "v0"), voice0);
    EXPECT_EQ(player->getTrack("tone.wavv0"), voice0);
    EXPECT_EQ(player->getTrack("nothing.wav"), nullptr);
    // One effect is loaded per key, so the plain key and the "v0" key give two.
    EXPECT_EQ(SoundEngine_EffectCount(), 2u);

    const UInt32 firstId = first->audioID();
    first->play();
    auto second = player->allocSoundEffectTrack("tone.wav");
    EXPECT_NE(second, first);
    // Allocating an existing key replaces the map entry instead of adding one, so the count stays
    // at two.
    EXPECT_EQ(player->trackCount(), 2u);
    // The first one's effect is unloaded once nothing holds the track.
    first.reset();
    // The two effects are now v0's and the second track's. The first track's effect was unloaded
    // once `first` was reset, which is why its old id is rejected.
    EXPECT_EQ(SoundEngine_EffectCount(), 2u);
    EXPECT_EQ(SoundEngine_StartEffect(firstId), kSoundEngineErrInvalidID);
}

// A pool of voices: one file under several sub-keys, each its own effect, overlapping.
TEST_F(MediaPlayerTest, PoolOfVoicesOverlaps) {
    std::vector<UInt32> ids;
    for (int i = 0; i < 5; ++i) {
        auto t = player->allocSoundEffectTrackWithSubKeyWithVolume("tone.wav",
                                                                   "v" + std::to_string(i), 100);
        ids.push_back(t->audioID());
    }
    // Sorting and then checking that std::unique removes nothing shows that all five ids are
    // distinct.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    player->playTrackWithSubKey("tone.wav", "v0");
    render(0.2);
    player->playTrackWithSubKey("tone.wav", "v1");
    render(0.1);
    // v0 has rendered 0.3 s of the 0.5 s tone and v1 only 0.1 s, so both are still sounding. v2
    // was never played and stays in its initial state.
    EXPECT_EQ(player->getTrackMediaStateWithSubKey("tone.wav", "v0"), MediaStatePlaying);
    EXPECT_EQ(player->getTrackMediaStateWithSubKey("tone.wav", "v1"), MediaStatePlaying);
    EXPECT_EQ(player->getTrackMediaStateWithSubKey("tone.wav", "v2"), MediaStateInitial);
    const auto playing = player->getTracksKeyWithState(MediaStatePlaying);
    // Only the two playing keys are returned, in the order compared here; v2 to v4 are left out.
    EXPECT_EQ(playing, (std::vector<std::string>{"tone.wavv0", "tone.wavv1"}));
}

TEST_F(MediaPlayerTest, TrackStates) {
    player->allocSoundEffectTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateInitial);
    // A key with no track gives -1, not one of the MediaState values.
    EXPECT_EQ(player->getTrackMediaState("absent.wav"), -1);
    player->playTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStatePlaying);
    player->pauseTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStatePaused);
    player->resumeTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStatePlaying);
    render(0.6);  // the 0.5 s sound has ended
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateStopped);
    // Stopping takes effect at once, with no render in between.
    player->playTrack("tone.wav");
    player->stopTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateStopped);
    // Keyed calls on a missing key do nothing.
    player->playTrack("absent.wav");
    player->setTrackVolumeWithVolume("absent.wav", 10);
    // No call on the missing key created a track.
    EXPECT_EQ(player->trackCount(), 1u);
}

TEST_F(MediaPlayerTest, ReplayCountsThroughThePlayer) {
    struct Case {
        std::int32_t replays;
        double from, to;
    };
    // Each case reallocates the same key, which replaces the last case's track. Replay counts 0
    // and 1 must both stop within 0.48 to 0.53 s, and count 2 within 0.88 to 0.95 s.
    for (const Case& c : {Case{0, 0.48, 0.53}, Case{1, 0.48, 0.53}, Case{2, 0.88, 0.95}}) {
        SCOPED_TRACE(c.replays);
        player->allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes("tone.wav", "", 100,
                                                                         c.replays);
        player->playTrack("tone.wav");
        // Gives the rendered time at which the track was first seen stopped, rendering at most 3.0
        // s.
        const double ended = renderUntil(
            [&] { return player->getTrackMediaState("tone.wav") == MediaStateStopped; }, 3.0);
        EXPECT_GE(ended, c.from);
        EXPECT_LE(ended, c.to);
    }
    // A count of -1 keeps the track playing long past its length: it is still playing after 2 s.
    player->setTrackReplayTimesWithReplayTimes("tone.wav", -1);
    player->playTrack("tone.wav");
    render(2.0);
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStatePlaying);
    // Stopping all effect tracks ends even this endless loop.
    player->stopAllSoundEffectTrack();
    render(0.6);
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateStopped);
}

TEST_F(MediaPlayerTest, MasterVolumeTrackVolumeAndMute) {
    // Loops endlessly (-1), so the level can be measured for as long as the test needs.
    auto track = player->allocSoundEffectTrackWithSubKeyWithReplayTimes("long.wav", "", -1);
    track->play();
    render(0.05);
    const double full = peakOver(0.1);
    ASSERT_GT(full, 3000);

    player->setTrackVolumeWithVolume("long.wav", 50);
    render(0.05);
    EXPECT_NEAR(peakOver(0.1) / full, 0.5, 0.03);

    // The master volume overwrites the track's level: 80 alone gives 0.8 of full, not 0.8 × 0.5.
    player->setSoundEffectMasterVolume(80);
    EXPECT_EQ(player->getSoundEffectMasterVolume(), 80);
    render(0.05);
    EXPECT_NEAR(peakOver(0.1) / full, 0.8, 0.03);  // the master replaces the track's level
    player->setTrackVolumeWithVolume("long.wav", 50);
    render(0.05);
    // A track volume set after the master scales with it: 0.8 × 0.5 = 0.4.
    EXPECT_NEAR(peakOver(0.1) / full, 0.4, 0.03);

    // Mute wins: a volume set while muted is kept for later.
    player->setIsAllSoundEffectTrackMute(true);
    EXPECT_TRUE(player->isSoundEffectTrackMuted());
    render(0.05);
    EXPECT_LT(peakOver(0.1), 10);
    player->setTrackVolumeWithVolume("long.wav", 30);
    render(0.05);
    EXPECT_LT(peakOver(0.1), 10);
    player->setIsAllSoundEffectTrackMute(false);
    render(0.05);
    // The 30 set while muted is applied on unmute: 0.8 × 0.3 = 0.24.
    EXPECT_NEAR(peakOver(0.1) / full, 0.24, 0.03);

    // A new track takes the player's mute default.
    player->setIsSoundEffectTrackMuted(true);
    EXPECT_TRUE(player->allocSoundEffectTrack("tone.wav")->isMute());
}

TEST_F(MediaPlayerTest, DisabledTracksDoNotPlay) {
    player->allocSoundEffectTrack("tone.wav");
    player->playTrack("tone.wav");
    // Disabling all tracks also stops the one already playing.
    player->setIsAllSoundEffectTrackEnable(false);
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateStopped);
    player->playTrack("tone.wav");
    EXPECT_EQ(player->getTrackMediaState("tone.wav"), MediaStateStopped);
    // A track allocated while tracks are disabled starts disabled.
    EXPECT_FALSE(player->allocSoundEffectTrack("long.wav")->isEnable());
}

TEST_F(MediaPlayerTest, MissingOrBrokenFilesGiveATrackWithoutEffect) {
    // A file that stops a few bytes into its header, so it cannot be loaded as a WAV.
    writeBytes("broken.wav", {'R', 'I', 'F', 'F', 1, 2});
    LogCapture log;
    for (const char* name : {"absent.wav", "broken.wav"}) {
        SCOPED_TRACE(name);
        auto track = player->allocSoundEffectTrack(name);
        // An id of 0 means no engine effect is behind the track. Later calls must still be
        // accepted without failing.
        EXPECT_EQ(track->audioID(), 0u);
        track->play();
        EXPECT_EQ(track->getMediaState(), MediaStatePlaying);  // only its own field
        track->setPitch(2.0f);
        EXPECT_EQ(track->getTracklength(), 0.0);
    }
    // Only the missing file is checked in the log; nothing is asserted about the broken one.
    EXPECT_TRUE(log.contains("sound effect not in the bundle: absent.wav"));
}

// After a film: a new engine, every effect reloaded (state 0) with its level and mute.
TEST_F(MediaPlayerTest, ResetAudioSessionReloadsEffects) {
    auto loud = player->allocSoundEffectTrackWithSubKeyWithReplayTimes("long.wav", "", -1);
    loud->setVolume(50);
    loud->play();
    render(0.1);
    // The track keeps its object, gets a new non-zero id and returns to its initial state. The
    // engine then holds just this one effect.
    player->resetAudioSessionToPlayback();
    EXPECT_NE(loud->audioID(), 0u);
    EXPECT_EQ(loud->getMediaState(), MediaStateInitial);
    EXPECT_EQ(SoundEngine_EffectCount(), 1u);
    loud->play();
    render(0.05);
    const int half = peakOver(0.1);
    loud->setVolume(100);
    render(0.05);
    // The volume of 50 set before the reset still applies: the level is half of what volume 100
    // gives.
    EXPECT_NEAR(double(half) / peakOver(0.1), 0.5, 0.03);
}

// Tracks are reloaded in key order; their ids were given in the opposite order. No reload may
// unload an effect that another track has just been given in the new engine, film after film.
TEST_F(MediaPlayerTest, EveryEffectSoundsAfterFilmsWhenIdsAreOutOfKeyOrder) {
    // The names are allocated from last to first in key order, so their ids rise opposite to the
    // order in which a reset reloads them.
    const std::vector<std::string> names = {"z.wav", "s.wav", "m.wav", "f.wav", "a.wav"};
    for (const auto& name : names) {
        writeWav(name, bundle::sineTone(441.0, 0.5, kRate, 1, 0.5));
        player->allocSoundEffectTrackWithSubKeyWithVolume(name, "", 100);
    }
    // Two resets in a row check that the second reload also leaves every track with a working
    // effect.
    for (int film = 1; film <= 2; ++film) {
        SCOPED_TRACE("after film " + std::to_string(film));
        player->resetAudioSessionToPlayback();
        EXPECT_EQ(SoundEngine_EffectCount(), names.size());
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            player->playTrack(name);
            // Each track is audible on its own, then silent 0.02 s after it is stopped. This shows
            // each one plays its own effect.
            EXPECT_GT(peakOver(0.1), 8000);
            player->stopTrack(name);
            render(0.02);
            EXPECT_LT(peakOver(0.05), 100);
        }
    }
}

TEST_F(MediaPlayerTest, SessionAndInterruptions) {
    player->acquireAudioSession();
    player->setAudioSessionToPlayback();
    auto& session = platform::AudioSession::shared();
    // Acquiring the session and then setting it to playback leaves it active with the
    // media-playback category.
    EXPECT_TRUE(session.active());
    EXPECT_EQ(session.category(), platform::AudioSession::kCategoryMediaPlayback);
    LogCapture log;
    session.deliverInterruption(platform::AudioSession::kBeginInterruption);
    EXPECT_FALSE(session.active());
    // A begin-interruption deactivates the session and logs this line. The matching end
    // reactivates it.
    EXPECT_TRUE(log.contains("Interrupted. Stopping playback or recording."));
    session.deliverInterruption(platform::AudioSession::kEndInterruption);
    EXPECT_TRUE(session.active());
}

TEST_F(MediaPlayerTest, ReleasingTracks) {
    for (int i = 0; i < 20; ++i) {
        player->allocSoundEffectTrackWithSubKey("tone.wav", std::to_string(i));
    }
    // Releasing tracks while they play must still unload their effects.
    player->playAllSoundEffectTrack();
    EXPECT_EQ(SoundEngine_EffectCount(), 20u);
    player->releaseSoundEffectTrackWithSubKey("tone.wav", "3");
    EXPECT_EQ(player->trackCount(), 19u);
    // Releasing all tracks empties the player and also unloads every engine effect.
    player->releaseAllSoundEffectTrack();
    EXPECT_EQ(player->trackCount(), 0u);
    EXPECT_EQ(SoundEngine_EffectCount(), 0u);
}

}  // namespace
