// The game's start-up: the order of its steps, the record store it leaves, and suspend and
// resume reaching the canvas while the frame loop runs on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"

namespace {

const std::string kBundle = std::string(QORJ5_TEST_DATA) + "/game/bundle";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Positions of the lines in the output, in the order given; false when one is missing or out of
// order.
::testing::AssertionResult inOrder(const GameRun& run, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        std::size_t found = run.output.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n"
                                                 << run.output;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(GameStart, StartUpOrderAndNothingWrittenToAnEmptyStore) {
    TempDir dir;
    setenv("LANGUAGE", "fr_FR", 1);
    GameRun run = runGame({"--headless", "--fast", "--frames", "10", "--bundle", kBundle,
                           "--documents", dir.file("docs")});
    unsetenv("LANGUAGE");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"canvas: record store RMS.txt read, 0 keys",
              "canvas: settings read: sound 100, music 100, sensitivity 5", "canvas: media player",
              "canvas: music list: 2 tracks", "canvas: language en", "canvas: loading screen ready",
              "canvas: first screen presplash"}));
    std::ifstream store(dir.file("docs/RMS.txt"));
    EXPECT_FALSE(store.good()) << "start-up wrote the record store";
}

// A stored language and volume are read back, and the store is left byte for byte as it was.
TEST(GameStart, StoredSettingsAreReadAndTheStoreIsLeftAsItWas) {
    TempDir dir;
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>RMS_LANG</key>\n\t<string>de</string>\n"
        "\t<key>RMS_SV</key>\n\t<integer>40</integer>\n"
        "</dict>\n</plist>\n";
    std::filesystem::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt", plist);
    GameRun run = runGame({"--headless", "--fast", "--frames", "10", "--bundle", kBundle,
                           "--documents", dir.file("docs")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        inOrder(run, {"canvas: record store RMS.txt read, 2 keys",
                      "canvas: settings read: sound 40, music 100", "canvas: language de"}));
    EXPECT_EQ(readAll(dir.file("docs/RMS.txt")), plist);
}

// Suspend and resign-active pause the game through the canvas, resume and become-active resume
// it; the frame loop runs on meanwhile (every frame is run and the late capture is taken).
TEST(GameStart, ScriptedSuspendAndResumePauseAndResumeTheGame) {
    TempDir dir;
    dir.write("life.txt", "5 suspend\n9 resume\n15 resign\n18 activate\n");
    GameRun run = runGame({"--headless", "--fast", "--frames", "30", "--bundle", kBundle,
                           "--documents", dir.file("docs"), "--script", dir.file("life.txt"),
                           "--capture", "25:" + dir.file("after.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"canvas: first screen presplash", "canvas: pauseApp", "canvas: resumeApp", "canvas: pauseApp",
              "canvas: resumeApp", "captured " + dir.file("after.png")}));
}

// A suspension of 100 frames (5 s) and what it changes.
const std::string kSuspension = "100 suspend\n200 resume\n";

// The main menu's music stops while the game is suspended and plays on after the resume: a
// silent stretch of about the suspension's length between loud mixing.
TEST(GameStart, SuspendSilencesTheMusicUntilTheResume) {
    TempDir dir;
    dir.write("life.txt", kSuspension);
    GameRun run = runGame({"--headless", "--fast", "--frames", "300", "--bundle",
                           QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"), "--open",
                           "mainMenu", "--script", dir.file("life.txt"), "--audio-levels",
                           dir.file("levels.txt")});
    ASSERT_EQ(run.status, 0) << run.output;
    // Peaks of the 50 ms blocks; the longest quiet run and the loud blocks around it.
    std::vector<int> peaks;
    std::istringstream levels(readAll(dir.file("levels.txt")));
    for (double t; levels >> t;) {
        int peak = 0;
        levels >> peak;
        peaks.push_back(peak);
    }
    auto loud = [](int peak) { return peak > 1000; };
    std::size_t best = 0, bestEnd = 0, quiet = 0;
    bool heard = false;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        heard = heard || loud(peaks[i]);
        quiet = heard && !loud(peaks[i]) ? quiet + 1 : 0;  // quiet after the music began
        if (quiet > best) {
            best = quiet;
            bestEnd = i + 1;
        }
    }
    const auto countLoud = [&](std::size_t from, std::size_t to) {
        return std::count_if(peaks.begin() + std::ptrdiff_t(from), peaks.begin() + std::ptrdiff_t(to),
                             loud);
    };
    EXPECT_GE(best, 80u) << "no silence of the suspension's length";
    EXPECT_LE(best, 120u) << "the music came back late";
    EXPECT_GT(countLoud(0, bestEnd - best), 20) << "music before the suspension";
    EXPECT_GT(countLoud(bestEnd, peaks.size()), 20) << "music after the resume";
}

// An in-game screen takes the suspension as a pause (state 9) and goes back to where it was
// (state 0, before the engine start) on the resume.
TEST(GameStart, SuspendPausesTheDrivingScreenAndResumeGoesBack) {
    TempDir dir;
    dir.write("life.txt", kSuspension);
    GameRun run = runGame({"--headless", "--fast", "--frames", "220", "--bundle",
                           QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"), "--open",
                           "freedrive", "--script", dir.file("life.txt")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"panel freedrive: state 0", "canvas: pauseApp",
                              "panel freedrive: state 9", "canvas: resumeApp",
                              "panel freedrive: state 0"}));
}

}  // namespace
