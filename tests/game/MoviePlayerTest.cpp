// The movie player on the virtual clock: a film made by the bundle's film writer plays to its
// end and finishes once; stop() finishes at once; a missing or broken file finishes at once.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "FilmWriter.h"
#include "TempDir.h"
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
    std::string film(int frames) {
        bundle::FilmRecipe recipe;
        recipe.frames = frames;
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

}  // namespace
