#include <atomic>

#include "SoundTestSupport.h"
#include "sound/BackgroundTrackMgr.h"
#include "sound/MediaPlayer.h"

using namespace soundtest;
using platform::AudioStreamDescription;

namespace {

AudioStreamDescription pcm(double rate, std::uint32_t channels, std::uint32_t bits,
                           std::uint32_t flags = platform::kLinearPCMFlagIsSignedInteger |
                                                 platform::kLinearPCMFlagIsPacked) {
    AudioStreamDescription d;
    d.sampleRate = rate;
    d.formatID = platform::kAudioFormatLinearPCM;
    d.formatFlags = flags;
    d.bytesPerFrame = channels * bits / 8;
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bits;
    return d;
}

TEST(CalculateBytesForTime, ClampsToTheBufferLimits) {
    struct Case {
        AudioStreamDescription format;
        UInt32 maxPacket;
        UInt32 size, packets;
    };
    AudioStreamDescription vbr;
    vbr.sampleRate = 44100;
    vbr.formatID = 0x2E6D7033;  // compressed, variable packets
    const Case cases[] = {
        {pcm(44100, 2, 16), 4, 65536, 16384},  // 88200 bytes for 0.5 s, clamped
        {pcm(22050, 1, 16), 2, 22050, 11025},  // inside the limits
        {pcm(8000, 1, 8), 1, 16384, 16384},    // 4000 raised to the floor
        {vbr, 1000, 65536, 65},                // no frames per packet: 64 KiB
        {vbr, 100000, 100000, 1},              // a packet bigger than 64 KiB
    };
    for (const Case& c : cases) {
        UInt32 size = 0, packets = 0;
        CalculateBytesForTime(c.format, c.maxPacket, 0.5, &size, &packets);
        EXPECT_EQ(size, c.size) << c.maxPacket;
        EXPECT_EQ(packets, c.packets) << c.maxPacket;
    }
}

TEST(FormatIsEqual, NormalisesLinearPCMFlags) {
    using namespace platform;
    struct Case {
        AudioStreamDescription a, b;
        bool equal;
    };
    const std::uint32_t si = kLinearPCMFlagIsSignedInteger, packed = kLinearPCMFlagIsPacked;
    const Case cases[] = {
        {pcm(44100, 2, 16), pcm(44100, 2, 16), true},
        {pcm(44100, 2, 16), pcm(22050, 2, 16), false},
        {pcm(44100, 2, 16), pcm(44100, 1, 16), false},
        {pcm(44100, 2, 16, si | packed),
         pcm(44100, 2, 16, si | packed | kLinearPCMFlagIsAlignedHigh), true},
        {pcm(44100, 2, 16, si), pcm(44100, 2, 16, si | kLinearPCMFlagIsAlignedHigh), false},
        {pcm(44100, 2, 32, kLinearPCMFlagIsFloat | packed),
         pcm(44100, 2, 32, kLinearPCMFlagIsFloat | packed | si), true},
        {pcm(44100, 1, 8, packed), pcm(44100, 1, 8, packed | kLinearPCMFlagIsBigEndian), true},
        {pcm(44100, 1, 16, si | packed), pcm(44100, 1, 16, si | packed | kLinearPCMFlagIsBigEndian),
         false},
        {pcm(44100, 1, 16, si | packed),
         pcm(44100, 1, 16, si | packed | kLinearPCMFlagIsNonInterleaved), true},
        {pcm(44100, 2, 16, si | packed),
         pcm(44100, 2, 16, si | packed | kLinearPCMFlagIsNonInterleaved), false},
        {pcm(44100, 2, 16, si | packed),
         pcm(44100, 2, 16, si | packed | kLinearPCMFlagsAreAllClear), true},
        {pcm(44100, 2, 16), pcm(0, 2, 16), true},  // unknown fields do not count
    };
    int i = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(FormatIsEqual(c.a, c.b), c.equal) << "case " << i;
        EXPECT_EQ(FormatIsEqual(c.b, c.a), c.equal) << "case " << i;
        ++i;
    }
}

