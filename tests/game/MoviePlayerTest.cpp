// The movie player on the virtual clock: a film made by the bundle's film writer plays to its
// end and finishes once; stop() finishes at once; a missing or broken file finishes at once; a
// film's sound track is heard in the mixed output (manual loopback device) at its volume.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "FilmWriter.h"
#include "TempDir.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"

namespace {

struct MoviePlayerTest : ::testing::Test {
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    TempDir dir;
    void SetUp() override {
        platform::setClock(clock);
        platform::MainQueue::shared().reopen();
        platform::MainQueue::shared().bindToCurrentThread();
    }
    void TearDown() override {
        platform::MainQueue::shared().runPending();
        platform::setClock(nullptr);
    }
    // Runs the main queue on the virtual clock in steps of 50 ms; the notices counted.
    int run(double seconds, int& finished) {
        for (double t = 0; t < seconds; t += 0.05) {
            platform::MainQueue::shared().runPending();
            clock->advance(0.05);
        }
        platform::MainQueue::shared().runPending();
        return finished;
    }
    std::string film(int frames, bundle::PcmSound sound = {}) {
        bundle::FilmRecipe recipe;
        recipe.frames = frames;
        recipe.sound = std::move(sound);
        recipe.paint = [](int i, platform::Image& p) {
            p.fill(std::uint8_t(i * 10), 80, 160, 255);
        };
        std::string error;
        const std::string path = dir.file("film.m4v");
        EXPECT_TRUE(bundle::writeFilm(path, recipe, &error)) << error;
        return path;
    }
};

TEST_F(MoviePlayerTest, PlaysToTheEndThenFinishesOnce) {
    auto player = platform::makeMoviePlayer(film(20));  // 1 s at 20 frames per second
    int finished = 0;
    player->setFinishedHandler([&] { ++finished; });
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(run(0.5, finished), 0);
    EXPECT_EQ(run(1.5, finished), 1);
    EXPECT_FALSE(player->isPlaying());
    player->stop();
    EXPECT_EQ(run(0.2, finished), 1);
}

TEST_F(MoviePlayerTest, StopFinishesAtOnce) {
    auto player = platform::makeMoviePlayer(film(40));
    int finished = 0;
    player->setFinishedHandler([&] { ++finished; });
    player->play();
    run(0.2, finished);
    player->stop();
    EXPECT_EQ(run(0.05, finished), 1);
}

TEST_F(MoviePlayerTest, MissingOrBrokenFilmsFinishAtOnce) {
    dir.write("broken.m4v", "not a film at all");
    for (std::string path : {dir.file("none.m4v"), dir.file("broken.m4v")}) {
        auto player = platform::makeMoviePlayer(path);
        int finished = 0;
        player->setFinishedHandler([&] { ++finished; });
        player->play();
        EXPECT_EQ(run(0.0, finished), 1) << path;
        EXPECT_FALSE(player->isPlaying());
    }
}

// Runs the main queue and mixes the output in steps of 50 ms; the loudest sample of each step.
std::vector<int> runMixing(platform::VirtualClock& clock, double seconds) {
    std::vector<int> peaks;
    std::vector<std::int16_t> block(2 * 2205);
    for (double t = 0; t < seconds; t += 0.05) {
        platform::MainQueue::shared().runPending();
        clock.advance(0.05);
        int top = 0;
        if (auto device = platform::AudioDevice::current()) {
            device->render(2205, block.data());
            for (std::int16_t v : block) {
                top = std::max(top, std::abs(int(v)));
            }
        }
        peaks.push_back(top);
    }
    platform::MainQueue::shared().runPending();
    return peaks;
}

TEST_F(MoviePlayerTest, SoundTrackIsMixedAtTheFilmsVolumeUntilTheFilmEnds) {
    platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
    const std::string path = film(30, bundle::sineTone(1000.0, 1.5, 22050, 1, 0.8));
    struct Case {
        const char* what;
        float volume, gain;
        int low, high;  // the peak while the film plays
    };
    for (const Case& c : {Case{"full", 1.0f, 1.0f, 15000, 30000},
                          Case{"half volume", 0.5f, 1.0f, 7000, 15000},
                          Case{"gain 0", 1.0f, 0.0f, 0, 50}, Case{"volume 0", 0.0f, 1.0f, 0, 50}}) {
        SCOPED_TRACE(c.what);
        platform::setMovieSoundGain([&c] { return c.gain; });
        auto player = platform::makeMoviePlayer(path);
        int finished = 0;
        player->setFinishedHandler([&] { ++finished; });
        player->setVolume(c.volume);
        player->play();
        const auto playing = runMixing(*clock, 1.0);
        const int top = *std::max_element(playing.begin() + 2, playing.end());
        EXPECT_GE(top, c.low);
        EXPECT_LE(top, c.high);
        EXPECT_EQ(finished, 0);
        runMixing(*clock, 1.0);
        EXPECT_EQ(finished, 1);
        // Once the film has ended nothing of it is heard.
        const auto after = runMixing(*clock, 0.3);
        EXPECT_LT(*std::max_element(after.begin(), after.end()), 50);
        player.reset();
    }
    platform::setMovieSoundGain(nullptr);
}

}  // namespace
