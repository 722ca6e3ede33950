// Sound effects on the silent loopback device: what a screen pays to load and release its
// sounds, and a single play against a counted replay (which starts a replay thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SoundWriter.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "sound/MediaPlayer.h"

namespace {

// A bundle folder with one short effect, made once.
const std::string& effectBundle() {
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "qorj5-sound-bench").string();
        platform::makeDirectories(d);
        bundle::writeWavFile(bundle::selectClick(), d + "/select03.wav");
        return d;
    }();
    return dir;
}

void prepare() {
    platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
    platform::setBundleDir(effectBundle());
}

// Allocating and releasing 20 effect tracks (a screen's load and unload).
void BM_AllocAndRelease20EffectTracks(benchmark::State& state) {
    prepare();
    MediaPlayer player;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            player.allocSoundEffectTrackWithSubKey("select03.wav", std::to_string(i));
        }
        player.releaseAllSoundEffectTrack();
    }
}
BENCHMARK(BM_AllocAndRelease20EffectTracks)->Unit(benchmark::kMillisecond);

// playTrack with replay count 1 and with 2: the ratio is the cost of the replay thread.
void BM_PlayEffect(benchmark::State& state) {
    prepare();
    MediaPlayer player;
    player.allocSoundEffectTrackWithSubKeyWithReplayTimes("select03.wav", "",
                                                          static_cast<int>(state.range(0)));
    for (auto _ : state) {
        player.playTrack("select03.wav");
    }
    player.stopAllTrack();
}
BENCHMARK(BM_PlayEffect)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