TEST(BackgroundTrackMgrChange, RuleForTheNextFile) {
    using Info = BackgroundTrackMgr::BG_FileInfo;
    struct Case {
        bool atOnceA, atOnceB;
        UInt64 sizeA, sizeB;
        bool sameFormat;
        int state;
    };
    const Case cases[] = {
        {false, false, 10, 10, false, kQueueStateNewQueue},
        {true, false, 10, 10, true, kQueueStateNewBuffers},
        {false, true, 10, 10, true, kQueueStateNewBuffers},
        {false, false, 10, 20, true, kQueueStateNewCookie},
        {true, true, 10, 20, true, kQueueStateNewBuffers},
        {true, true, 20, 10, true, kQueueStateSameBuffer},
    };
    for (const Case& c : cases) {
        Info a, b;
        a.format = pcm(44100, 2, 16);
        b.format = c.sameFormat ? a.format : pcm(22050, 1, 16);
        a.loadAtOnce = c.atOnceA;
        b.loadAtOnce = c.atOnceB;
        a.dataSize = c.sizeA;
        b.dataSize = c.sizeB;
        a.dataInQueue = true;
        EXPECT_EQ(BackgroundTrackMgr::GetQueueStateForNextBuffer(&a, &b), c.state);
        EXPECT_FALSE(a.dataInQueue);
    }
}

class MusicTest : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_EQ(SoundEngine_Initialize(0.0f), 0);
        // 1 s of stereo music at 44.1 kHz and 0.6 s of mono at 22.05 kHz.
        writeMp3("one.mp3", bundle::sineTone(441.0, 1.0, 44100, 2, 0.5));
        writeMp3("mono.mp3", bundle::sineTone(300.0, 0.6, 22050, 1, 0.5));
    }
    void writeMp3(const std::string& name, const bundle::PcmSound& sound) {
        std::string error;
        ASSERT_TRUE(bundle::writeMp3File(sound, path(name), 128, &error)) << error;
    }
    static void countStops(void* data, platform::AudioOutputQueue& queue) {
        if (!queue.isRunning()) {
            ++*static_cast<std::atomic<int>*>(data);
        }
    }
};

TEST_F(MusicTest, GeneratedMp3ReadsAsPcmOfItsLength) {
    std::unique_ptr<platform::AudioFile> file;
    ASSERT_EQ(platform::AudioFile::open(path("one.mp3"), file), 0);
    const auto& f = file->dataFormat();
    EXPECT_EQ(f.formatID, platform::kAudioFormatLinearPCM);
    EXPECT_EQ(f.channelsPerFrame, 2u);
    EXPECT_EQ(f.bitsPerChannel, 16u);
    EXPECT_EQ(f.sampleRate, 44100.0);
    EXPECT_EQ(file->packetSizeUpperBound(), 4u);
    EXPECT_NEAR(file->estimatedDuration(), 1.0, 0.01);
    EXPECT_EQ(file->audioDataByteCount(), file->audioDataPacketCount() * 4);
    // Reading in pieces gives every packet once.
    std::vector<std::uint8_t> buffer(65536);
    std::uint64_t total = 0;
    for (std::int64_t at = 0;;) {
        UInt32 packets = 16384, bytes = 0;
        ASSERT_EQ(file->readPackets(at, packets, bytes, buffer.data()), 0);
        if (packets == 0) {
            break;
        }
        total += packets;
        at += packets;
    }
    EXPECT_EQ(total, file->audioDataPacketCount());
}

TEST_F(MusicTest, BrokenMp3FailsToLoad) {
    auto bytes = bundle::encodeMp3(bundle::sineTone(441.0, 1.0, 44100, 2));
    std::vector<std::uint8_t> garbage(4000);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<std::uint8_t>(i * 7919u >> 3);
    }
    writeBytes("garbage.mp3", garbage);
    writeBytes("empty.mp3", {});
    auto truncated = bytes;
    truncated.resize(600);
    writeBytes("truncated.mp3", truncated);
    LogCapture log;
    for (const char* name : {"garbage.mp3", "empty.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(SoundEngine_LoadBackgroundMusicTrack(path(name).c_str(), true, false), 0);
    }
    EXPECT_TRUE(log.contains("Error getting file data info"));
    // A truncated file plays what it holds and ends.
    if (SoundEngine_LoadBackgroundMusicTrack(path("truncated.mp3").c_str(), true, false) == 0) {
        SoundEngine_SetBackgrounfMusicReplayTimes(1);
        ASSERT_EQ(SoundEngine_StartBackgroundMusic(), 0);
        EXPECT_GE(
            renderUntil([] { return !SoundEngine_MusicPlayerForTests()->QueueRunning(); }, 3.0),
            0.0);
    }
}

// Replay count 2 through the queue: the position runs 0..1 s twice, then the queue stops and
// the media track's state becomes 3.
TEST_F(MusicTest, ReplayCountTwoPlaysTwiceAndTheStateReachesStopped) {
    MediaPlayer player;
    auto music =
        player.allocBackgroundMusicTrackWithSubKeyWithVolumeWithReplayTimes("one.mp3", "", 30, 2);
    EXPECT_EQ(music->getMediaState(), MediaStateInitial);
    EXPECT_NEAR(music->getTracklength(), 1.0, 0.01);
    music->play();
    EXPECT_EQ(music->getMediaState(), MediaStatePlaying);
    EXPECT_EQ(SoundEngine_MusicPlayerForTests()->BufferByteSize(), 65536u);
    EXPECT_EQ(SoundEngine_MusicPlayerForTests()->PacketsPerRead(), 16384u);

    std::vector<double> positions;
    const double ended = renderUntil(
        [&] {
            positions.push_back(music->getCurTime());
            return music->getMediaState() == MediaStateStopped;
        },
        5.0);
    EXPECT_GT(ended, 1.95);
    EXPECT_LT(ended, 2.15);
    EXPECT_EQ(SoundEngine_MusicPlayerForTests()->PassesPlayed(), 2);
    // The position rises within a pass and wraps once, back to near 0.
    int wraps = 0;
    double top = 0.0;
    for (std::size_t i = 1; i + 1 < positions.size(); ++i) {
        top = std::max(top, positions[i]);
        if (positions[i] < positions[i - 1] - 0.5) {
            ++wraps;
            EXPECT_LT(positions[i], 0.05);
        } else {
            EXPECT_GE(positions[i], positions[i - 1] - 1e-9);
        }
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_LT(top, 1.02);
    EXPECT_GT(top, 0.95);
}

TEST_F(MusicTest, EndlessMusicPauseResumeAndStop) {
    MediaPlayer player;
    player.allocBackgroundMusicTrack("one.mp3");
    player.playTrack("one.mp3");
    render(2.5);  // two wraps of the 1 s file, still running
    EXPECT_EQ(player.getTrackMediaState("one.mp3"), MediaStatePlaying);
    EXPECT_NEAR(player.getBackgroundMusicTrack()->getCurTime(), 0.5, 0.05);

    player.pauseAllSoundEffectTrack();  // leaves the music alone
    EXPECT_EQ(player.getTrackMediaState("one.mp3"), MediaStatePlaying);
    player.pauseAllTrack();
    EXPECT_EQ(player.getTrackMediaState("one.mp3"), MediaStatePaused);
    const auto played = SoundEngine_MusicPlayerForTests()->Queue()->framesPlayed();
    render(0.5);
    EXPECT_EQ(SoundEngine_MusicPlayerForTests()->Queue()->framesPlayed(), played);
    // Playing a paused track continues it.
    player.playTrack("one.mp3");
    render(0.2);
    EXPECT_NEAR(double(SoundEngine_MusicPlayerForTests()->Queue()->framesPlayed() - played) / 44100,
                0.2, 0.02);

    player.stopTrack("one.mp3");
    render(0.2);
    EXPECT_EQ(player.getTrackMediaState("one.mp3"), MediaStateStopped);
    EXPECT_EQ(player.getBackgroundMusicTrack()->getCurTime(), 0.0);
    // Playing a stopped track starts again from the top with a new music player.
    player.playTrack("one.mp3");
    render(0.3);
    EXPECT_EQ(player.getTrackMediaState("one.mp3"), MediaStatePlaying);
    EXPECT_NEAR(player.getBackgroundMusicTrack()->getCurTime(), 0.3, 0.05);
}

TEST_F(MusicTest, MusicVolumeMasterAndMute) {
    MediaPlayer player;
    auto music = player.allocBackgroundMusicTrackWithSubKeyWithVolume("one.mp3", "", 100);
    music->play();
    render(0.1);
    std::vector<std::int16_t> out;
    render(0.3, &out);
    const double full = peak(out);
    ASSERT_GT(full, 3000);
    player.setBackgroundMusicMasterVolume(50);
    EXPECT_EQ(player.getBackgroundMusicMasterVolume(), 50);
    render(0.1);
    out.clear();
    render(0.3, &out);
    EXPECT_NEAR(peak(out) / full, 0.5, 0.05);
    player.setIsBackgrounfMusicTrackMute(true);
    EXPECT_TRUE(player.isBackgroundMusicTrackMuted());
    // Stop and play again: a new music player, still muted.
    music->stop();
    music->play();
    render(0.1);
    out.clear();
    render(0.3, &out);
    EXPECT_LT(peak(out), 10);
}

TEST_F(MusicTest, NewMusicReplacesTheOldAndFlagsWithoutMusic) {
    MediaPlayer player;
    player.setIsBackgrounfMusicTrackMute(true);  // no music: not stored
    EXPECT_FALSE(player.isBackgroundMusicTrackMuted());
    player.setIsBackgroundMusicTrackEnable(false);  // stored in any case
    EXPECT_FALSE(player.allocBackgroundMusicTrack("one.mp3")->isEnable());
    player.setIsBackgroundMusicTrackEnable(true);
    player.allocBackgroundMusicTrack("one.mp3")->play();
    render(0.2);
    auto second = player.allocBackgroundMusicTrack("mono.mp3");
    EXPECT_EQ(player.getTrack("one.mp3"), nullptr);
    EXPECT_EQ(player.getBackgroundMusicTrack(), second);
    EXPECT_EQ(player.trackCount(), 1u);
    second->play();
    render(0.2);
    EXPECT_EQ(second->getMediaState(), MediaStatePlaying);
    second.reset();
    player.releaseBackgroundMusicTrack();
    EXPECT_EQ(player.getBackgroundMusicTrack(), nullptr);
    EXPECT_FALSE(SoundEngine_HasMusicPlayer());
}

// A list of two files in different formats: the queue is rebuilt for the second one.
TEST_F(MusicTest, FormatChangeBetweenFilesRebuildsTheQueue) {
    ASSERT_EQ(SoundEngine_LoadBackgroundMusicTrack(path("one.mp3").c_str(), true, false), 0);
    ASSERT_EQ(SoundEngine_LoadBackgroundMusicTrack(path("mono.mp3").c_str(), true, false), 0);
    BackgroundTrackMgr* mgr = SoundEngine_MusicPlayerForTests();
    ASSERT_EQ(mgr->FileCount(), 2u);
    SoundEngine_SetBackgrounfMusicReplayTimes(1);
    const auto first = mgr->Queue();
    ASSERT_EQ(SoundEngine_StartBackgroundMusic(), 0);
    EXPECT_GE(renderUntil([&] { return mgr->Queue() != first; }, 3.0), 0.9);
    EXPECT_EQ(mgr->CurrentFileIndex(), 1u);
    EXPECT_EQ(mgr->PacketsPerRead(), 11025u);  // 0.5 s of 16-bit mono at 22.05 kHz
    EXPECT_TRUE(mgr->QueueRunning());
    const double ended = renderUntil([&] { return !mgr->QueueRunning(); }, 3.0);
    EXPECT_GT(ended, 0.5);
    EXPECT_LT(ended, 0.8);
    EXPECT_EQ(mgr->PassesPlayed(), 1);
}

// Two files of one format share the queue; stop at end lets the pass finish.
TEST_F(MusicTest, SameFormatFilesShareTheQueueAndStopAtEndFinishesThePass) {
    writeMp3("two.mp3", bundle::sineTone(660.0, 0.5, 44100, 2, 0.5));
    ASSERT_EQ(SoundEngine_LoadBackgroundMusicTrack(path("one.mp3").c_str(), true, false), 0);
    ASSERT_EQ(SoundEngine_LoadBackgroundMusicTrack(path("two.mp3").c_str(), true, false), 0);
    BackgroundTrackMgr* mgr = SoundEngine_MusicPlayerForTests();
    std::atomic<int> stops{0};
    SoundEngine_BackgroundMusicAddIsRunngingListener(&MusicTest::countStops, &stops);
    const auto queue = mgr->Queue();
    SoundEngine_StartBackgroundMusic();  // endless by default
    render(0.2);
    SoundEngine_StopBackgroundMusic(true);
    const double ended = renderUntil([&] { return !mgr->QueueRunning(); }, 4.0);
    EXPECT_GT(ended, 1.2);
    EXPECT_LT(ended, 1.45);
    EXPECT_EQ(mgr->Queue(), queue);
    EXPECT_EQ(stops.load(), 1);
    Float64 length = 0;
    SoundEngine_GetBackgroundMusicTrackLength(&length);
    EXPECT_NEAR(length, 0.5, 0.01);  // the current file is the second
}

}  // namespace
